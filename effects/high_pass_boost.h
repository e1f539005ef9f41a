#pragma once

#include <string>
#include <vector>

#include "../core/audio_effect.h"

namespace corvassa {

// Shared processing of TrebleBoost and ClarityEnhancer: adds a weighted
// one-pole high-pass of each channel to itself. The filter restarts in every
// block, with the first frame as its own predecessor, and the predecessor of
// later frames is the previous *output*.
class HighPassBoost : public AudioEffect {
public:
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float gain;  // weight of the high-passed signal
    std::string device_model;

protected:
    HighPassBoost(float value, const std::string& device_model, float device_factor);

private:
    float device_factor_;
    // High-pass values of the current block, one per channel that holds a
    // sample; kept between calls so steady-state processing does not allocate.
    std::vector<float> scratch_;
};

}  // namespace corvassa
