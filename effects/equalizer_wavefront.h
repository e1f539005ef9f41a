#pragma once

// The equalizer's cascade as a wavefront, shared by Equalizer::process and
// the pipelined chain.
//
// At step t band b filters frame t - b. The bands of one step are then
// independent and sit side by side in the lanes of four-lane vectors, one
// lane per band and channel, so their recursions overlap instead of each
// band waiting for the one before it. Every band still sees its own input
// sequence, in order, with the same operations: the results are bit for bit
// those of running each frame through every band in turn.
//
// Invariant: after step t, band b has filtered frame t - b (while
// 0 <= t - b < frames); the output of step t is frame t - (N - 1).
//
// Lanes. Band b, channel c sits in vector b % V at lane (b / V) * C + c, with
// V vectors of W lanes (four, or eight in the AVX2 build of the pipelined
// chain) for N bands. The next band of a lane is the same lane of the next
// vector, so passing every band's output on is a plain register move; only
// the wrap from the last vector to the first shifts lanes, once per step.
// Lanes past the last band are padding that no result reads. Ten bands in
// four-lane vectors:
//
//   one channel (V = 3)              two channels (V = 5)
//            lane 0 1 2 3                     lanes 0,1  2,3  (L,R each)
//   vector 0:     0 3 6 9            vector 0:       0    5
//   vector 1:     1 4 7 -            vector 1:       1    6
//   vector 2:     2 5 8 -            vector 2:       2    7
//                                    vector 3:       3    8
//                                    vector 4:       4    9
//
// The states live in three layouts:
// - in the effect, Equalizer::band_states[band] holds z1, z2 of channel 0,
//   then of channel 1, and so on;
// - for one run, the slot order: the bands that take part (passed-over bands
//   left out) numbered 0 .. N-1, band b and channel c in slot b * C + c of
//   separate z1 and z2 arrays (Equalizer::load_states and store_states);
// - inside the wavefront, the lanes above (load and store).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "../core/force_inline.h"
#include "../core/value_schema.h"
#include "equalizer.h"
#include "lanes.h"

namespace corvassa {

template <int N, int C, int W = 4>
struct Wavefront {
    static_assert(N >= 1 && (C == 1 || C == 2), "one to ten bands of one or two channels");
    static_assert(W == 4 || W == 8, "four or eight lanes");
    using Vec = typename Lanes<W>::Float;
    using Mask = typename Lanes<W>::Int;
    static constexpr int kBandsPerVector = W / C;
    static constexpr int kVectors = (N + kBandsPerVector - 1) / kBandsPerVector;
    static constexpr int vector_of(int band) { return band % kVectors; }
    static constexpr int lane_of(int band, int channel) { return (band / kVectors) * C + channel; }
    static constexpr int kLatency = N - 1;  // step t puts out frame t - kLatency

    Vec b0[kVectors], k[kVectors], b2[kVectors], a2[kVectors];
    Vec z1[kVectors], z2[kVectors], x[kVectors], y[kVectors];
    Mask band[kVectors];  // each lane's band, for the masks of the ramps

    // Coefficients of bands 0 .. N-1, states in slot order.
    CORVASSA_FORCE_INLINE void load(const BandCoefficients* coefs, const float* z1_slots,
                                    const float* z2_slots) {
        // Staged through plain arrays: building the vectors lane by lane
        // would go through memory anyway.
        float b0_lanes[kVectors][W] = {}, k_lanes[kVectors][W] = {};
        float b2_lanes[kVectors][W] = {}, a2_lanes[kVectors][W] = {};
        float z1_lanes[kVectors][W] = {}, z2_lanes[kVectors][W] = {};
        int32_t band_lanes[kVectors][W];
        for (int v = 0; v < kVectors; ++v)
            for (int l = 0; l < W; ++l) band_lanes[v][l] = 1 << 30;  // padding is never busy
        for (int b = 0; b < N; ++b) {
            for (int c = 0; c < C; ++c) {
                const int v = vector_of(b), l = lane_of(b, c);
                b0_lanes[v][l] = coefs[b].b0;
                k_lanes[v][l] = coefs[b].k;
                b2_lanes[v][l] = coefs[b].b2;
                a2_lanes[v][l] = coefs[b].a2;
                z1_lanes[v][l] = z1_slots[b * C + c];
                z2_lanes[v][l] = z2_slots[b * C + c];
                band_lanes[v][l] = b;
            }
        }
        for (int v = 0; v < kVectors; ++v) {
            std::memcpy(&b0[v], b0_lanes[v], sizeof(Vec));
            std::memcpy(&k[v], k_lanes[v], sizeof(Vec));
            std::memcpy(&b2[v], b2_lanes[v], sizeof(Vec));
            std::memcpy(&a2[v], a2_lanes[v], sizeof(Vec));
            std::memcpy(&z1[v], z1_lanes[v], sizeof(Vec));
            std::memcpy(&z2[v], z2_lanes[v], sizeof(Vec));
            std::memcpy(&band[v], band_lanes[v], sizeof(Mask));
            y[v] = Vec{};
        }
    }

    CORVASSA_FORCE_INLINE void store(float* z1_slots, float* z2_slots) const {
        for (int b = 0; b < N; ++b) {
            for (int c = 0; c < C; ++c) {
                z1_slots[b * C + c] = z1[vector_of(b)][lane_of(b, c)];
                z2_slots[b * C + c] = z2[vector_of(b)][lane_of(b, c)];
            }
        }
    }

    // A frame's samples in the low lanes.
    static CORVASSA_FORCE_INLINE Vec input(const float* frame) {
        Vec in{};
        in[0] = frame[0];
        if constexpr (C == 2) in[1] = frame[1];
        return in;
    }

    // The frame that the last band finished in this step.
    CORVASSA_FORCE_INLINE void output(float* frame) const {
        frame[0] = y[vector_of(N - 1)][lane_of(N - 1, 0)];
        if constexpr (C == 2) frame[1] = y[vector_of(N - 1)][lane_of(N - 1, 1)];
    }

    // A step in which every band has a frame.
    CORVASSA_FORCE_INLINE void step(const Vec& in) {
        shift_in(in);
        filter();
    }

    // One of the first and last N - 1 steps of a run of `frames` frames,
    // where some bands have no frame: their states must stay exactly as they
    // are.
    CORVASSA_FORCE_INLINE void masked_step(const Vec& in, int64_t t, int64_t frames) {
        shift_in(in);
        Vec z1_old[kVectors], z2_old[kVectors];
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            z1_old[v] = z1[v];
            z2_old[v] = z2[v];
        }
        filter();
        // Band b is busy if oldest < b <= now. Both are clamped into the
        // band range so that no block length can overflow them.
        const int32_t now = static_cast<int32_t>(std::min<int64_t>(t, N));
        const int32_t oldest = static_cast<int32_t>(std::max<int64_t>(t - frames, -1));
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            const Mask busy = (band[v] <= now) & (band[v] > oldest);
            z1[v] = select(busy, z1[v], z1_old[v]);
            z2[v] = select(busy, z2[v], z2_old[v]);
        }
    }

private:
    // Every band's input is the previous band's last output; band 0 takes
    // the new frame.
    CORVASSA_FORCE_INLINE void shift_in(const Vec& in) {
#pragma GCC unroll 8
        for (int v = kVectors - 1; v > 0; --v) x[v] = y[v - 1];
        // Lanes move up by C and the new frame fills the bottom.
        const Vec last = y[kVectors - 1];
        if constexpr (W == 4 && C == 1) {
            // A shift with zero fill and an insert are one instruction each.
            const Vec shifted = __builtin_shufflevector(last, Vec{}, 4, 0, 1, 2);
            x[0] = __builtin_shufflevector(shifted, in, 4, 1, 2, 3);
        } else if constexpr (W == 4) {
            x[0] = __builtin_shufflevector(in, last, 0, 1, 4, 5);
        } else if constexpr (C == 1) {
            x[0] = __builtin_shufflevector(in, last, 0, 8, 9, 10, 11, 12, 13, 14);
        } else {
            x[0] = __builtin_shufflevector(in, last, 0, 1, 8, 9, 10, 11, 12, 13);
        }
    }

    // Transposed direct form II in every lane, each operation rounded on its
    // own in this grouping.
    CORVASSA_FORCE_INLINE void filter() {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            const Vec in = x[v];
            const Vec out = z1[v] + (in * b0[v]);
            z1[v] = z2[v] + ((in * k[v]) - (k[v] * out));
            z2[v] = (in * b2[v]) - (a2[v] * out);
            y[v] = out;
        }
    }
};

// The steps of a run of `frames` frames through a wavefront (or anything
// with its step, masked_step, output and kLatency), which writes frame
// t - kLatency of s[0], s[stride], ... in step t. The first and last kLatency
// steps are the ramps, where some bands have no frame; the steps between
// have every band busy.
//
// The first ramp ends at the step ramp_end gives.
template <typename Wave>
CORVASSA_FORCE_INLINE int64_t ramp_end(int64_t frames) {
    return std::min<int64_t>(frames, Wave::kLatency);
}
// Step t of a ramp, with frame t or nothing (zeros) as its input: a frame
// comes out once the last band has one.
template <typename Wave>
CORVASSA_FORCE_INLINE void ramp_step(Wave& w, const typename Wave::Vec& in, int64_t t,
                                     int64_t frames, float* s, int64_t stride) {
    w.masked_step(in, t, frames);
    if (t >= Wave::kLatency) w.output(s + (t - Wave::kLatency) * stride);
}
// Step t between the ramps.
template <typename Wave>
CORVASSA_FORCE_INLINE void busy_step(Wave& w, const typename Wave::Vec& in, int64_t t, float* s,
                                     int64_t stride) {
    w.step(in);
    w.output(s + (t - Wave::kLatency) * stride);
}
// The last ramp: the steps after the last frame has gone in.
template <typename Wave>
CORVASSA_FORCE_INLINE void last_ramp(Wave& w, int64_t frames, float* s, int64_t stride) {
    for (int64_t t = frames; t < frames + Wave::kLatency; ++t)
        ramp_step(w, typename Wave::Vec{}, t, frames, s, stride);
}

// Filters frames s[0], s[stride], ... (C consecutive samples each) in place.
template <int N, int C, int W>
CORVASSA_FORCE_INLINE void run_wavefront(Wavefront<N, C, W>& w, float* s, int64_t frames,
                                         int64_t stride) {
    using Wave = Wavefront<N, C, W>;
    int64_t t = 0;
    for (; t < ramp_end<Wave>(frames); ++t)
        ramp_step(w, Wave::input(s + t * stride), t, frames, s, stride);
    for (; t < frames; ++t) busy_step(w, Wave::input(s + t * stride), t, s, stride);
    last_ramp(w, frames, s, stride);
}

// Calls visit(std::integral_constant<int, N>()) with N = bands, 1 to 10, so
// that a run is compiled for each band count.
template <typename Visit>
CORVASSA_FORCE_INLINE void with_band_count(size_t bands, Visit&& visit) {
    static_assert(kBandCount >= 1 && kBandCount <= 10,
                  "with_band_count: a case for every band count up to kBandCount");
    switch (bands) {
        case 1: return visit(std::integral_constant<int, 1>());
        case 2: return visit(std::integral_constant<int, 2>());
        case 3: return visit(std::integral_constant<int, 3>());
        case 4: return visit(std::integral_constant<int, 4>());
        case 5: return visit(std::integral_constant<int, 5>());
        case 6: return visit(std::integral_constant<int, 6>());
        case 7: return visit(std::integral_constant<int, 7>());
        case 8: return visit(std::integral_constant<int, 8>());
        case 9: return visit(std::integral_constant<int, 9>());
        case 10: return visit(std::integral_constant<int, 10>());
    }
}

}  // namespace corvassa
