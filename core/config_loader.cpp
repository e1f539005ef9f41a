#include "config_loader.h"

#include <android/log.h>
#include <sys/stat.h>

#include <fstream>
#include <locale>
#include <sstream>

#include "audio_processor.h"

namespace corvassa {

const char* const kLogTag = "Corvassa";
#define CONFIG_OPEN_FAILED_MESSAGE "无法打开配置文件"
const char* const kConfigOpenFailedMessage = CONFIG_OPEN_FAILED_MESSAGE;

namespace {

// The band number of an "eqN" key: optional sign, then decimal digits up to
// the first non-digit, as a signed 32-bit integer would read them. Returns
// the band index 0..9, or -1 when the key names no band 1..10 (no digits,
// out of range, or too large for 32 bits: all of these are outside 1..10, so
// the digits never need more than a small accumulator).
int band_index(const std::string& key) {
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

float* field_for_key(const std::string& key, AudioParams& params) {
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

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void apply_config_line(const std::string& line, AudioParams& params) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::string key;
    float value;
    if (!(in >> key)) return;
    if (!(in >> value)) return;  // no number, or too large for a float
    if (float* field = field_for_key(key, params)) *field = value;
}

bool read_config_file(const std::string& path, AudioParams& params) {
    std::ifstream file(path, std::ios::in);
    // A directory opens for reading on Linux and then reads as empty; it is
    // no configuration file.
    if (!file.is_open() || is_directory(path)) {
        // The message is the format text itself: it holds no conversions.
        __android_log_print(ANDROID_LOG_INFO, kLogTag, CONFIG_OPEN_FAILED_MESSAGE);
        return false;
    }
    std::string line;
    while (std::getline(file, line)) apply_config_line(line, params);
    return true;
}

bool AudioProcessor::load_config(const std::string& path) {
    if (!read_config_file(path, current_params)) return false;
    fan_out(current_params);
    return true;
}

}  // namespace corvassa
