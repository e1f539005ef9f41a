/*
 * Computes each effect of the chain one sample at a time, in place on interleaved samples, as the
 * yardstick for bit-exact comparison. Chain holds the gains and the states that last between
 * blocks and calls the free functions in a fixed order, each working on the previous one's output.
 * Its constructor takes values raw and update_params maps them, with extra factors for pad
 * devices. The grouping of the float operations is part of the result, since regrouping can change
 * the last bit.
 */
#include "reference_effects.h"

#include <cmath>

#include "core/audio_buffer.h"

namespace corvassa::reference {

namespace {
bool pad(const std::string& device) { return device.find("Pad") != std::string::npos; }
}  // namespace

const std::vector<float>& band_frequencies() {
    static const std::vector<float> f = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    return f;
}

// Follows the input with a low-pass that moves a fifth of the way per frame, then adds gain times
// that state. With gain 2 and state 0, an input of 1, 1 gives states 0.2, 0.36 and outputs 1.4,
// 1.72. Channels past the second stay unchanged, as there are two states.
void bass_boost(float gain, std::vector<float>& lowpass_state, std::vector<float>& s, int32_t ch) {
    const int32_t n = static_cast<int32_t>(s.size());
    if (n < 1 || ch < 1 || ch > kMaxChannels) return;
    for (int64_t i = 0; i < n; i += ch) {
        for (int64_t c = 0; c < ch && c < 2; ++c) {
            if (i + c >= n) break;
            float x = s[i + c];
            float d = x - lowpass_state[c];
            d = d * 0.2f;
            lowpass_state[c] = lowpass_state[c] + d;
            s[i + c] = x + gain * lowpass_state[c];
            // The state feeds itself, so a NaN or infinity left here would spoil all later blocks.
            // The sample just written keeps its value.
            if (std::isnan(lowpass_state[c]) || std::isinf(lowpass_state[c])) lowpass_state[c] = 0.0f;
        }
    }
}

// Nothing lasts between calls: h starts at zero and the first frame is its own predecessor, so
// finite samples there pass unchanged.
void high_pass_boost(float gain, std::vector<float>& s, int32_t ch) {
    const int32_t n = static_cast<int32_t>(s.size());
    if (n < 1 || ch < 1 || ch > kMaxChannels) return;
    std::vector<float> h(ch < n ? ch : n, 0.0f);
    for (int64_t i = 0; i < n; i += ch) {
        int64_t p = i == 0 ? 0 : i - ch;
        for (int64_t c = 0; c < ch; ++c) {
            if (i + c >= n) break;
            float x = s[i + c];
            // The previous frame has already been overwritten, so prev is boosted output, not
            // input. Mono 1, 2, 2 with gain 2 gives 1, 2.4, 1.92.
            float prev = s[p + c];
            float t = x + h[c];
            t = t - prev;
            t = t * 0.2f;
            h[c] = t;
            s[i + c] = x + t * gain;
        }
    }
}

// The side signal is not halved, so width 0.5 returns the input, 0 gives mono and 1 turns 1, 0
// into 1.5, -0.5. An odd last sample is left alone.
void spatial(float width, std::vector<float>& s, int32_t ch) {
    if (ch != 2) return;
    const int32_t n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i + 1 < n; i += 2) {
        float l = s[i], r = s[i + 1];
        float mid = (l + r) * 0.5f;
        float side = (l - r) * width;
        s[i] = mid + side;
        s[i + 1] = mid - side;
    }
}

void volume(float gain, std::vector<float>& s) {
    for (float& x : s) {
        float p = gain * x;
        // A NaN fails the comparison and becomes 1, so the output always lies between -1 and 1.
        float m = p < 1.0f ? p : 1.0f;
        x = m > -1.0f ? m : -1.0f;
    }
}

// All channels share one envelope, which is the gain itself, driven by the frame's loudest sample.
// At threshold -20 and ratio 4, a peak of 1 is 20 dB over, is reduced by 15 dB and aims at a gain
// of about 0.178.
void compressor(float threshold, float ratio, float attack_time, float release_time,
                float& envelope, std::vector<float>& s, int32_t ch, int32_t sample_rate) {
    const int32_t n = static_cast<int32_t>(s.size());
    // A rate of 0 is let through: with positive times both coefficients become 0 and the envelope
    // jumps straight to its target.
    if (n < 1 || ch < 1 || ch > kMaxChannels || sample_rate < 0) return;
    float sr = static_cast<float>(sample_rate);
    float attack_coef = expf(-1.0f / (attack_time * sr));
    float release_coef = expf(-1.0f / (release_time * sr));
    for (int64_t i = 0; i < n; i += ch) {
        float peak = 0.0f;
        for (int64_t c = 0; c < ch && i + c < n; ++c) {
            if (peak < std::fabs(s[i + c])) peak = std::fabs(s[i + c]);
        }
        // Silence gives minus infinity, which is not above a finite threshold, so the target gain
        // is 1.
        float level = log10f(peak) * 20.0f;
        float reduction;
        if (level > threshold) {
            float over = level - threshold;
            reduction = over - (over / ratio);
        } else {
            reduction = 0.0f;
        }
        float target = powf(10.0f, reduction / -20.0f);
        // An infinite peak makes the reduction infinity minus infinity. Mutes such a frame's
        // target instead of storing NaN in the envelope.
        if (std::isnan(target)) target = 0.0f;
        float env = envelope;
        float coef = target < env ? attack_coef : release_coef;
        env = (coef * env) + ((1.0f - coef) * target);
        envelope = env;
        for (int64_t c = 0; c < ch && i + c < n; ++c) s[i + c] = s[i + c] * env;
    }
}

// Runs each sample through the bands in cascade. A steady tone at a band's frequency is scaled by
// q / p = A * A, so gain 2 gives 4, while gain 1 with zero states changes nothing. states needs an
// entry for each band in use.
void equalizer(const std::vector<float>& gains, const std::vector<float>& frequencies,
               std::vector<std::vector<float>>& states, std::vector<float>& s, int32_t ch,
               int32_t sample_rate) {
    const int32_t n = static_cast<int32_t>(s.size());
    if (n < 1 || ch < 1 || ch > kMaxChannels || sample_rate <= 0) return;
    float sr = static_cast<float>(sample_rate);
    for (int64_t i = 0; i < n; ++i) {
        int64_t c = i % ch;
        float x = s[i];
        for (size_t j = 0; j < gains.size() && j < frequencies.size(); ++j) {
            float A = gains[j];
            // Skips bands at or above half the sample rate, such as 8000 Hz at a rate of 16000,
            // and gains that are not finite, positive, normal floats.
            if (2.0f * frequencies[j] >= sr || std::isnan(A) || std::isinf(A) || A < 1.17549435e-38f) continue;
            if (states[j].size() < static_cast<size_t>(2 * (c + 1))) states[j].resize(2 * (c + 1), 0.0f);
            float w0 = static_cast<float>(static_cast<double>(frequencies[j]) * 6.283185307179586 /
                                          static_cast<double>(sr));
            float sn, cs;
            sincosf(w0, &sn, &cs);
            float alpha = sn / 1.4142135f;
            float p = alpha / A;
            float q = A * alpha;
            float m = cs * -2.0f;
            float a0 = p + 1.0f;
            float b0 = (q + 1.0f) / a0;
            float k = m / a0;
            float b2 = (1.0f - q) / a0;
            float a2 = (1.0f - p) / a0;
            // Taken after the resize, which may move the storage.
            float& z1 = states[j][2 * c];
            float& z2 = states[j][2 * c + 1];
            float y = z1 + (x * b0);
            float new_z1 = z2 + ((x * k) - (k * y));
            float new_z2 = (x * b2) - (a2 * y);
            z1 = new_z1;
            z2 = new_z2;
            x = y;
        }
        s[i] = x;
    }
    // Runs once per call, so a NaN can still spread through the current block but not into the
    // next.
    for (auto& band : states)
        for (float& z : band)
            if (std::isnan(z) || std::isinf(z)) z = 0.0f;
}

// raw.dynamic_range is not read here; threshold and ratio keep their initial -20 and 4 until
// update_params.
Chain::Chain(const AudioParams& raw, const std::string& device_model)
    : device_(device_model),
      bass_gain_(raw.bass_boost),
      treble_gain_(raw.treble_boost),
      width_(raw.spatial_width),
      clarity_gain_(raw.clarity),
      volume_gain_(raw.volume_boost),
      eq_gains_(raw.eq_gains),
      eq_states_(band_frequencies().size()) {}

void Chain::update_params(const AudioParams& p) {
    const bool on_pad = pad(device_);
    bass_gain_ = on_pad ? (p.bass_boost + p.bass_boost) * 1.5f : p.bass_boost + p.bass_boost;
    treble_gain_ = on_pad ? (p.treble_boost + p.treble_boost) * 1.3f : p.treble_boost + p.treble_boost;
    width_ = on_pad ? (p.spatial_width + p.spatial_width) * 1.2f : p.spatial_width + p.spatial_width;
    clarity_gain_ = on_pad ? (p.clarity + p.clarity) * 1.4f : p.clarity + p.clarity;
    volume_gain_ = on_pad ? (p.volume_boost * 1.5f) * 1.1f : p.volume_boost * 1.5f;
    threshold_ = on_pad ? (p.dynamic_range - 10.0f) - 5.0f : p.dynamic_range - 10.0f;
    ratio_ = on_pad ? 10.0f : 8.0f;
    eq_gains_ = p.eq_gains;
    for (size_t j = 0; j < eq_gains_.size(); ++j) {
        eq_gains_[j] = eq_gains_[j] + eq_gains_[j];
        if (on_pad) eq_gains_[j] = eq_gains_[j] * (band_frequencies()[j] < 1000.0f ? 1.2f : 1.1f);
    }
    // A channel's two band states restart from +0 unless both are finite and
    // at most 2^20 in magnitude.
    for (auto& band : eq_states_) {
        for (size_t c = 0; c + 1 < band.size(); c += 2) {
            // NaN fails both comparisons, so it counts as not sane.
            const bool sane = std::fabs(band[c]) <= 1048576.0f && std::fabs(band[c + 1]) <= 1048576.0f;
            if (!sane) band[c] = band[c + 1] = 0.0f;
        }
    }
}

// Above kMaxChannels only the volume stage acts, since it takes no channel count.
void Chain::process(std::vector<float>& s, int32_t ch, int32_t sample_rate) {
    bass_boost(bass_gain_, lowpass_state_, s, ch);
    high_pass_boost(treble_gain_, s, ch);
    spatial(width_, s, ch);
    high_pass_boost(clarity_gain_, s, ch);
    volume(volume_gain_, s);
    compressor(threshold_, ratio_, 0.005f, 0.05f, envelope_, s, ch, sample_rate);
    equalizer(eq_gains_, band_frequencies(), eq_states_, s, ch, sample_rate);
}

}  // namespace corvassa::reference
