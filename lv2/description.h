#pragma once

// The bundle's descriptions as text, written from a value table (the
// library's kValueTable in the bundle; other tables in tests): the plugins
// and their ports (corvassa.ttl), the manifest, the presets, and the table
// itself as tab-separated lines for scripts.

#include <string>
#include <vector>

#include "../core/value_schema.h"

namespace corvassa::lv2 {

struct Preset {
    std::string name;           // the configuration file's stem
    std::vector<float> values;  // one per row of the table
};

// Empty when each row's key is the loader's key of the value at its place;
// else why not.
std::string check_keys(ValueTable values);

std::string manifest_description(const std::string& binary, const std::vector<Preset>& presets);
std::string plugins_description(ValueTable values);
std::string presets_description(ValueTable values, const std::vector<Preset>& presets);

// One line per row: key, label, minimum, maximum, default, band centre in Hz
// (0 for an effect value) and the effect's class, separated by tabs; the
// numbers as the descriptions write them.
std::string table_lines(ValueTable values);

}  // namespace corvassa::lv2
