#include "spatial_effect.h"

#include "../core/audio_params.h"

namespace corvassa {

SpatialEffect::SpatialEffect(float value, const std::string& device_model)
    : width(value), device_model(device_model) {}

void SpatialEffect::update_param(float value) {
    width = value + value;
    if (is_pad_device(device_model)) width = (value + value) * 1.2f;
}

void SpatialEffect::process(AudioBuffer& buffer) {
    if (buffer.channels != 2) return;
    const int32_t n = sample_count(buffer);
    float* s = buffer.samples.data();
    const float w = width;
    // Whole pairs only: a lone last sample has no partner and stays as it is.
    for (int32_t i = 0; i + 1 < n; i += 2) widen_pair(s[i], s[i + 1], w);
}

}  // namespace corvassa
