#pragma once

// The back stage of the pipelined chain (pipelined_chain.cpp): the
// compressor's envelope and gain, then one step of the equalizer's
// wavefront, frame by frame. Everything here is inlined into the driver's
// builds (the AVX2 one included), so it lives in this header; only the
// driver includes it.

#include <cstdint>

#include "../effects/dynamic_range_compressor.h"
#include "../effects/equalizer.h"
#include "../effects/equalizer_wavefront.h"
#include "../effects/lanes.h"
#include "force_inline.h"

namespace corvassa::pipelined {

using Compressor = DynamicRangeCompressor;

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
// kStepFirst: where the front's loop runs this stage's step: before the
// front's in the four-lane builds, whose in-order cores issue in program
// order, after it in the AVX2 build. Each is the order that measured faster:
// the AVX2 build with scripts/bench, the four-lane ones in llvm-mca's
// Cortex-A55 model of the arm64 loop (docs/speed.md).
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

    // A block of `frames` frames at s: the compressor's block constants and
    // envelope, the bands' coefficients and states (in slot order).
    CORVASSA_FORCE_INLINE void start_block(const Compressor::BlockState& block,
                                           const BandCoefficients* band_coefs, const float* z1,
                                           const float* z2, float* block_samples,
                                           int64_t block_frames) {
        coefs = block;
        env = block.env;
        s = block_samples;
        frames = block_frames;
        eq.load(band_coefs, z1, z2);
    }
    // After the block's last chunk: the equalizer's last ramp, then the
    // states back out.
    CORVASSA_FORCE_INLINE void finish_block(Compressor::BlockState& block, float* z1, float* z2) {
        last_ramp(eq, frames, s, C);
        eq.store(z1, z2);
        block.env = env;
    }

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

}  // namespace corvassa::pipelined
