#pragma once

#include <string>

#include "../core/audio_effect.h"

namespace corvassa {

// Widens or narrows the stereo image by scaling the side part (L - R) of
// every pair. Only stereo blocks are touched.
class SpatialEffect : public AudioEffect {
public:
    SpatialEffect(float value, const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float width;  // factor on the side part
    std::string device_model;
};

}  // namespace corvassa
