// Writes the bundle's descriptions from the library's value table:
// manifest.ttl, corvassa.ttl (the two plugins and their ports) and
// presets.ttl (one preset per configuration file given, read by the
// library's own loader from the default record, as a fresh app reads it).
// With --table it prints the table instead (description.h, table_lines), for
// the scripts that check what hosts show.
//   corvassa_lv2_ttl BUNDLE_DIR BINARY_NAME CONFIG.conf...
//   corvassa_lv2_ttl --table

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../core/audio_params.h"
#include "../core/config_loader.h"
#include "description.h"

using namespace corvassa;
using namespace corvassa::lv2;

namespace {

// "sets/rock.conf" gives "rock" and "a.b.conf" gives "a.b". The directory is cut off first, so a
// dot in a directory name does not count.
std::string stem(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Keeps field order, so index i here belongs to kValuePorts[i]; the preset writer relies on that.
std::vector<float> values_of(AudioParams& p) {
    std::vector<float> v;
    for (int field = 0; field < kConfigFieldCount; ++field) v.push_back(config_field(p, field));
    return v;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so the check below also sees a write that fails only at
    // that point, such as on a full disk. A failed open shows up there as well.
    file.close();
    if (!file) std::cerr << "corvassa_lv2_ttl: cannot write " << path << "\n";
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--table") == 0) {
        std::cout << table_lines(kValueTable);
        return std::cout ? 0 : 1;
    }
    if (argc < 3) {
        std::cerr << "usage: corvassa_lv2_ttl BUNDLE_DIR BINARY_NAME CONFIG.conf... | --table\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::string binary = argv[2];
    // Each value port's symbol is the configuration key of its field, as the
    // loader reads keys: the build fails rather than describe a wrong port.
    const std::string wrong = check_keys(kValueTable);
    if (!wrong.empty()) {
        std::cerr << "corvassa_lv2_ttl: " << wrong << "\n";
        return 1;
    }

    std::vector<Preset> presets;
    for (int i = 3; i < argc; ++i) {
        AudioParams params;  // the defaults, as in a new process
        if (!read_config_file(argv[i], params)) {
            std::cerr << "corvassa_lv2_ttl: cannot read " << argv[i] << "\n";
            return 1;
        }
        Preset preset{stem(argv[i]), values_of(params)};
        for (float v : preset.values) {
            if (!std::isfinite(v)) {
                std::cerr << "corvassa_lv2_ttl: " << argv[i] << " sets a value that is not a finite number\n";
                return 1;
            }
        }
        presets.push_back(preset);
    }

    return write_file(dir + "/manifest.ttl", manifest_description(binary, presets)) &&
                   write_file(dir + "/corvassa.ttl", plugins_description(kValueTable)) &&
                   write_file(dir + "/presets.ttl", presets_description(kValueTable, presets))
               ? 0
               : 1;
}
