// The C API's cost per call: corvassa_chain_process through
// libcorvassa_chain.so (argument checks, the floating-point mode, the call
// into the shared library) against the processor called directly, on the
// same blocks. Both copy the same input into the block first, so that every
// iteration runs the same samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/audio_processor.h"
#include "corvassa/chain.h"
#include "signals.h"

namespace corvassa::bench {
namespace {

constexpr int kRate = 48000;

void BM_Processor(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const size_t frames = static_cast<size_t>(state.range(1));
    AudioProcessor processor(AudioParams(), "phone");
    processor.apply(AudioParams());
    processor.prepare_channels(channels);
    // Growth of the states and the block falls here, outside the timing. The size counts samples:
    // 480 frames of 2 channels are 960.
    processor.prepare_block(frames * channels);
    const std::vector<float> input = make_signal(Signal::kMusic, frames, channels, kRate);
    std::vector<float> block(input.size());
    for (auto _ : state) {
        // The copy is timed in both benchmarks, so it cancels out when their figures are
        // subtracted.
        std::copy(input.begin(), input.end(), block.begin());
        processor.process_samples(block.data(), block.data(), block.size(), channels, kRate);
        benchmark::DoNotOptimize(block.data());
    }
    // kIsRate divides by the elapsed seconds and kInvert takes the reciprocal: 1,000,000 calls in
    // 2 s give 0.001 / 2 = 0.0005, inverted 2000 ns per call.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CApi(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int32_t frames = static_cast<int32_t>(state.range(1));
    corvassa_chain* chain = corvassa_chain_create("phone");
    float values[CORVASSA_VALUE_COUNT];
    // 2.0 is the raw default of each value, so this chain gets the settings BM_Processor applies.
    // Without set_values the mappings would not run and the two would do different work.
    std::fill(values, values + CORVASSA_VALUE_COUNT, 2.0f);
    corvassa_chain_set_values(chain, values);
    // Sets the bounds each process call below is checked against, so it must cover the loop's
    // channels and frames.
    corvassa_chain_prepare(chain, channels, frames);
    const std::vector<float> input =
        make_signal(Signal::kMusic, static_cast<size_t>(frames), channels, kRate);
    std::vector<float> block(input.size());
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        if (corvassa_chain_process(chain, block.data(), frames, channels, kRate) != CORVASSA_OK)
            state.SkipWithError("process failed");
        benchmark::DoNotOptimize(block.data());
    }
    corvassa_chain_destroy(chain);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Grid(benchmark::internal::Benchmark* b) {
    b->ArgNames({"ch", "frames"});
    // The argument checks cost the same for any block size, so they weigh most at 64 mono frames
    // and least at 480 stereo ones.
    for (int channels : {2, 1})
        for (int frames : {64, 480}) b->Args({channels, frames});
}

BENCHMARK(BM_Processor)->Apply(Grid);
BENCHMARK(BM_CApi)->Apply(Grid);

}  // namespace
}  // namespace corvassa::bench

BENCHMARK_MAIN();
