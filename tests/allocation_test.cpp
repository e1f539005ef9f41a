// Steady-state processing must not touch the heap, and hostile blocks must
// not leave memory behind: a counting global operator new in this test
// binary shows every allocation and the bytes still held.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/audio_processor.h"
#include "core/config_loader.h"
#include "test_support.h"

namespace {
std::atomic<long> g_allocations{0};
// Bytes allocated and not yet freed, from a header in front of every block.
std::atomic<long long> g_live_bytes{0};
// Requests of at least this many bytes fail, as they would with the memory
// gone; 0: none fails.
std::atomic<size_t> g_fail_from_bytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);
}  // namespace

// Not inlined: seen through, GCC would pair the malloc inside with callers'
// delete expressions and warn about a mismatch that is not there.
__attribute__((noinline)) void* operator new(std::size_t size) {
    ++g_allocations;
    const size_t fail_from = g_fail_from_bytes.load();
    if (fail_from != 0 && size >= fail_from) throw std::bad_alloc();
    if (char* p = static_cast<char*>(std::malloc(size + kHeader))) {
        std::memcpy(p, &size, sizeof size);
        g_live_bytes += static_cast<long long>(size);
        return p + kHeader;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    char* block = static_cast<char*>(p) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    g_live_bytes -= static_cast<long long>(size);
    std::free(block);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace corvassa::test {
namespace {

class AllocationTest : public FreshParams {};

TEST_F(AllocationTest, ProcessingAllocatesNothingInSteadyState) {
    AudioProcessor processor(current_params, "MiPad");
    processor.apply(AudioParams());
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
        for (auto& effect : processor.effects()) effect->process(buffer);
    EXPECT_EQ(g_allocations.load() - before_effects, 0) << "AudioEffect::process";
    EXPECT_EQ(before_effects - before, 0) << "AudioProcessor::process_samples";
}

// Bytes the processor holds beyond a fresh one, after one block.
long long held_after(AudioProcessor& processor, size_t n, int32_t channels) {
    std::vector<float> block(n, 0.25f);
    const long long before = g_live_bytes.load();
    processor.process_samples(block.data(), block.data(), n, channels, 48000);
    return g_live_bytes.load() - before;
}

TEST_F(AllocationTest, HostileBlocksLeaveNoMemoryBehind) {
    constexpr size_t kKept = AudioProcessor::kKeptBlockSamples;
    AudioProcessor processor(current_params, "phone");
    processor.apply(AudioParams());
    EXPECT_LT(held_after(processor, 64, 2), 1024);  // states for two channels, a small block
    // The block stays for reuse up to 2^20 samples, and not beyond.
    EXPECT_EQ(held_after(processor, kKept, 2), static_cast<long long>((kKept - 64) * sizeof(float)));
    EXPECT_LE(held_after(processor, kKept + 1, 2), -static_cast<long long>(kKept * sizeof(float)));
    // Absurd channel counts keep no state per channel position.
    for (int32_t channels : {33, 1 << 20, std::numeric_limits<int32_t>::max()})
        EXPECT_LE(held_after(processor, 3 * kKept, channels), 0) << channels;
    EXPECT_LT(held_after(processor, 0, 2), 1024);
}

TEST_F(AllocationTest, BlockWithoutMemoryIsLeftAsItWasAndLogged) {
    AudioProcessor processor(current_params, "phone");
    processor.apply(AudioParams());
    const size_t n = 3000000;
    std::vector<float> block(n);
    for (size_t i = 0; i < n; ++i) block[i] = 0.001f * static_cast<float>(i % 500);
    const std::vector<float> original = block;
    ::testing::internal::CaptureStderr();
    g_fail_from_bytes = n * sizeof(float);
    processor.process_samples(block.data(), block.data(), n, 2, 48000);
    g_fail_from_bytes = 0;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(same_bits(block, original));
    char expected[128];
    std::snprintf(expected, sizeof expected, kBlockUnprocessedMessage, n);
    // liblog on a desktop writes each entry to standard error: tag, priority.
    EXPECT_NE(log.find(std::string(kLogTag) + " E "), std::string::npos) << log;
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(log.find(expected), log.rfind(expected)) << "one entry";
    // With memory back the same block is processed.
    processor.process_samples(block.data(), block.data(), n, 2, 48000);
    EXPECT_FALSE(same_bits(block, original));
}

}  // namespace
}  // namespace corvassa::test
