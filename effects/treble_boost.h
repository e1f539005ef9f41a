#pragma once

#include "high_pass_boost.h"

namespace corvassa {

// Raises the highs; second in the chain. Device factor 1.3.
class TrebleBoost : public HighPassBoost {
public:
    TrebleBoost(float value, const std::string& device_model);
};

}  // namespace corvassa
