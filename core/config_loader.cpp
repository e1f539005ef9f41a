#include "config_loader.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string_view>

namespace corvassa {

const char* const kLogTag = "Corvassa";
const char* const kConfigOpenFailedMessage = "无法打开配置文件";

namespace {

// The band number of an "eqN" key: optional sign, then decimal digits up to
// the first non-digit, as a signed 32-bit integer would read them. Returns
// the band index from 0, or -1 when the key names no band 1..kBandCount (no
// digits, out of range, or too large for 32 bits: all of these are outside, so
// the digits never need more than a small accumulator). digits_end is where
// the digits end; the rest of the key is passed over.
int band_index(std::string_view key, size_t& digits_end) {
    size_t pos = 2;
    bool negative = false;
    if (pos < key.size() && (key[pos] == '+' || key[pos] == '-')) {
        negative = key[pos] == '-';
        ++pos;
    }
    size_t first_digit = pos;
    long value = 0;
    for (; pos < key.size() && key[pos] >= '0' && key[pos] <= '9'; ++pos) {
        if (value <= kBandCount) value = value * 10 + (key[pos] - '0');
    }
    digits_end = pos;
    if (pos == first_digit || negative) return -1;  // "-0" is outside the bands too
    if (value < 1 || value > kBandCount) return -1;
    return static_cast<int>(value) - 1;
}

// The field a key names (see config_field), or -1. For a band key, rest is
// the text after its number.
int field_of_key(std::string_view key, std::string_view& rest) {
    for (int i = 0; i < kEffectValueCount; ++i)
        if (key == kValueRows[i].key) return i;
    if (key.size() >= 2 && key[0] == 'e' && key[1] == 'q') {
        size_t digits_end;
        const int band = band_index(key, digits_end);
        if (band >= 0) {
            rest = key.substr(digits_end);
            return kEffectValueCount + band;
        }
    }
    return -1;
}

// Whitespace of the classic locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// strtof in the "C" locale, whatever locale the host process has set.
float c_strtof(const char* text, char** end) {
#if defined(__ANDROID__)
    return strtof(text, end);  // bionic's conversions ignore the locale
#else
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c_locale ? strtof_l(text, end, c_locale) : strtof(text, end);
#endif
}

enum class ValueRead { kNumber, kNoNumber, kTooLarge };

// A float at p, as libstdc++'s std::istream >> float reads it in the classic
// locale, so that every platform reads a file alike. The longest run that
// fits "optional sign, digits with at most one '.', then, after at least one
// digit, 'e' or 'E' with an optional sign and more digits" is taken (no hex,
// no inf or nan); that run must convert completely ("1e", "+" and "." do
// not), and a value too large for a float fails, while one too small reads
// as zero or a subnormal. text is scratch space for the run; number_end is
// where the run ends.
ValueRead read_value(const char* p, const char* end, std::string& text, float& value,
                     const char*& number_end) {
    text.clear();
    if (p < end && (*p == '+' || *p == '-')) text += *p++;
    bool mantissa = false;
    for (; p < end && *p == '0'; ++p) {  // leading zeros count as one
        if (!mantissa) text += '0';
        mantissa = true;
    }
    bool point = false, exponent = false;
    while (p < end) {
        const char c = *p;
        if (is_digit(c)) {
            text += c;
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            text += '.';
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            text += 'e';
            exponent = true;
            if (++p < end && (*p == '+' || *p == '-')) {
                text += *p;
            } else {
                continue;
            }
        } else {
            break;
        }
        ++p;
    }
    char* converted_end;
    const float v = c_strtof(text.c_str(), &converted_end);
    if (converted_end == text.c_str() || *converted_end != '\0') return ValueRead::kNoNumber;
    if (std::isinf(v)) return ValueRead::kTooLarge;
    value = v;
    number_end = p;
    return ValueRead::kNumber;
}

// The run of characters up to the next whitespace or the end.
std::string_view word_at(const char* p, const char* end) {
    const char* q = p;
    while (q < end && !is_space(*q)) ++q;
    return std::string_view(p, static_cast<size_t>(q - p));
}

// Writes the values that text's lines store into params.
void apply_text(std::string_view text, AudioParams& params) {
    ConfigLineReader reader(text);
    std::string_view line_text;
    ConfigLine line;
    while (reader.next(line_text, line)) {
        if (line.stored()) config_field(params, line.field) = line.value;
    }
}

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A read interrupted this many times in one load fails it like a read error:
// a file system can answer EINTR to every read, and retrying without end
// would hold the caller (and the class lock) for good.
constexpr int kMaxInterruptedReads = 16;

// A regular file of at most kMaxConfigBytes; too_large, when given, is set
// for a regular file over the limit.
bool small_regular_file(const struct stat& info, bool* too_large) {
    if (!S_ISREG(info.st_mode)) return false;
    if (info.st_size <= static_cast<off_t>(kMaxConfigBytes)) return true;
    if (too_large != nullptr) *too_large = true;
    return false;
}

// The whole file at path, when it is a regular file of at most
// kMaxConfigBytes that reads to its end. Nothing else is ever opened, as an
// open alone acts on some files: it lets a writer waiting on a FIFO go on
// (to die of SIGPIPE on its first write), makes a terminal the controlling
// one of a session leader, runs a device driver's open. The type is looked
// at before opening and checked again on the opened descriptor, so a path
// swapped in between cannot slip through; should the swap bring a FIFO or a
// terminal, O_NONBLOCK keeps the open from waiting for a writer and O_NOCTTY
// keeps the terminal from becoming the controlling one. The size is checked
// while reading too: some files report none. Reads of a regular file still
// take as long as its storage takes.
bool read_small_regular_file(const std::string& path, std::string& contents, bool* too_large) {
    if (path.find('\0') != std::string::npos) return false;  // names no file
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !small_regular_file(info, too_large)) return false;
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || fstat(file.get(), &info) != 0 || !small_regular_file(info, too_large))
        return false;
    contents.resize(kMaxConfigBytes + 1);
    size_t total = 0;
    int interrupted = 0;
    for (;;) {
        const ssize_t got = read(file.get(), &contents[total], contents.size() - total);
        if (got < 0 && errno == EINTR && ++interrupted <= kMaxInterruptedReads) continue;
        if (got < 0) return false;  // EIO and the like: the file did not read to its end
        if (got == 0) break;
        total += static_cast<size_t>(got);
        if (total > kMaxConfigBytes) return false;
    }
    contents.resize(total);
    return true;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

float& config_field(AudioParams& params, int field) {
    if (field < kEffectValueCount) return params.*kEffectValueFields[field];
    return params.eq_gains[static_cast<size_t>(field - kEffectValueCount)];
}

ConfigLine read_config_line(std::string_view text, std::string& scratch) {
    ConfigLine line;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && is_space(*p)) ++p;
    line.key = word_at(p, end);
    if (line.key.empty()) return line;  // kBlank
    p += line.key.size();
    line.field = field_of_key(line.key, line.ignored_in_key);
    if (line.field < 0) {
        line.status = line.key[0] == '#' ? ConfigLineStatus::kRemark : ConfigLineStatus::kUnknownKey;
        return line;
    }
    while (p < end && is_space(*p)) ++p;
    const char* number_end = p;
    switch (read_value(p, end, scratch, line.value, number_end)) {
        case ValueRead::kNoNumber:
            line.status = ConfigLineStatus::kNoNumber;
            return line;
        case ValueRead::kTooLarge:
            line.status = ConfigLineStatus::kTooLarge;
            return line;
        case ValueRead::kNumber:
            break;
    }
    line.ignored = word_at(number_end, end);
    const bool clean = line.ignored.empty() && line.ignored_in_key.empty();
    line.status = clean ? ConfigLineStatus::kApplied : ConfigLineStatus::kIgnoredText;
    return line;
}

ConfigLineReader::ConfigLineReader(std::string_view contents)
    : p_(contents.data()), end_(contents.data() + contents.size()) {
    if (contents.compare(0, 3, kByteOrderMark) == 0) p_ += 3;
    scratch_.reserve(contents.size() + 1);  // no line's number is longer than the text
}

bool ConfigLineReader::next(std::string_view& line_text, ConfigLine& line) {
    if (p_ >= end_) return false;
    const char* line_end = static_cast<const char*>(std::memchr(p_, '\n', end_ - p_));
    if (line_end == nullptr) line_end = end_;
    line_text = std::string_view(p_, static_cast<size_t>(line_end - p_));
    line = read_config_line(line_text, scratch_);
    p_ = line_end + 1;
    return true;
}

void apply_config_line(const std::string& text, AudioParams& params) {
    std::string scratch;
    const ConfigLine line = read_config_line(text, scratch);
    if (line.stored()) config_field(params, line.field) = line.value;
}

bool read_config_file(const std::string& path, AudioParams& params) {
    std::string contents;
    if (!read_small_regular_file(path, contents, nullptr)) {
        __android_log_write(ANDROID_LOG_INFO, kLogTag, kConfigOpenFailedMessage);
        return false;
    }
    // The whole file is read before anything is applied: a load takes effect
    // completely or not at all.
    AudioParams parsed = params;
    apply_text(contents, parsed);
    params = std::move(parsed);
    return true;
}

bool read_config_contents(const std::string& path, std::string& contents, bool* too_large) {
    return read_small_regular_file(path, contents, too_large);
}

}  // namespace corvassa
