/*
 * Passes construction to HighPassBoost, whose update_param applies 1.3 on pad devices.
 */
#include "treble_boost.h"

namespace corvassa {

TrebleBoost::TrebleBoost(float value, const std::string& device_model)
    : HighPassBoost(value, device_model, 1.3f) {}

}  // namespace corvassa
