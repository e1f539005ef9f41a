// Steady-state processing must not touch the heap: a counting global
// operator new in this test binary shows every allocation.
#include <atomic>
#include <cstdlib>
#include <new>

#include "core/audio_processor.h"
#include "test_support.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Not inlined: seen through, GCC would pair the malloc inside with callers'
// delete expressions and warn about a mismatch that is not there.
__attribute__((noinline)) void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace corvassa::test {
namespace {

class AllocationTest : public FreshParams {};

TEST_F(AllocationTest, ProcessingAllocatesNothingInSteadyState) {
    AudioProcessor processor("MiPad");
    processor.update_params(AudioParams());
    std::vector<float> block(4096 * 3);
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0.001f * static_cast<float>(i % 1000) - 0.5f;
    // The first blocks may grow the reusable block and the per-channel states.
    for (int channels : {1, 2, 3}) processor.process_samples(block.data(), block.data(), block.size(), channels, 48000);

    AudioBuffer buffer = make_buffer(std::vector<float>(960, 0.25f), 2);
    const long before = g_allocations.load();
    for (int round = 0; round < 20; ++round) {
        for (int channels : {2, 1, 3}) {
            for (size_t frames : {64u, 480u, 4096u}) {
                processor.process_samples(block.data(), block.data(), frames * channels, channels,
                                          round % 2 ? 44100 : 48000);
            }
        }
    }
    const long before_effects = g_allocations.load();
    for (int round = 0; round < 10; ++round)
        for (auto& effect : processor.effects) effect->process(buffer);
    EXPECT_EQ(g_allocations.load() - before_effects, 0) << "AudioEffect::process";
    EXPECT_EQ(before_effects - before, 0) << "AudioProcessor::process_samples";
}

}  // namespace
}  // namespace corvassa::test
