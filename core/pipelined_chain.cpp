#include "pipelined_chain.h"

// Eight-lane vectors pass only between functions inlined into the AVX2 build
// of the pass, never through a call, so GCC's note that passing one would
// change the calling convention does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The chain one effect after the other is latency-bound: each effect runs its
// own serial recursion over the whole block, so a frame costs the sum of the
// recursions' latencies. Here the block goes through in chunks of frames, and
// each chunk through two stages:
//
//   front: bass boost, treble boost, widener, clarity, volume boost, and the
//          frame's peak for the compressor;
//   back:  the compressor's envelope and gain, then one step of the
//          equalizer's wavefront.
//
// Between the two, the compressor works out the targets of the whole chunk
// from its peaks (log10f and powf only where needed): a call inside the frame
// loop would push its states out of the registers.
//
// Overlap written into the code: the back's ten bands sit side by side in
// vector lanes, and the envelope's recursion beside them is independent of
// theirs within one step; the front's loop has three consecutive frames in
// flight, each in a different stage of the front (front_frames); and two
// chunks are in flight, the front of one running in the same loop as the
// back of the chunk before (Back, front_chunk), where that measured faster:
// mono everywhere, stereo in the AVX2 build of x86-64 desktops, whose
// eight-lane vectors leave registers for both stages.
//
// Every effect sees exactly the samples it sees in the chain, in the same
// order, through its own inlined step.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "../effects/bass_boost.h"
#include "../effects/dynamic_range_compressor.h"
#include "../effects/equalizer.h"
#include "../effects/equalizer_wavefront.h"
#include "../effects/high_pass_boost.h"
#include "../effects/lanes.h"
#include "../effects/spatial_effect.h"
#include "../effects/volume_boost.h"
#include "audio_params.h"
#include "chunks.h"
#include "force_inline.h"

// The AVX2 build of the pass: x86-64 desktops only.
#if defined(__x86_64__) && !defined(__ANDROID__) && defined(__GNUC__)
#define CORVASSA_WIDE_PASS 1
#else
#define CORVASSA_WIDE_PASS 0
#endif

namespace corvassa {

namespace {

using Compressor = DynamicRangeCompressor;

// One frame in registers: a float for mono, both channels in the lanes of a
// vector for stereo.
template <int C>
struct FrameOf;
template <>
struct FrameOf<1> {
    using type = float;
};
template <>
struct FrameOf<2> {
    using type = Float2;
};
template <int C>
using Frame = typename FrameOf<C>::type;

template <int C>
CORVASSA_FORCE_INLINE Frame<C> load_frame(const float* s) {
    Frame<C> frame;
    std::memcpy(&frame, s, sizeof frame);
    return frame;
}

// A frame in the low lanes of a vector.
template <typename Vec, int C>
CORVASSA_FORCE_INLINE Vec to_lanes(Frame<C> frame) {
    Vec lanes{};
    if constexpr (C == 1) {
        lanes[0] = frame;
    } else {
        lanes[0] = frame[0];
        lanes[1] = frame[1];
    }
    return lanes;
}

// The first five effects, frame by frame: their settings and running states.
template <int C>
struct Front {
    using F = Frame<C>;
    float bass_gain, treble_gain, width, clarity_gain, volume_gain;
    F bass{};  // the bass boost's low-pass states
    HighPassBoost::BlockRun<F> treble, clarity;

    // The front in three stages, so that a loop can run the stages of three
    // consecutive frames side by side (front_frames): bass and treble boost,
    // then widener and clarity, then the volume boost.
    template <bool kFirst, bool kChecked>
    CORVASSA_FORCE_INLINE F bass_and_treble(F x) {
        if constexpr (kChecked) x = BassBoost::checked_boost_sample(x, bass, bass_gain);
        else x = BassBoost::boost_sample(x, bass, bass_gain);
        if constexpr (kFirst) treble.start(x);
        return treble.step(x, treble_gain);
    }

    template <bool kFirst>
    CORVASSA_FORCE_INLINE F widen_and_clarity(F x) {
        if constexpr (C == 2) {
            float left = x[0], right = x[1];
            SpatialEffect::widen_pair(left, right, width);
            x = F{left, right};
        }
        if constexpr (kFirst) clarity.start(x);
        return clarity.step(x, clarity_gain);
    }

    CORVASSA_FORCE_INLINE F volume(F x) const { return VolumeBoost::clip_sample(x, volume_gain); }

    template <bool kFirst, bool kChecked>
    CORVASSA_FORCE_INLINE F frame(F x) {
        return volume(widen_and_clarity<kFirst>(bass_and_treble<kFirst, kChecked>(x)));
    }
};

// A frame out of the front, into the chunk's staging and the compressor's
// peak log.
template <int C>
CORVASSA_FORCE_INLINE void stage_frame(Frame<C> y, Frame<C>* staged, Compressor::PeakLog& log,
                                       int64_t f) {
    staged[f] = y;
    const float* frame = reinterpret_cast<const float*>(&staged[f]);
    // Mono keeps the plain form, which ran faster here (the code GCC makes
    // of the loop around it changes with it).
    log.note(f, C == 1 ? Compressor::frame_peak(frame, C)
                       : Compressor::clipped_frame_peak(frame, C));
}

// Frame f of a chunk through the front.
template <int C, bool kFirst, bool kChecked>
CORVASSA_FORCE_INLINE void front_frame(Front<C>& front, const float* in, Frame<C>* staged,
                                       Compressor::PeakLog& log, int64_t f) {
    stage_frame<C>(front.template frame<kFirst, kChecked>(load_frame<C>(in + f * C)), staged, log,
                   f);
}

// Frames f .. count-1 of a chunk (none the first of its block) through the
// front. One frame's chain through the five effects is deeper than the
// core's window of independent work, so each step runs the first stage of
// frame f + 2, the second of frame f + 1 and the last of frame f: three
// independent chains side by side, which an in-order core issues
// interleaved as well. Each effect still sees its frames in order. While
// `beside` has steps left, each step also runs one of them (the back stage
// of the chunk before), whose recursions are independent of the front's.
template <int C, typename Beside>
CORVASSA_FORCE_INLINE void front_frames(Front<C>& front, const float* in, Frame<C>* staged,
                                        Compressor::PeakLog& log, int64_t f, int64_t count,
                                        Beside& beside) {
    if (count - f < 2) {
        if (f < count) front_frame<C, false, false>(front, in, staged, log, f);
        return;
    }
    auto first = [&](int64_t g) CORVASSA_INLINE_LAMBDA {
        return front.template bass_and_treble<false, false>(load_frame<C>(in + g * C));
    };
    Frame<C> second = front.template widen_and_clarity<false>(first(f));
    Frame<C> next = first(f + 1);
    auto step = [&](int64_t g) CORVASSA_INLINE_LAMBDA {
        const Frame<C> after_next = first(g + 2);
        const Frame<C> next_second = front.template widen_and_clarity<false>(next);
        stage_frame<C>(front.volume(second), staged, log, g);
        second = next_second;
        next = after_next;
    };
    for (const int64_t end = f + std::min(count - 2 - f, beside.remaining()); f < end; ++f) {
        if constexpr (Beside::kStepsFirst) {
            beside.step();
            step(f);
        } else {
            step(f);
            beside.step();
        }
    }
    for (; f + 2 < count; ++f) step(f);
    stage_frame<C>(front.volume(second), staged, log, f);
    stage_frame<C>(front.volume(front.template widen_and_clarity<false>(next)), staged, log,
                   f + 1);
}

// Frames first .. count-1 of a chunk all hold the same bits.
template <int C>
CORVASSA_FORCE_INLINE bool repeated_frame(const float* in, int64_t first, int64_t count) {
    using Bits = std::conditional_t<C == 1, uint32_t, uint64_t>;
    Bits frame, other;
    std::memcpy(&frame, in + first * C, sizeof frame);
    for (int64_t f = first + 1; f < count; ++f) {
        std::memcpy(&other, in + f * C, sizeof other);
        if (other != frame) return false;
    }
    return true;
}

template <typename T>
CORVASSA_FORCE_INLINE bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The front's steps depend on nothing but their states and the frame, so a
// frame that leaves every state as it found it, followed by copies of
// itself, gives the same output over and over: the rest of the chunk takes
// that output without running the steps. Silence after loud input comes to
// this once the bass boost's low-pass rests on its last subnormal, and
// subnormal operands make every step of the front slower on some cores.
// Returns the first frame still to run (count when the chunk is done).
template <int C>
CORVASSA_FORCE_INLINE int64_t repeat_steady_frame(Front<C>& front, const float* in,
                                                  Frame<C>* staged, Compressor::PeakLog& log,
                                                  int64_t f, int64_t count) {
    if (f + 1 >= count || !repeated_frame<C>(in, f, count)) return f;
    const Front<C> before = front;
    front_frame<C, false, false>(front, in, staged, log, f);
    if (!same_bits(before.bass, front.bass) || !same_bits(before.treble.h, front.treble.h) ||
        !same_bits(before.treble.prev, front.treble.prev) ||
        !same_bits(before.clarity.h, front.clarity.h) ||
        !same_bits(before.clarity.prev, front.clarity.prev))
        return f + 1;
    const float peak = log.peaks[f];
    for (int64_t g = f + 1; g < count; ++g) {
        staged[g] = staged[f];
        log.note(g, peak);
    }
    return count;
}

// The front of a chunk run again with the bass boost's check on every
// sample, where BassBoost::run_chunk asks for it: rare, so out of line, and
// taken and returned by value so the caller's states can stay in registers.
// The peak log starts the chunk over.
template <int C>
struct Rerun {
    Front<C> front;
    Compressor::PeakLog log;
};
template <int C>
__attribute__((noinline)) Rerun<C> rerun_checked(Front<C> front, const float* in, int64_t count,
                                                 bool block_start, Frame<C>* staged,
                                                 Compressor::PeakLog log) {
    log.restart();
    int64_t f = 0;
    if (block_start) front_frame<C, true, true>(front, in, staged, log, f++);
    for (; f < count; ++f) front_frame<C, false, true>(front, in, staged, log, f);
    return {front, log};
}

// The equalizer's place in the back stage when no band takes part: the
// compressor's output goes straight to the block.
template <int C>
struct NoBands {
    static constexpr int kLatency = 0;
    using Vec = Float4;
    Vec y;
    CORVASSA_FORCE_INLINE void load(const BandCoefficients*, const float*, const float*) {}
    CORVASSA_FORCE_INLINE void store(float*, float*) const {}
    CORVASSA_FORCE_INLINE void step(Vec in) { y = in; }
    CORVASSA_FORCE_INLINE void masked_step(Vec in, int64_t, int64_t) { y = in; }
    CORVASSA_FORCE_INLINE void output(float* frame) const {
        frame[0] = y[0];
        if constexpr (C == 2) frame[1] = y[1];
    }
};

// One frame of the back stage: block frame t, staged as frame f of its chunk.
// The equalizer hands out frame t - kLatency.
template <int C, bool kMasked, typename Eq>
CORVASSA_FORCE_INLINE void back_frame(Eq& eq, const Compressor::BlockState& coefs, float& env,
                                      const float* targets, const Frame<C>* staged, int64_t f,
                                      int64_t t, float* s, int64_t frames) {
    env = Compressor::smooth(coefs, targets[f], env);
    const Frame<C> y = staged[f] * env;
    if constexpr (kMasked) ramp_step(eq, to_lanes<typename Eq::Vec, C>(y), t, frames, s, C);
    else busy_step(eq, to_lanes<typename Eq::Vec, C>(y), t, s, C);
}

// The back stage of a block, one chunk after the other: the compressor's
// envelope and the equalizer, with the chunk's targets and staged frames.
//
// kBeside: whether its steps run in the front's loop (front_frames) while it
// has some; otherwise it offers none there and finish_chunk runs them all.
// kStepFirst: where the front's loop runs this stage's step, by measurement:
// before the front's on the four-lane builds, whose in-order cores issue in
// program order (llvm-mca's Cortex-A55 model: 112 cycles a mono frame this
// way, 135 the other way round), after it in the AVX2 build.
template <int C, typename Eq, bool kBeside, bool kStepFirst>
struct Back {
    static constexpr bool kStepsFirst = kStepFirst;
    Eq eq;
    Compressor::BlockState coefs;  // the compressor's, kept apart from its running state
    float env;
    float* s;
    int64_t frames;
    // The chunk: its frames f .. length-1 are still to run.
    const float* targets = nullptr;
    const Frame<C>* staged = nullptr;
    int64_t base = 0, f = 0, length = 0;

    CORVASSA_FORCE_INLINE void start_chunk(const float* chunk_targets,
                                           const Frame<C>* chunk_staged, int64_t chunk_base,
                                           int64_t chunk_length) {
        targets = chunk_targets;
        staged = chunk_staged;
        base = chunk_base;
        f = 0;
        length = chunk_length;
        // The equalizer's first ramp, which a block's first chunk holds.
        if (base == 0) {
            for (; f < ramp_end<Eq>(length); ++f)
                back_frame<C, true>(eq, coefs, env, targets, staged, f, f, s, frames);
        }
    }
    CORVASSA_FORCE_INLINE int64_t remaining() const { return kBeside ? length - f : 0; }
    CORVASSA_FORCE_INLINE void step() {
        back_frame<C, false>(eq, coefs, env, targets, staged, f, base + f, s, frames);
        ++f;
    }
    CORVASSA_FORCE_INLINE void finish_chunk() {
        while (f < length) step();
    }
};

// The front of the chunk at `base`, with the back stage's work on the chunk
// before beside it; its peaks go to log.
template <int C, typename Beside>
CORVASSA_FORCE_INLINE void front_chunk(Front<C>& front, Compressor::PeakLog& log,
                                       Frame<C>* staged, const float* s, int64_t base,
                                       int64_t length, Beside& beside) {
    const float* in = s + base * C;
    BassBoost::run_chunk(
        front, front.bass,
        [&]() CORVASSA_INLINE_LAMBDA {
            int64_t f = 0;
            if (base == 0) front_frame<C, true, false>(front, in, staged, log, f++);
            f = repeat_steady_frame<C>(front, in, staged, log, f, length);
            front_frames<C>(front, in, staged, log, f, length, beside);
        },
        [&](const Front<C>& start) CORVASSA_INLINE_LAMBDA {
            const Rerun<C> rerun = rerun_checked<C>(start, in, length, base == 0, staged, log);
            log = rerun.log;
            return rerun.front;
        });
}

template <int C, typename Eq, bool kWide>
CORVASSA_FORCE_INLINE void pipeline(const ChainEffects& fx, const BandCoefficients* band_coefs,
                                    float* z1, float* z2, float* s, int64_t frames,
                                    int32_t sample_rate) {
    using F = Frame<C>;

    Front<C> front;
    front.bass_gain = fx.bass->gain;
    front.treble_gain = fx.treble->gain;
    front.width = fx.spatial->width;
    front.clarity_gain = fx.clarity->gain;
    front.volume_gain = fx.volume->gain;
    front.bass = fx.bass->channel_states<F>();

    Compressor& compressor = *fx.compressor;
    Compressor::BlockState block = compressor.begin_block(sample_rate);
    // Where the front runs beside the back, by measurement: everywhere in
    // mono; in stereo only in the AVX2 build, which has the registers for
    // both stages (in the four-lane builds llvm-mca's Cortex-A55 model puts
    // the stereo loop at 184 cycles a frame beside, 153 for the two loops
    // apart).
    Back<C, Eq, kWide || C == 1, !kWide> back;
    back.coefs = block;
    back.env = block.env;
    back.s = s;
    back.frames = frames;
    back.eq.load(band_coefs, z1, z2);

    // Two chunks in flight: the front of one runs beside the back of the
    // one before, in one loop.
    Compressor::FrameChunk chunks[2];
    F staged[2][kChunkFrames];
    int slot = 0;
    {
        // The back has no chunk yet to run beside the first front.
        const int64_t length = std::min(kChunkFrames, frames);
        compressor.chunk_targets(block, chunks[0], length,
                                 [&](Compressor::PeakLog& log) CORVASSA_INLINE_LAMBDA {
                                     front_chunk<C>(front, log, staged[0], s, 0, length, back);
                                 });
    }
    for (int64_t base = 0; base < frames; base += kChunkFrames) {
        back.start_chunk(chunks[slot].frame_targets(), staged[slot], base,
                         std::min(kChunkFrames, frames - base));
        const int64_t next = base + kChunkFrames;
        if (next < frames) {
            const int64_t length = std::min(kChunkFrames, frames - next);
            const int other = slot ^ 1;
            // The back's last steps of its chunk run before the next chunk's
            // targets.
            compressor.chunk_targets(
                block, chunks[other], length, [&](Compressor::PeakLog& log) CORVASSA_INLINE_LAMBDA {
                    front_chunk<C>(front, log, staged[other], s, next, length, back);
                    back.finish_chunk();
                });
            slot = other;
        } else {
            back.finish_chunk();
        }
    }
    last_ramp(back.eq, frames, s, C);

    back.eq.store(z1, z2);
    block.env = back.env;
    compressor.end_block(block);
    fx.bass->set_channel_states(front.bass);
}

template <int C, typename Eq>
__attribute__((noinline)) void run_pipeline(const ChainEffects& fx,
                                            const BandCoefficients* band_coefs, float* z1,
                                            float* z2, float* s, int64_t frames,
                                            int32_t sample_rate) {
    pipeline<C, Eq, false>(fx, band_coefs, z1, z2, s, frames, sample_rate);
}

#if CORVASSA_WIDE_PASS
// The same pass compiled for AVX2 (without FMA, which the build forbids
// anyway), chosen at run time where the processor has it: the three-operand
// instructions save the register copies of SSE, and the equalizer's lanes fill
// eight-lane vectors, so the stereo wavefront takes three vectors a step
// instead of five and most of its states stay in the 16 registers.
template <int C, typename Eq>
__attribute__((noinline, target("avx2"))) void run_pipeline_wide(
    const ChainEffects& fx, const BandCoefficients* band_coefs, float* z1, float* z2, float* s,
    int64_t frames, int32_t sample_rate) {
    pipeline<C, Eq, true>(fx, band_coefs, z1, z2, s, frames, sample_rate);
}

std::atomic<bool> g_wide_pass_allowed{true};

bool use_wide_pass() {
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return has_avx2 && g_wide_pass_allowed.load(std::memory_order_relaxed);
}
#endif

template <int C>
void run_with_bands(const ChainEffects& fx, float* s, int64_t frames, int32_t sample_rate) {
    BandCoefficients coefs[kBandCount];
    size_t active[kBandCount];
    Equalizer& equalizer = *fx.equalizer;
    const size_t bands = equalizer.plan_block(static_cast<float>(sample_rate), coefs, active);
#if CORVASSA_WIDE_PASS
    const bool wide = use_wide_pass();
#endif
    if (bands == 0) {
#if CORVASSA_WIDE_PASS
        if (wide) {
            run_pipeline_wide<C, NoBands<C>>(fx, coefs, nullptr, nullptr, s, frames, sample_rate);
            return;
        }
#endif
        run_pipeline<C, NoBands<C>>(fx, coefs, nullptr, nullptr, s, frames, sample_rate);
        return;
    }
    equalizer.ensure_channel_states(C);
    float z1[kBandCount * C], z2[kBandCount * C];
    equalizer.load_states<C>(0, active, bands, z1, z2);
    with_band_count(bands, [&](auto count) {
        constexpr int N = decltype(count)::value;
#if CORVASSA_WIDE_PASS
        if (wide) {
            run_pipeline_wide<C, Wavefront<N, C, 8>>(fx, coefs, z1, z2, s, frames, sample_rate);
            return;
        }
#endif
        run_pipeline<C, Wavefront<N, C>>(fx, coefs, z1, z2, s, frames, sample_rate);
    });
    equalizer.store_states<C>(0, active, bands, z1, z2);
    equalizer.settle_states(active, bands);
}

}  // namespace

#if CORVASSA_WIDE_PASS
void allow_wide_pass(bool allowed) {
    g_wide_pass_allowed.store(allowed, std::memory_order_relaxed);
}
#else
void allow_wide_pass(bool) {}
#endif

bool process_pipelined(const ChainEffects& chain, AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    if (n < 1 || (ch != 1 && ch != 2) || n % ch != 0 || buffer.sample_rate <= 0) return false;
    float* s = buffer.samples.data();
    if (ch == 1) run_with_bands<1>(chain, s, n, buffer.sample_rate);
    else run_with_bands<2>(chain, s, n / 2, buffer.sample_rate);
    return true;
}

}  // namespace corvassa
