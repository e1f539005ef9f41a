#pragma once

#include <string>
#include <vector>

#include "../core/audio_effect.h"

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
};

}  // namespace corvassa
