#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The whole file at path as read_config_file reads it, without the log
// line: false (contents unspecified) where read_config_file would fail.
// too_large, when given, is set when the path names a regular file over
// kMaxConfigBytes.
bool read_config_contents(const std::string& path, std::string& contents,
                          bool* too_large = nullptr);

// The values a file can set, as config_field numbers them: the rows of
// kValueRows, keys as the table spells them (the effect values, then eq1,
// eq2, ...).
constexpr int kConfigFieldCount = kValueCount;
float& config_field(AudioParams& params, int field);

// What the loader makes of one line.
enum class ConfigLineStatus {
    kBlank,        // no key: an empty line or whitespace only
    kRemark,       // a key that begins with '#': no key of the file, a remark
    kUnknownKey,   // any other key that names no value (also eq0, eq11, eqx)
    kNoNumber,     // a known key without a number after it
    kTooLarge,     // a known key with a number too large for a float
    kApplied,      // the value is stored; text after it follows whitespace
    kIgnoredText,  // the value is stored, passing over text glued to the
                   // band number of the key ("x" of eq3x) or to the number
                   // ("x10" of 0x10, ",5" of 1,5)
};

// One line's outcome. The views point into the text that was read.
struct ConfigLine {
    ConfigLineStatus status = ConfigLineStatus::kBlank;
    int field = -1;                   // the value the key names, or -1
    float value = 0.0f;               // the value stored (when stored())
    std::string_view key;             // the key as written
    std::string_view ignored_in_key;  // text after a band number, passed over
    std::string_view ignored;         // text glued to the number, passed over

    bool stored() const {
        return status == ConfigLineStatus::kApplied || status == ConfigLineStatus::kIgnoredText;
    }
};

// Reads one line (without its LF). The value reads as std::istream >> float
// reads it in the classic locale with libstdc++. scratch is reused space.
ConfigLine read_config_line(std::string_view line, std::string& scratch);

// The lines of a file's contents, read in order as the loader reads them: a
// UTF-8 byte-order mark at the start is passed over; a line ends at LF and
// the last one needs none.
class ConfigLineReader {
public:
    explicit ConfigLineReader(std::string_view contents);
    // The next line and its outcome (line_text without the LF); false after
    // the last line.
    bool next(std::string_view& line_text, ConfigLine& line);

private:
    const char* p_;
    const char* end_;
    std::string scratch_;
};

// Applies one configuration line to params: the value, when the line stores
// one (see read_config_line).
void apply_config_line(const std::string& line, AudioParams& params);

}  // namespace corvassa
