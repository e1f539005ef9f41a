#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../core/audio_effect.h"

namespace corvassa {

// Feed-forward peak compressor with a hard knee, linked across channels: the
// frame's peak level above the threshold is reduced by the ratio, and the
// resulting gain is smoothed by a one-pole attack/release follower.
class DynamicRangeCompressor : public AudioEffect {
public:
    explicit DynamicRangeCompressor(const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float threshold = -20.0f;   // dBFS
    float ratio = 4.0f;
    float attack_time = 0.005f;   // seconds
    float release_time = 0.05f;   // seconds
    std::vector<float> envelope;  // entry 0: the smoothed linear gain
    std::string device_model;

private:
    struct BlockState;
    template <int kCount>
    void compress_frames(BlockState& block, float* s, int64_t frames, int64_t stride,
                         int64_t count) const;
    // The frame's target gain for a peak, at the current settings.
    float target_gain(float peak) const;
    // Peaks at or below this take the target 1 without computing it.
    float quiet_peak_bound() const;
};

}  // namespace corvassa
