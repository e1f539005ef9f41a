#pragma once

// The front stage of the pipelined chain (pipelined_chain.cpp): bass boost,
// treble boost, widener, clarity and volume boost, frame by frame, each
// through its own inlined step, and the frame's peak for the compressor.
// Everything here is inlined into the driver's builds (the AVX2 one
// included), so it lives in this header; only the driver includes it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "../effects/bass_boost.h"
#include "../effects/clarity_enhancer.h"
#include "../effects/dynamic_range_compressor.h"
#include "../effects/high_pass_boost.h"
#include "../effects/lanes.h"
#include "../effects/spatial_effect.h"
#include "../effects/treble_boost.h"
#include "../effects/volume_boost.h"
#include "force_inline.h"
#include "pipelined_chain.h"

namespace corvassa::pipelined {

using Compressor = DynamicRangeCompressor;

// The first five effects, frame by frame: their settings and running states.
template <int C>
struct Front {
    using F = Frame<C>;
    float bass_gain, treble_gain, width, clarity_gain, volume_gain;
    F bass{};  // the bass boost's low-pass states
    HighPassBoost::BlockRun<F> treble, clarity;

    // The effects' settings and the bass boost's states at the start of a
    // block; keep hands the states back at its end.
    CORVASSA_FORCE_INLINE void load(const ChainEffects& fx) {
        bass_gain = fx.bass->gain;
        treble_gain = fx.treble->gain;
        width = fx.spatial->width;
        clarity_gain = fx.clarity->gain;
        volume_gain = fx.volume->gain;
        bass = fx.bass->channel_states<F>();
    }
    CORVASSA_FORCE_INLINE void keep(const ChainEffects& fx) const {
        fx.bass->set_channel_states(bass);
    }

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
    // Mono keeps the plain form, which measured faster in scripts/bench (the
    // code GCC makes of the loop around it changes with it).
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

}  // namespace corvassa::pipelined
