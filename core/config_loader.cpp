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
// the band index 0..9, or -1 when the key names no band 1..10 (no digits,
// out of range, or too large for 32 bits: all of these are outside 1..10, so
// the digits never need more than a small accumulator).
int band_index(std::string_view key) {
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
    if (pos == first_digit || negative) return -1;  // "-0" is outside 1..10 too
    if (value < 1 || value > kBandCount) return -1;
    return static_cast<int>(value) - 1;
}

float* field_for_key(std::string_view key, AudioParams& params) {
    if (key == "bass_boost") return &params.bass_boost;
    if (key == "treble_boost") return &params.treble_boost;
    if (key == "spatial_width") return &params.spatial_width;
    if (key == "clarity") return &params.clarity;
    if (key == "volume_boost") return &params.volume_boost;
    if (key == "dynamic_range") return &params.dynamic_range;
    if (key.size() >= 2 && key[0] == 'e' && key[1] == 'q') {
        int band = band_index(key);
        if (band >= 0 && static_cast<size_t>(band) < params.eq_gains.size())
            return &params.eq_gains[band];
    }
    return nullptr;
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

// A float at p, as libstdc++'s std::istream >> float reads it in the classic
// locale, so that every platform reads a file alike. The longest run that
// fits "optional sign, digits with at most one '.', then, after at least one
// digit, 'e' or 'E' with an optional sign and more digits" is taken (no hex,
// no inf or nan); that run must convert completely ("1e", "+" and "." do
// not), and a value too large for a float fails, while one too small reads
// as zero or a subnormal. text is scratch space for the run.
bool read_value(const char* p, const char* end, std::string& text, float& value) {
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
    if (converted_end == text.c_str() || *converted_end != '\0' || std::isinf(v)) return false;
    value = v;
    return true;
}

void apply_line(const char* p, const char* end, AudioParams& params, std::string& scratch) {
    while (p < end && is_space(*p)) ++p;
    const char* key = p;
    while (p < end && !is_space(*p)) ++p;
    if (p == key) return;
    const std::string_view name(key, static_cast<size_t>(p - key));
    while (p < end && is_space(*p)) ++p;
    float value;
    if (!read_value(p, end, scratch, value)) return;  // no number, or too large for a float
    if (float* field = field_for_key(name, params)) *field = value;
}

// Lines end at LF; the last one needs none.
void apply_text(const std::string& text, size_t start, AudioParams& params) {
    std::string scratch;
    scratch.reserve(text.size() + 1);  // no line's number is longer than the text
    const char* p = text.data() + start;
    const char* const end = text.data() + text.size();
    while (p < end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (line_end == nullptr) line_end = end;
        apply_line(p, line_end, params, scratch);
        p = line_end + 1;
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

bool small_regular_file(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(kMaxConfigBytes);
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
bool read_small_regular_file(const std::string& path, std::string& contents) {
    if (path.find('\0') != std::string::npos) return false;  // names no file
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !small_regular_file(info)) return false;
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || fstat(file.get(), &info) != 0 || !small_regular_file(info)) return false;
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

void apply_config_line(const std::string& line, AudioParams& params) {
    std::string scratch;
    apply_line(line.data(), line.data() + line.size(), params, scratch);
}

bool read_config_file(const std::string& path, AudioParams& params) {
    std::string contents;
    if (!read_small_regular_file(path, contents)) {
        __android_log_write(ANDROID_LOG_INFO, kLogTag, kConfigOpenFailedMessage);
        return false;
    }
    const size_t start = contents.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    // The whole file is read before anything is applied: a load takes effect
    // completely or not at all.
    AudioParams parsed = params;
    apply_text(contents, start, parsed);
    params = std::move(parsed);
    return true;
}

}  // namespace corvassa
