// Speed of the chain and of each effect, next to two baselines: the literal
// per-sample transcription and the plain per-effect loops; in ns per frame
// and times faster than real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/audio_processor.h"
#include "effects/bass_boost.h"
#include "effects/equalizer.h"
#include "plain_chain.h"
#include "reference/reference_effects.h"
#include "signals.h"

namespace corvassa::bench {
namespace {

// Typical settings: every parameter at its default, passed through the
// mappings, as after loading a configuration file.
AudioParams typical_params() { return AudioParams(); }

void set_counters(benchmark::State& state, size_t frames, int rate) {
    const double processed = static_cast<double>(state.iterations()) * frames;
    state.counters["ns_per_frame"] =
        benchmark::Counter(processed * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(processed / rate, benchmark::Counter::kIsRate);
}

// Arguments: channels, rate, frames per block, signal.
struct Case {
    int channels, rate;
    size_t frames;
    Signal signal;
    explicit Case(const benchmark::State& state)
        : channels(static_cast<int>(state.range(0))),
          rate(static_cast<int>(state.range(1))),
          frames(static_cast<size_t>(state.range(2))),
          signal(static_cast<Signal>(state.range(3))) {}
};

// Loud blocks first when the case is silence, so the states hold the decay.
template <typename Process>
void warm_up(const Case& c, Process&& process) {
    std::vector<float> loud = make_signal(Signal::kMusic, c.frames, c.channels, c.rate, 7);
    for (int i = 0; i < 200; ++i) {
        std::vector<float> block = loud;
        process(block);
    }
}

void BM_Library(benchmark::State& state) {
    const Case c(state);
    current_params = AudioParams();
    AudioProcessor processor(current_params, "phone");
    processor.apply(typical_params());
    const std::vector<float> input = make_signal(c.signal, c.frames, c.channels, c.rate);
    std::vector<float> out(input.size());
    auto process = [&](std::vector<float>& block) {
        processor.process_samples(block.data(), block.data(), block.size(), c.channels, c.rate);
    };
    if (c.signal == Signal::kSilenceAfterLoud) warm_up(c, process);
    for (auto _ : state) {
        processor.process_samples(input.data(), out.data(), input.size(), c.channels, c.rate);
        benchmark::DoNotOptimize(out.data());
    }
    set_counters(state, c.frames, c.rate);
}

void BM_Literal(benchmark::State& state) {
    const Case c(state);
    reference::Chain chain(AudioParams(), "phone");
    chain.update_params(typical_params());
    const std::vector<float> input = make_signal(c.signal, c.frames, c.channels, c.rate);
    auto process = [&](std::vector<float>& block) { chain.process(block, c.channels, c.rate); };
    if (c.signal == Signal::kSilenceAfterLoud) warm_up(c, process);
    std::vector<float> block;
    for (auto _ : state) {
        block = input;
        chain.process(block, c.channels, c.rate);
        benchmark::DoNotOptimize(block.data());
    }
    set_counters(state, c.frames, c.rate);
}

void BM_Plain(benchmark::State& state) {
    const Case c(state);
    current_params = AudioParams();
    AudioProcessor processor(current_params, "phone");
    processor.apply(typical_params());
    PlainChain chain(processor);
    const std::vector<float> input = make_signal(c.signal, c.frames, c.channels, c.rate);
    // The baseline must give the library's bits, or its figure means nothing.
    std::vector<float> expected = input, block = input;
    processor.process_samples(expected.data(), expected.data(), expected.size(), c.channels,
                              c.rate);
    chain.process(block, c.channels, c.rate);
    if (std::memcmp(block.data(), expected.data(), block.size() * sizeof(float)) != 0) {
        state.SkipWithError("the plain chain differs from the library");
        return;
    }
    auto process = [&](std::vector<float>& b) { chain.process(b, c.channels, c.rate); };
    if (c.signal == Signal::kSilenceAfterLoud) warm_up(c, process);
    for (auto _ : state) {
        block = input;
        chain.process(block, c.channels, c.rate);
        benchmark::DoNotOptimize(block.data());
    }
    set_counters(state, c.frames, c.rate);
}

void chain_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"ch", "rate", "frames", "signal"});
    for (int channels : {1, 2})
        for (int rate : {44100, 48000, 96000})
            for (int frames : {64, 256, 480, 1024, 4096})
                for (int signal : {0, 1, 2}) b->Args({channels, rate, frames, signal});
}

BENCHMARK(BM_Library)->Apply(chain_args);
BENCHMARK(BM_Literal)->Apply(chain_args);
BENCHMARK(BM_Plain)->Apply(chain_args);

// Each effect alone, at the position it has in the chain, on what the chain
// hands it (the chain up to that effect runs once outside the timing).
void BM_Effect(benchmark::State& state) {
    const size_t position = static_cast<size_t>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const Signal signal = static_cast<Signal>(state.range(2));
    const int rate = 48000;
    const size_t frames = 480;
    current_params = AudioParams();
    AudioProcessor processor(current_params, "phone");
    processor.apply(typical_params());
    AudioBuffer input;
    input.channels = channels;
    input.sample_rate = rate;
    auto run_upstream = [&](AudioBuffer& b) {
        for (size_t i = 0; i < position; ++i) processor.effects()[i]->process(b);
    };
    if (signal == Signal::kSilenceAfterLoud) {
        for (int i = 0; i < 200; ++i) {
            input.samples = make_signal(Signal::kMusic, frames, channels, rate, 7);
            run_upstream(input);
            processor.effects()[position]->process(input);
        }
    }
    input.samples = make_signal(signal, frames, channels, rate);
    run_upstream(input);
    AudioBuffer block = input;
    AudioEffect* effect = processor.effects()[position].get();
    // Each round restores the input (a copy costs a fraction of a ns per
    // frame, far less than pausing the timer would).
    for (auto _ : state) {
        std::copy(input.samples.begin(), input.samples.end(), block.samples.begin());
        effect->process(block);
        benchmark::DoNotOptimize(block.samples.data());
    }
    set_counters(state, frames, rate);
    static const char* names[] = {"bass", "treble", "spatial", "clarity", "volume", "compressor", "equalizer"};
    state.SetLabel(names[position]);
}

BENCHMARK(BM_Effect)
    ->ArgNames({"effect", "ch", "signal"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2}, {0, 1, 2}});

}  // namespace
}  // namespace corvassa::bench

BENCHMARK_MAIN();
