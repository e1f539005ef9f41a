#include "equalizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../core/audio_params.h"
#include "equalizer_wavefront.h"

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

// The wavefront lives in a local object that nothing else can reach, so the
// compiler keeps its lanes in registers across the sample stores.
template <int N, int C>
void filter_wavefront(const BandCoefficients* coefs, float* z1, float* z2, float* s,
                      int64_t frames, int64_t stride) {
    Wavefront<N, C> wave;
    wave.load(coefs, z1, z2);
    run_wavefront(wave, s, frames, stride);
    wave.store(z1, z2);
}

// Filters `frames` frames of C channels (C = 1 or 2) through `bands` bands,
// states in slot order.
template <int C>
void filter_frames(size_t bands, const BandCoefficients* coefs, float* z1, float* z2, float* s,
                   int64_t frames, int64_t stride) {
    with_band_count(bands, [&](auto count) {
        filter_wavefront<decltype(count)::value, C>(coefs, z1, z2, s, frames, stride);
    });
}

// A non-finite state would poison every later block: restart it from zero.
inline float finite_or_zero(float z) { return std::isfinite(z) ? z : 0.0f; }

}  // namespace

size_t Equalizer::plan_block(float sample_rate, BandCoefficients* coefs, size_t* active) const {
    const size_t bands = std::min(gains.size(), frequencies.size());
    size_t active_count = 0;
    for (size_t j = 0; j < bands && active_count < kBandCount; ++j) {
        if (band_is_bypassed(j, sample_rate)) continue;
        coefs[active_count] = coefficients(frequencies[j], gains[j], sample_rate);
        active[active_count++] = j;
    }
    return active_count;
}

template <int C>
void Equalizer::load_states(size_t first, const size_t* active, size_t active_count, float* z1,
                            float* z2) const {
    for (size_t b = 0; b < active_count; ++b) {
        for (int c = 0; c < C; ++c) {
            z1[b * C + c] = band_states[active[b]][2 * (first + c)];
            z2[b * C + c] = band_states[active[b]][2 * (first + c) + 1];
        }
    }
}

template <int C>
void Equalizer::store_states(size_t first, const size_t* active, size_t active_count,
                             const float* z1, const float* z2) {
    for (size_t b = 0; b < active_count; ++b) {
        for (int c = 0; c < C; ++c) {
            band_states[active[b]][2 * (first + c)] = z1[b * C + c];
            band_states[active[b]][2 * (first + c) + 1] = z2[b * C + c];
        }
    }
}

template void Equalizer::load_states<1>(size_t, const size_t*, size_t, float*, float*) const;
template void Equalizer::load_states<2>(size_t, const size_t*, size_t, float*, float*) const;
template void Equalizer::store_states<1>(size_t, const size_t*, size_t, const float*, const float*);
template void Equalizer::store_states<2>(size_t, const size_t*, size_t, const float*, const float*);

void Equalizer::settle_states(const size_t* active, size_t active_count) {
    for (size_t b = 0; b < active_count; ++b)
        for (float& z : band_states[active[b]]) z = finite_or_zero(z);
}

void Equalizer::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    // A rate of 0 or below makes every coefficient NaN for good.
    if (n < 1 || ch < 1 || ch > kMaxChannels || buffer.sample_rate <= 0) return;
    BandCoefficients coefs[kBandCount];
    size_t active[kBandCount];
    const size_t active_count = plan_block(static_cast<float>(buffer.sample_rate), coefs, active);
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
    settle_states(active, active_count);
}

template <int C>
void Equalizer::filter_channels(size_t first, const BandCoefficients* coefs, const size_t* active,
                                size_t active_count, float* s, int64_t frames, int64_t stride) {
    float z1[kBandCount * C], z2[kBandCount * C];
    load_states<C>(first, active, active_count, z1, z2);
    filter_frames<C>(active_count, coefs, z1, z2, s, frames, stride);
    store_states<C>(first, active, active_count, z1, z2);
}

}  // namespace corvassa
