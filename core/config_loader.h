#pragma once

#include <cstddef>
#include <string>

#include "audio_params.h"

namespace corvassa {

// The log tag, and the INFO line written when a configuration file cannot
// be read.
extern const char* const kLogTag;
extern const char* const kConfigOpenFailedMessage;

// The largest configuration file read: a real one has sixteen short lines,
// and the limit bounds the time a load takes.
constexpr size_t kMaxConfigBytes = 64 * 1024;

// Reads the key/value lines of the configuration file at path into params;
// keys the file does not name keep their values. A UTF-8 byte-order mark at
// the start is skipped. Only a regular file of at most kMaxConfigBytes that
// reads to its end counts: anything else (missing, a directory, a FIFO, a
// device, a socket, too large, a read error, a path with a NUL byte) writes
// the log line and returns false, and params is then unchanged. Nothing but
// a regular file is ever opened, so no open waits or acts on anything; the
// call takes as long as the file's reads take, which on slow storage (a
// network or FUSE file system, a sleeping card) can be seconds.
bool read_config_file(const std::string& path, AudioParams& params);

// Applies one configuration line to params. Lines that are not "key value"
// with a known key are ignored. The value reads as std::istream >> float
// reads it in the classic locale with libstdc++ (see read_value).
void apply_config_line(const std::string& line, AudioParams& params);

}  // namespace corvassa
