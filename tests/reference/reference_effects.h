#pragma once

// Literal per-sample transcriptions of the effects' arithmetic: one sample at
// a time, every operation in the written grouping, equalizer coefficients
// recomputed for every sample and band. Slow and obvious on purpose; the
// library's fast paths are tested bit for bit against them, and the
// benchmarks run them side by side.

#include <cstdint>
#include <string>
#include <vector>

#include "core/audio_params.h"

namespace corvassa::reference {

void bass_boost(float gain, std::vector<float>& lowpass_state, std::vector<float>& s, int32_t ch);
void high_pass_boost(float gain, std::vector<float>& s, int32_t ch);
void spatial(float width, std::vector<float>& s, int32_t ch);
void volume(float gain, std::vector<float>& s);
void compressor(float threshold, float ratio, float attack_time, float release_time,
                float& envelope, std::vector<float>& s, int32_t ch, int32_t sample_rate);
// states[band] holds z1, z2 per channel position and grows as needed.
void equalizer(const std::vector<float>& gains, const std::vector<float>& frequencies,
               std::vector<std::vector<float>>& states, std::vector<float>& s, int32_t ch,
               int32_t sample_rate);

// The whole chain with its own settings and states, mapped the way the
// effects map their parameters.
class Chain {
public:
    Chain(const AudioParams& raw, const std::string& device_model);
    void update_params(const AudioParams& params);
    void process(std::vector<float>& s, int32_t ch, int32_t sample_rate);

private:
    std::string device_;
    float bass_gain_, treble_gain_, width_, clarity_gain_, volume_gain_;
    float threshold_ = -20.0f, ratio_ = 4.0f;
    float envelope_ = 0.0f;
    std::vector<float> lowpass_state_ = std::vector<float>(2, 0.0f);
    std::vector<float> eq_gains_;
    std::vector<std::vector<float>> eq_states_;
};

const std::vector<float>& band_frequencies();

}  // namespace corvassa::reference
