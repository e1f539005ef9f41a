/*
 * Construction only forwards to HighPassBoost, which supplies all the processing.
 */
#include "clarity_enhancer.h"

namespace corvassa {

ClarityEnhancer::ClarityEnhancer(float value, const std::string& device_model)
    : HighPassBoost(value, device_model, 1.4f) {}

}  // namespace corvassa
