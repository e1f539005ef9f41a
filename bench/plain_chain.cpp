/*
 * Runs a block in place through bass, treble, width, clarity, volume, compressor and equalizer,
 * each finishing the whole block before the next starts. The constructor copies the settings out
 * of a processor, so later changes to that processor do not reach this chain. The low-pass,
 * envelope and equalizer states carry over from block to block, while the high-pass state restarts
 * with each pass. The order of effects and the grouping of the float operations both decide the
 * output bits.
 */
#include "plain_chain.h"

#include <cmath>

#include "effects/bass_boost.h"
#include "effects/clarity_enhancer.h"
#include "effects/dynamic_range_compressor.h"
#include "effects/equalizer.h"
#include "effects/high_pass_boost.h"
#include "effects/spatial_effect.h"
#include "effects/treble_boost.h"
#include "effects/volume_boost.h"

namespace corvassa::bench {

namespace {

// A one-pole low-pass per channel, added back to the signal: from state 0, x = 1 and gain 2 give
// state 0.2 and output 1.4.
void bass_boost(float gain, float* state, std::vector<float>& s, int32_t ch) {
    const int64_t n = static_cast<int64_t>(s.size());
    for (int64_t i = 0; i < n; i += ch) {
        for (int64_t c = 0; c < ch && c < 2 && i + c < n; ++c) {
            float d = s[i + c] - state[c];
            d = d * 0.2f;
            state[c] = state[c] + d;
            s[i + c] = s[i + c] + gain * state[c];
            // The state feeds itself, so a NaN left here would spoil every later sample of the
            // channel.
            if (!std::isfinite(state[c])) state[c] = 0.0f;
        }
    }
}

// The previous frame is read from s after it was overwritten, so the filter sees its own output.
// Mono 1, 2, 2 with gain 2 gives 1, 2.4, 1.92: the last t is (2 + 0.2 - 2.4) * 0.2 = -0.04.
void high_pass_boost(float gain, std::vector<float>& h, std::vector<float>& s, int32_t ch) {
    const int64_t n = static_cast<int64_t>(s.size());
    // Clearing h lets treble and clarity share one vector.
    h.assign(static_cast<size_t>(ch), 0.0f);
    for (int64_t i = 0; i < n; i += ch) {
        const int64_t p = i == 0 ? 0 : i - ch;
        for (int64_t c = 0; c < ch && i + c < n; ++c) {
            const float x = s[i + c];
            float t = x + h[c];
            t = t - s[p + c];
            t = t * 0.2f;
            h[c] = t;
            s[i + c] = x + t * gain;
        }
    }
}

}  // namespace

PlainChain::PlainChain(const AudioProcessor& processor)
    : bass_gain_(processor.get<BassBoost>().gain),
      treble_gain_(processor.get<TrebleBoost>().gain),
      width_(processor.get<SpatialEffect>().width),
      clarity_gain_(processor.get<ClarityEnhancer>().gain),
      volume_gain_(processor.get<VolumeBoost>().gain),
      threshold_(processor.get<DynamicRangeCompressor>().threshold),
      ratio_(processor.get<DynamicRangeCompressor>().ratio),
      attack_time_(processor.get<DynamicRangeCompressor>().attack_time),
      release_time_(processor.get<DynamicRangeCompressor>().release_time),
      equalizer_(processor.get<Equalizer>()),
      eq_states_(equalizer_.frequencies.size(), std::vector<float>(4, 0.0f)) {}

void PlainChain::process(std::vector<float>& s, int32_t ch, int32_t sample_rate) {
    const int64_t n = static_cast<int64_t>(s.size());
    // The low-pass and equalizer states have room for two channels. A refused block stays as it
    // was.
    if (n < 1 || ch < 1 || ch > 2 || sample_rate <= 0) return;  // the benchmark's blocks only
    bass_boost(bass_gain_, lowpass_state_, s, ch);
    high_pass_boost(treble_gain_, high_pass_, s, ch);
    if (ch == 2) {
        for (int64_t i = 0; i + 1 < n; i += 2) {
            const float mid = (s[i] + s[i + 1]) * 0.5f;
            // side is not halved, so width 0.5 returns the input unchanged; width 1 turns 1, 0
            // into 1.5, -0.5.
            const float side = (s[i] - s[i + 1]) * width_;
            s[i] = mid + side;
            s[i + 1] = mid - side;
        }
    }
    high_pass_boost(clarity_gain_, high_pass_, s, ch);
    for (float& x : s) {
        const float p = volume_gain_ * x;
        // The comparison is false for NaN, which therefore becomes 1.0 and never reaches the
        // compressor.
        const float m = p < 1.0f ? p : 1.0f;
        x = m > -1.0f ? m : -1.0f;
    }

    const float sr = static_cast<float>(sample_rate);
    const float attack_coef = expf(-1.0f / (attack_time_ * sr));
    const float release_coef = expf(-1.0f / (release_time_ * sr));
    for (int64_t i = 0; i < n; i += ch) {
        float peak = 0.0f;
        for (int64_t c = 0; c < ch && i + c < n; ++c)
            if (peak < std::fabs(s[i + c])) peak = std::fabs(s[i + c]);
        // A silent frame gives minus infinity, which is not above the threshold, so the target
        // gain is 1.
        const float level = log10f(peak) * 20.0f;
        float reduction = 0.0f;
        if (level > threshold_) {
            // With threshold -20, ratio 4 and level -8, over is 12, reduction 12 - 3 = 9 dB and
            // target about 0.355.
            const float over = level - threshold_;
            reduction = over - (over / ratio_);
        }
        float target = powf(10.0f, reduction / -20.0f);
        if (std::isnan(target)) target = 0.0f;
        // A falling gain uses the attack, a rising one the release. The envelope starts at 0, so a
        // new chain fades in.
        const float coef = target < envelope_ ? attack_coef : release_coef;
        envelope_ = (coef * envelope_) + ((1.0f - coef) * target);
        for (int64_t c = 0; c < ch && i + c < n; ++c) s[i + c] = s[i + c] * envelope_;
    }

    // Band by band over the whole block, each band's coefficients once.
    for (size_t j = 0; j < equalizer_.gains.size(); ++j) {
        if (equalizer_.band_is_bypassed(j, sr)) continue;
        const BandCoefficients k =
            Equalizer::coefficients(equalizer_.frequencies[j], equalizer_.gains[j], sr);
        std::vector<float>& z = eq_states_[j];
        for (int64_t i = 0; i < n; ++i) {
            const int64_t c = i % ch;
            const float x = s[i];
            const float y = z[2 * c] + (x * k.b0);
            // Takes the old second state, so it must run before the next line replaces it. k.k
            // weighs both x and y.
            z[2 * c] = z[2 * c + 1] + ((x * k.k) - (k.k * y));
            z[2 * c + 1] = (x * k.b2) - (k.a2 * y);
            s[i] = y;
        }
        for (float& state : z)
            if (!std::isfinite(state)) state = 0.0f;
    }
}

}  // namespace corvassa::bench
