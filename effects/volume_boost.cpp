#include "volume_boost.h"

#include "../core/audio_params.h"

namespace corvassa {

VolumeBoost::VolumeBoost(float value, const std::string& device_model)
    : gain(value), device_model(device_model) {}

void VolumeBoost::update_param(float value) {
    gain = value * 1.5f;
    // Two roundings, not one factor of 1.65: that would end one ulp lower.
    if (is_pad_device(device_model)) gain = (value * 1.5f) * 1.1f;
}

void VolumeBoost::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    float* s = buffer.samples.data();
    const float g = gain;
    // The comparisons map onto min/max instructions, so the loop vectorises
    // as written.
    for (int32_t i = 0; i < n; ++i) s[i] = clip_sample(s[i], g);
}

}  // namespace corvassa
