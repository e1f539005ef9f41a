#include "equalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "../core/audio_params.h"
#include "lanes.h"

namespace corvassa {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kSqrt2 = 1.4142135f;

}  // namespace

Equalizer::Equalizer(const std::vector<float>& gains, const std::vector<float>& frequencies,
                     const std::string& device_model)
    : gains(gains),
      frequencies(frequencies),
      band_states(frequencies.size(), std::vector<float>(2, 0.0f)),
      device_model(device_model) {}

void Equalizer::update_param(float) {}

void Equalizer::update_gains(const std::vector<float>& g) {
    gains = g;
    for (float& gain : gains) gain = gain + gain;
    if (is_pad_device(device_model)) {
        for (size_t j = 0; j < gains.size(); ++j) {
            const bool below_1k = j < frequencies.size() && frequencies[j] < 1000.0f;
            gains[j] = gains[j] * (below_1k ? 1.2f : 1.1f);
        }
    }
    reset_runaway_states();
}

void Equalizer::reset_runaway_states() {
    // Enormous gains drive a band's states near the top of the float range;
    // under sane gains they would take many blocks to decay and would
    // overflow on the way. Only a gain change can make them stale, so only
    // here, never after a block. NaN fails the comparison as well.
    for (auto& states : band_states) {
        for (size_t c = 0; c + 1 < states.size(); c += 2) {
            const bool sane = std::fabs(states[c]) <= kStateBound && std::fabs(states[c + 1]) <= kStateBound;
            if (!sane) states[c] = states[c + 1] = 0.0f;
        }
    }
}

BandCoefficients Equalizer::coefficients(float frequency, float gain, float sample_rate) {
    const float w0 = static_cast<float>(static_cast<double>(frequency) * kTwoPi /
                                        static_cast<double>(sample_rate));
    float sin_w0, cos_w0;
    sincosf(w0, &sin_w0, &cos_w0);
    const float alpha = sin_w0 / kSqrt2;  // a division, not a product with 1/sqrt(2)
    const float p = alpha / gain;
    const float q = gain * alpha;
    const float m = cos_w0 * -2.0f;
    const float a0 = p + 1.0f;
    BandCoefficients c;
    c.b0 = (q + 1.0f) / a0;
    c.k = m / a0;
    c.b2 = (1.0f - q) / a0;
    c.a2 = (1.0f - p) / a0;
    return c;
}

bool Equalizer::band_is_bypassed(size_t j, float sample_rate) const {
    const float gain = gains[j];
    // A centre at or above Nyquist gives an unstable filter. A gain that is
    // not a positive finite number gives non-finite coefficients, and so does
    // a subnormal one: alpha / gain overflows to infinity, the coefficients
    // become NaN and the whole block comes out NaN. From the smallest normal
    // float up, alpha / gain stays below 0.71 * 2^126, well inside range.
    return 2.0f * frequencies[j] >= sample_rate || !std::isfinite(gain) ||
           !(gain >= std::numeric_limits<float>::min());
}

void Equalizer::ensure_channel_states(size_t channels) {
    for (auto& states : band_states) {
        if (states.size() < 2 * channels) states.resize(2 * channels, 0.0f);
    }
}

namespace {

// The cascade runs as a wavefront: at step t band b filters frame t - b, so
// the bands of one step are independent and sit side by side in the lanes of
// four-lane vectors (C lanes per band, one per channel). Each band still sees
// its own input sequence, in order, with the same operations, so the results
// are bit for bit those of running every frame through every band in turn;
// the wavefront only lets the bands' recursions overlap instead of waiting
// for each other.
#define CORVASSA_INLINE inline __attribute__((always_inline))

// The lanes of one wavefront. Band b, channel c sits in vector b % V at lane
// (b / V) * C + c, so the next band of a lane is the same lane of the next
// vector: passing every band's output on is a plain register move, and only
// the wrap from the last vector to the first shifts lanes, once per step.
// Lanes past the last band are padding that no result ever reads.
template <int N, int C>
struct Wavefront {
    static constexpr int kBandsPerVector = 4 / C;
    static constexpr int kVectors = (N + kBandsPerVector - 1) / kBandsPerVector;
    static constexpr int vector_of(int band) { return band % kVectors; }
    static constexpr int lane_of(int band, int channel) { return (band / kVectors) * C + channel; }

    Float4 b0[kVectors], k[kVectors], b2[kVectors], a2[kVectors];
    Float4 z1[kVectors], z2[kVectors], x[kVectors], y[kVectors];
    Int4 band[kVectors];

    static CORVASSA_INLINE Float4 input(const float* frame) {
        if constexpr (C == 1) return Float4{frame[0], 0, 0, 0};
        else return Float4{frame[0], frame[1], 0, 0};
    }

    CORVASSA_INLINE void output(float* frame) const {
        frame[0] = y[vector_of(N - 1)][lane_of(N - 1, 0)];
        if constexpr (C == 2) frame[1] = y[vector_of(N - 1)][lane_of(N - 1, 1)];
    }

    // Every band's input is the previous band's last output; band 0 takes
    // the new frame.
    CORVASSA_INLINE void shift_in(Float4 in) {
        for (int v = kVectors - 1; v > 0; --v) x[v] = y[v - 1];
        // Lanes move up by C and the new frame fills the bottom: a shift
        // with zero fill and an insert are one instruction each.
        const Float4 zero = {0, 0, 0, 0};
        if constexpr (C == 1) {
            const Float4 shifted = __builtin_shufflevector(y[kVectors - 1], zero, 4, 0, 1, 2);
            x[0] = __builtin_shufflevector(shifted, in, 4, 1, 2, 3);
        } else {
            x[0] = __builtin_shufflevector(in, y[kVectors - 1], 0, 1, 4, 5);
        }
    }

    CORVASSA_INLINE void filter() {
        for (int v = 0; v < kVectors; ++v) {
            const Float4 in = x[v];
            const Float4 out = z1[v] + (in * b0[v]);
            z1[v] = z2[v] + ((in * k[v]) - (k[v] * out));
            z2[v] = (in * b2[v]) - (a2[v] * out);
            y[v] = out;
        }
    }

    // The first and last N - 1 steps, where some bands have no frame: their
    // states must stay exactly as they are.
    CORVASSA_INLINE void masked_step(float* s, int64_t t, int64_t frames, int64_t stride) {
        shift_in(t < frames ? input(s + t * stride) : Float4{0, 0, 0, 0});
        Float4 z1_old[kVectors], z2_old[kVectors];
        for (int v = 0; v < kVectors; ++v) {
            z1_old[v] = z1[v];
            z2_old[v] = z2[v];
        }
        filter();
        // Band b is busy if oldest < b <= now. Both are clamped into the
        // band range so that no block length can overflow them.
        const int32_t now = static_cast<int32_t>(std::min<int64_t>(t, N));
        const int32_t oldest = static_cast<int32_t>(std::max<int64_t>(t - frames, -1));
        for (int v = 0; v < kVectors; ++v) {
            const Int4 busy = (band[v] <= now) & (band[v] > oldest);
            z1[v] = select(busy, z1[v], z1_old[v]);
            z2[v] = select(busy, z2[v], z2_old[v]);
        }
        if (t >= N - 1) output(s + (t - (N - 1)) * stride);
    }
};

// Filters frames s[0], s[stride], ... (C consecutive samples each) through N
// bands; z1 and z2 hold the states of band b, channel c at b * C + c. The lanes live in a local
// object that nothing else can reach, so the compiler keeps them in
// registers across the sample stores.
template <int N, int C>
void run_wavefront(const BandCoefficients* coefs, float* z1, float* z2, float* s, int64_t frames,
                   int64_t stride) {
    using Wave = Wavefront<N, C>;
    Wave w;
    float lanes[6][Wave::kVectors][4] = {};
    int32_t bands[Wave::kVectors][4];
    for (int v = 0; v < Wave::kVectors; ++v)
        for (int l = 0; l < 4; ++l) bands[v][l] = 1 << 30;  // padding is never busy
    for (int b = 0; b < N; ++b) {
        for (int c = 0; c < C; ++c) {
            const int v = Wave::vector_of(b), l = Wave::lane_of(b, c);
            lanes[0][v][l] = coefs[b].b0;
            lanes[1][v][l] = coefs[b].k;
            lanes[2][v][l] = coefs[b].b2;
            lanes[3][v][l] = coefs[b].a2;
            lanes[4][v][l] = z1[b * C + c];
            lanes[5][v][l] = z2[b * C + c];
            bands[v][l] = b;
        }
    }
    for (int v = 0; v < Wave::kVectors; ++v) {
        std::memcpy(&w.b0[v], lanes[0][v], sizeof(Float4));
        std::memcpy(&w.k[v], lanes[1][v], sizeof(Float4));
        std::memcpy(&w.b2[v], lanes[2][v], sizeof(Float4));
        std::memcpy(&w.a2[v], lanes[3][v], sizeof(Float4));
        std::memcpy(&w.z1[v], lanes[4][v], sizeof(Float4));
        std::memcpy(&w.z2[v], lanes[5][v], sizeof(Float4));
        std::memcpy(&w.band[v], bands[v], sizeof(Int4));
        w.y[v] = Float4{0, 0, 0, 0};
    }

    // Steps N-1 .. frames-1 have every band busy; the ones before and after
    // are the wavefront's ramps.
    const int64_t steps = frames + N - 1;
    int64_t t = 0;
    for (; t < steps && (t < N - 1 || t >= frames); ++t) w.masked_step(s, t, frames, stride);
    for (; t < frames; ++t) {
        w.shift_in(Wave::input(s + t * stride));
        w.filter();
        w.output(s + (t - (N - 1)) * stride);
    }
    for (; t < steps; ++t) w.masked_step(s, t, frames, stride);

    for (int b = 0; b < N; ++b) {
        for (int c = 0; c < C; ++c) {
            z1[b * C + c] = w.z1[Wave::vector_of(b)][Wave::lane_of(b, c)];
            z2[b * C + c] = w.z2[Wave::vector_of(b)][Wave::lane_of(b, c)];
        }
    }
}

// Filters `frames` frames of C channels (C = 1 or 2) through `bands` bands.
// z1 and z2 hold the states in slot order: band b, channel c at b * C + c.
template <int C>
void filter_frames(size_t bands, const BandCoefficients* coefs, float* z1, float* z2, float* s,
                   int64_t frames, int64_t stride) {
    switch (bands) {
        case 1: return run_wavefront<1, C>(coefs, z1, z2, s, frames, stride);
        case 2: return run_wavefront<2, C>(coefs, z1, z2, s, frames, stride);
        case 3: return run_wavefront<3, C>(coefs, z1, z2, s, frames, stride);
        case 4: return run_wavefront<4, C>(coefs, z1, z2, s, frames, stride);
        case 5: return run_wavefront<5, C>(coefs, z1, z2, s, frames, stride);
        case 6: return run_wavefront<6, C>(coefs, z1, z2, s, frames, stride);
        case 7: return run_wavefront<7, C>(coefs, z1, z2, s, frames, stride);
        case 8: return run_wavefront<8, C>(coefs, z1, z2, s, frames, stride);
        case 9: return run_wavefront<9, C>(coefs, z1, z2, s, frames, stride);
        case 10: return run_wavefront<10, C>(coefs, z1, z2, s, frames, stride);
    }
}

// A non-finite state would poison every later block: restart it from zero.
inline float finite_or_zero(float z) { return std::isfinite(z) ? z : 0.0f; }

}  // namespace

void Equalizer::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    // A rate of 0 or below makes every coefficient NaN for good.
    if (n < 1 || ch < 1 || ch > kMaxChannels || buffer.sample_rate <= 0) return;
    const float sr = static_cast<float>(buffer.sample_rate);
    const size_t bands = std::min(gains.size(), frequencies.size());

    // Coefficients depend only on band, gain and rate: once per block.
    BandCoefficients coefs[kBandCount];
    size_t active[kBandCount];
    size_t active_count = 0;
    for (size_t j = 0; j < bands && active_count < kBandCount; ++j) {
        if (band_is_bypassed(j, sr)) continue;
        coefs[active_count] = coefficients(frequencies[j], gains[j], sr);
        active[active_count++] = j;
    }
    if (active_count == 0) return;

    float* s = buffer.samples.data();
    if (ch == 2) {
        ensure_channel_states(2);
        filter_channels<2>(0, coefs, active, active_count, s, n / 2, 2);
        // An odd last sample is a partial frame of channel 0.
        if (n % 2 != 0) filter_channels<1>(0, coefs, active, active_count, s + n - 1, 1, 1);
    } else {
        // Only channels that hold a sample of this block need states.
        const size_t used = static_cast<size_t>(std::min(ch, n));
        ensure_channel_states(used);
        for (size_t c = 0; c < used; ++c) {
            const int64_t frames = (n - static_cast<int64_t>(c) + ch - 1) / ch;
            filter_channels<1>(c, coefs, active, active_count, s + c, frames, ch);
        }
    }
    for (size_t b = 0; b < active_count; ++b)
        for (float& z : band_states[active[b]]) z = finite_or_zero(z);
}

template <int C>
void Equalizer::filter_channels(size_t first, const BandCoefficients* coefs, const size_t* active,
                                size_t active_count, float* s, int64_t frames, int64_t stride) {
    float z1[kBandCount * C], z2[kBandCount * C];
    for (size_t b = 0; b < active_count; ++b) {
        for (int c = 0; c < C; ++c) {
            z1[b * C + c] = band_states[active[b]][2 * (first + c)];
            z2[b * C + c] = band_states[active[b]][2 * (first + c) + 1];
        }
    }
    filter_frames<C>(active_count, coefs, z1, z2, s, frames, stride);
    for (size_t b = 0; b < active_count; ++b) {
        for (int c = 0; c < C; ++c) {
            band_states[active[b]][2 * (first + c)] = z1[b * C + c];
            band_states[active[b]][2 * (first + c) + 1] = z2[b * C + c];
        }
    }
}

}  // namespace corvassa
