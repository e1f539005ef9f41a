#pragma once

#include "high_pass_boost.h"

namespace corvassa {

// The same high-pass boost as TrebleBoost, fourth in the chain, after the
// widener, with its own parameter and device factor 1.4.
class ClarityEnhancer : public HighPassBoost {
public:
    ClarityEnhancer(float value, const std::string& device_model);
};

}  // namespace corvassa
