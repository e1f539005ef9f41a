#pragma once

#include <string>

#include "../core/audio_effect.h"
#include "../core/force_inline.h"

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

    // One stereo pair. Mid and side are rounded on their own (not
    // L*(0.5+w) + R*(0.5-w)); both inputs are read before either output.
    static CORVASSA_FORCE_INLINE void widen_pair(float& left, float& right, float width) {
        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * width;
        left = mid + side;
        right = mid - side;
    }
};

}  // namespace corvassa
