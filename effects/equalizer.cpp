#include "equalizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../core/audio_params.h"

namespace corvassa {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kSqrt2 = 1.4142135f;

// One sample through one band; z1 and z2 are the band's state for the channel.
inline float filter_sample(float x, const BandCoefficients& c, float& z1, float& z2) {
    const float y = z1 + (x * c.b0);
    z1 = z2 + ((x * c.k) - (c.k * y));
    z2 = (x * c.b2) - (c.a2 * y);
    return y;
}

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
    if (!is_pad_device(device_model)) return;
    for (size_t j = 0; j < gains.size(); ++j) {
        const bool below_1k = j < frequencies.size() && frequencies[j] < 1000.0f;
        gains[j] = gains[j] * (below_1k ? 1.2f : 1.1f);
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

void Equalizer::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    // A rate of 0 or below makes every coefficient NaN for good.
    if (n < 1 || ch < 1 || buffer.sample_rate <= 0) return;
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

    // Only channels that hold a sample of this block need states.
    const size_t used = static_cast<size_t>(std::min(ch, n));
    ensure_channel_states(used);
    float* s = buffer.samples.data();

    for (size_t c = 0; c < used; ++c) {
        float z1[kBandCount], z2[kBandCount];
        for (size_t b = 0; b < active_count; ++b) {
            z1[b] = band_states[active[b]][2 * c];
            z2[b] = band_states[active[b]][2 * c + 1];
        }
        for (int64_t i = static_cast<int64_t>(c); i < n; i += ch) {
            float x = s[i];
            for (size_t b = 0; b < active_count; ++b) x = filter_sample(x, coefs[b], z1[b], z2[b]);
            s[i] = x;
        }
        // A non-finite state would poison every later block: restart it.
        for (size_t b = 0; b < active_count; ++b) {
            band_states[active[b]][2 * c] = std::isfinite(z1[b]) ? z1[b] : 0.0f;
            band_states[active[b]][2 * c + 1] = std::isfinite(z2[b]) ? z2[b] : 0.0f;
        }
    }
}

}  // namespace corvassa
