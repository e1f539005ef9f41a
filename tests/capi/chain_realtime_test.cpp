// After corvassa_chain_prepare, corvassa_chain_process allocates nothing and
// takes no lock, from the very first call in the process: this host counts
// every heap and mutex call made inside process (tests/counting_allocator.h),
// whose allocator can also fail, so that out of memory shows as a status.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../counting_allocator.h"
#include "corvassa/chain.h"

namespace {

using corvassa_test::g_fail_from_bytes;
using corvassa_test::g_heap_calls;
using corvassa_test::g_lock_calls;
int g_failures = 0;

#define CHECK(condition, ...)                             \
    do {                                                  \
        if (!(condition)) {                               \
            std::fprintf(stderr, "FAILED: " __VA_ARGS__); \
            std::fprintf(stderr, "\n");                   \
            ++g_failures;                                 \
        }                                                 \
    } while (0)

}  // namespace


namespace {

int counted_process(corvassa_chain* chain, float* samples, int32_t frames, int32_t channels,
                    int32_t rate) {
    corvassa_test::t_counting = true;
    const int status = corvassa_chain_process(chain, samples, frames, channels, rate);
    corvassa_test::t_counting = false;
    return status;
}

// Handles of every kind of block the chain runs: mono and stereo (the
// pipelined pass), more channels (effect by effect), beyond 32 (the clip
// alone), and one far larger than the block the processor keeps by itself.
void test_prepared_blocks() {
    struct Case {
        const char* device;
        int32_t channels;
        int32_t max_frames;
    };
    const Case cases[] = {{"", 2, 480},  {"Pad", 1, 64}, {"", 3, 480},    {"", 6, 256},
                          {"", 32, 128}, {"", 33, 64},   {"", 2, 1 << 20}};
    const float values[CORVASSA_VALUE_COUNT] = {0.5f, 0.25f, 0.6f,  0.15f, 0.3f, 2.0f,
                                                0.6f, 0.6f,  0.55f, 0.5f,  0.5f, 0.5f,
                                                0.5f, 0.45f, 0.45f, 0.4f};
    for (const Case& c : cases) {
        corvassa_chain* chain = corvassa_chain_create(c.device);
        CHECK(chain != nullptr, "create");
        CHECK(corvassa_chain_set_values(chain, values) == CORVASSA_OK, "set_values");
        CHECK(corvassa_chain_prepare(chain, c.channels, c.max_frames) == CORVASSA_OK, "prepare");
        std::vector<float> block(static_cast<size_t>(c.channels) * c.max_frames);
        g_heap_calls = g_lock_calls = 0;
        for (int round = 0; round < 6; ++round) {
            const int32_t frame_counts[] = {c.max_frames, 1, c.max_frames / 3 + 1, 0};
            const int32_t rates[] = {48000, 44100, 8000, 96000};
            for (int32_t channels = 1; channels <= c.channels; channels += c.channels > 3 ? 5 : 1) {
                for (int32_t frames : frame_counts) {
                    for (size_t i = 0; i < block.size(); ++i)
                        block[i] = 0.001f * static_cast<float>((i * 7 + round) % 1500) - 0.7f;
                    const int status =
                        counted_process(chain, block.data(), frames, channels, rates[round % 4]);
                    CHECK(status == CORVASSA_OK, "%d channels, %d frames: status %d", channels,
                          frames, status);
                }
            }
        }
        CHECK(g_heap_calls == 0, "%d channels, up to %d frames: %ld heap calls in process",
              c.channels, c.max_frames, g_heap_calls);
        CHECK(g_lock_calls == 0, "%d channels, up to %d frames: %ld mutex locks in process",
              c.channels, c.max_frames, g_lock_calls);
        corvassa_chain_destroy(chain);
    }
}

// Without prepare the first block grows the chain's memory: the counters
// see it, so a zero above means something.
void test_counters_count() {
    corvassa_chain* chain = corvassa_chain_create("");
    std::vector<float> block(2 * 480, 0.25f);
    g_heap_calls = 0;
    counted_process(chain, block.data(), 480, 2, 48000);
    CHECK(g_heap_calls > 0, "an unprepared first block made no heap call");
    corvassa_test::t_counting = true;
    g_lock_calls = 0;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
    corvassa_test::t_counting = false;
    CHECK(g_lock_calls == 1, "the counting lock saw %ld calls", g_lock_calls);
    corvassa_chain_destroy(chain);
}

// Out of memory is a status, and the call changes nothing.
void test_out_of_memory() {
    corvassa_chain* chain = corvassa_chain_create("");
    const int32_t frames = 1 << 19;
    std::vector<float> block(2 * static_cast<size_t>(frames), 0.25f);
    g_fail_from_bytes = 1 << 20;
    int status = corvassa_chain_process(chain, block.data(), frames, 2, 48000);
    CHECK(status == CORVASSA_ERROR_MEMORY, "process without memory: %d", status);
    bool unchanged = true;
    for (float x : block) unchanged = unchanged && x == 0.25f;
    CHECK(unchanged, "a block left unprocessed for lack of memory was written");
    status = corvassa_chain_prepare(chain, 2, frames);
    CHECK(status == CORVASSA_ERROR_MEMORY, "prepare without memory: %d", status);
    g_fail_from_bytes = 1;
    CHECK(corvassa_chain_create("") == nullptr, "create without memory");
    g_fail_from_bytes = 0;
    // A failed prepare sets no bounds.
    status = corvassa_chain_process(chain, block.data(), 64, 4, 48000);
    CHECK(status == CORVASSA_OK, "after a failed prepare: %d", status);
    CHECK(corvassa_chain_prepare(chain, 2, frames) == CORVASSA_OK, "prepare with memory");
    CHECK(corvassa_chain_process(chain, block.data(), frames, 2, 48000) == CORVASSA_OK, "process");
    corvassa_chain_destroy(chain);
}

}  // namespace

int main() {
    // First: nothing in the process has run the chain before.
    test_prepared_blocks();
    test_counters_count();
    test_out_of_memory();
    if (g_failures != 0) return 1;
    std::printf("process after prepare: 0 heap calls, 0 mutex locks; out of memory a status\n");
    return 0;
}
