#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "../core/audio_effect.h"
#include "../core/force_inline.h"

namespace corvassa {

// Adds a weighted one-pole low-pass of each channel to itself, raising the
// lows. The filter state of channels 0 and 1 carries from block to block;
// further channels pass unchanged.
class BassBoost : public AudioEffect {
public:
    BassBoost(float value, const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float gain;                        // weight of the low-passed signal
    std::vector<float> lowpass_state;  // channels 0 and 1
    std::string device_model;

    static constexpr float kCoefficient = 0.2f;

    // One sample through the low-pass and the mix, for one channel (float)
    // or for channels side by side (a lane vector). The state is updated
    // first and the output uses the updated state.
    template <typename T>
    static CORVASSA_FORCE_INLINE T boost_sample(T x, T& state, float gain) {
        T d = x - state;
        d = d * kCoefficient;
        state = state + d;
        return x + gain * state;
    }

    // A state that a sample made NaN or infinite restarts from zero right
    // after that sample's output, so one bad sample cannot turn every later
    // block into full-scale DC.
    static CORVASSA_FORCE_INLINE float checked_boost_sample(float x, float& state, float gain) {
        const float y = boost_sample(x, state, gain);
        if (!std::isfinite(state)) state = 0.0f;
        return y;
    }
};

}  // namespace corvassa
