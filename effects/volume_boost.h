#pragma once

#include <string>

#include "../core/audio_effect.h"

namespace corvassa {

// Scales every sample and clips hard to -1.0 .. 1.0. NaN becomes +1.0.
class VolumeBoost : public AudioEffect {
public:
    VolumeBoost(float value, const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float gain;
    std::string device_model;
};

}  // namespace corvassa
