#pragma once

#include <string>
#include <vector>

namespace corvassa {

// Number of equalizer bands; every parameter record carries this many gains.
constexpr int kBandCount = 10;

// One complete set of user parameters. Defaults: every value 2.0.
struct AudioParams {
    std::string name;  // carried along, read by nobody
    float bass_boost = 2.0f;
    float treble_boost = 2.0f;
    float spatial_width = 2.0f;
    float clarity = 2.0f;
    float volume_boost = 2.0f;
    float dynamic_range = 2.0f;
    std::vector<float> eq_gains = std::vector<float>(kBandCount, 2.0f);
};

// The process-wide record: filled by the host and the configuration file,
// read whenever a processor is built. It outlives every processor.
extern AudioParams current_params;

// True when the device text names a tablet ("Pad", case-sensitive, anywhere).
bool is_pad_device(const std::string& device_model);

}  // namespace corvassa
