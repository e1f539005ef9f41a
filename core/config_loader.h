#pragma once

#include <string>

#include "audio_params.h"

namespace corvassa {

// The log tag and the one message the library ever writes.
extern const char* const kLogTag;
extern const char* const kConfigOpenFailedMessage;

// Reads the key/value lines of the configuration file at path into params,
// line by line; keys the file does not name keep their values. Returns false
// (after writing the log line) when the file cannot be opened or is a
// directory; params is then unchanged.
bool read_config_file(const std::string& path, AudioParams& params);

// Applies one configuration line to params. Lines that are not "key value"
// with a known key are ignored.
void apply_config_line(const std::string& line, AudioParams& params);

}  // namespace corvassa
