/*
 * Defines the shared parameter record and a plain substring test.
 */
#include "audio_params.h"

namespace corvassa {

AudioParams current_params;

bool is_pad_device(const std::string& device_model) {
    return device_model.find("Pad") != std::string::npos;
}

}  // namespace corvassa
