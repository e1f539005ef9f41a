#pragma once

#include <string>
#include <vector>

#include "value_schema.h"

namespace corvassa {

// One complete set of user parameters, the values of kValueRows: the effect
// values by name, the kBandCount band gains in eq_gains. Defaults: the
// table's.
struct AudioParams {
    std::string name;  // carried along, read by nobody
    float bass_boost = default_of("bass_boost");
    float treble_boost = default_of("treble_boost");
    float spatial_width = default_of("spatial_width");
    float clarity = default_of("clarity");
    float volume_boost = default_of("volume_boost");
    float dynamic_range = default_of("dynamic_range");
    std::vector<float> eq_gains = band_defaults();

private:
    static std::vector<float> band_defaults() {
        std::vector<float> gains;
        gains.reserve(kBandCount);
        for (const ValueRow& row : kValueTable)
            if (row.is_band()) gains.push_back(row.default_value);
        return gains;
    }
};

// The record's field of each effect value, in the table's order (the
// checks below hold each field to its key).
inline constexpr float AudioParams::*kEffectValueFields[] = {
    &AudioParams::bass_boost,   &AudioParams::treble_boost, &AudioParams::spatial_width,
    &AudioParams::clarity,      &AudioParams::volume_boost, &AudioParams::dynamic_range,
};
static_assert(sizeof kEffectValueFields / sizeof kEffectValueFields[0] ==
                  static_cast<size_t>(kEffectValueCount),
              "one field of AudioParams per effect value of kValueRows");
static_assert(value_index("bass_boost", kValueTable) == 0 &&
                  value_index("treble_boost", kValueTable) == 1 &&
                  value_index("spatial_width", kValueTable) == 2 &&
                  value_index("clarity", kValueTable) == 3 &&
                  value_index("volume_boost", kValueTable) == 4 &&
                  value_index("dynamic_range", kValueTable) == 5,
              "kEffectValueFields: each field at the place of its key in kValueRows");

// The process-wide record: filled by the host and the configuration file,
// read whenever a processor is built. It outlives every processor.
extern AudioParams current_params;

// True when the device text names a tablet ("Pad", case-sensitive, anywhere).
bool is_pad_device(const std::string& device_model);

}  // namespace corvassa
