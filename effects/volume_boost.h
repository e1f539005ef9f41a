#pragma once

#include <string>

#include "../core/audio_effect.h"
#include "../core/force_inline.h"

namespace corvassa {

// Scales every sample and clips hard to -1.0 .. 1.0. NaN becomes +1.0.
class VolumeBoost : public AudioEffect {
public:
    VolumeBoost(float value, const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float gain;
    std::string device_model;

    // One sample (float) or samples side by side (a lane vector). The
    // comparisons in exactly this form send NaN to +1.0 and keep -0.0.
    template <typename T>
    static CORVASSA_FORCE_INLINE T clip_sample(T x, float gain) {
        const T p = gain * x;
        const T m = p < 1.0f ? p : 1.0f;
        return m > -1.0f ? m : -1.0f;
    }
};

}  // namespace corvassa
