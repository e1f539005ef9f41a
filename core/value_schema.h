#pragma once

// The sixteen values a host, a configuration file or a plugin port sets, one
// row each, in the order of the parameter record: the six effect values,
// then the equalizer's bands, lowest first. Everything that names, counts or
// shows the values derives from this table: the record's band count, the
// loader's keys and config_field, the equalizer's band frequencies, the LV2
// ports and their description, the tools' counts and help texts and the
// tuner page (through the tools' library and the tuner's /api/schema).

#include <cstddef>

namespace corvassa {

// The effect of the chain a value feeds (in chain order).
enum class ValueEffect {
    kBassBoost,
    kTrebleBoost,
    kSpatialEffect,
    kClarityEnhancer,
    kVolumeBoost,
    kDynamicRangeCompressor,
    kEqualizer,
};

struct ValueRow {
    const char* key;      // as the configuration file spells it; the LV2 port symbol
    const char* label;    // what the user interfaces call it
    float minimum;        // the slider range the user interfaces offer
    float maximum;
    float default_value;  // the record's value before anything sets it
    float band_hz;        // a band's centre frequency; 0 for an effect value
    ValueEffect effect;   // the effect it feeds

    constexpr bool is_band() const { return band_hz > 0.0f; }
};

// Every value's default.
constexpr float kDefaultValue = 2.0f;

inline constexpr ValueRow kValueRows[] = {
    {"bass_boost", "Bass boost", 0.0f, 4.0f, kDefaultValue, 0.0f, ValueEffect::kBassBoost},
    {"treble_boost", "Treble boost", 0.0f, 2.5f, kDefaultValue, 0.0f, ValueEffect::kTrebleBoost},
    {"spatial_width", "Stereo width", 0.0f, 2.0f, kDefaultValue, 0.0f, ValueEffect::kSpatialEffect},
    {"clarity", "Clarity", 0.0f, 2.0f, kDefaultValue, 0.0f, ValueEffect::kClarityEnhancer},
    {"volume_boost", "Volume boost", 0.0f, 2.0f, kDefaultValue, 0.0f, ValueEffect::kVolumeBoost},
    {"dynamic_range", "Compressor", 0.0f, 20.0f, kDefaultValue, 0.0f,
     ValueEffect::kDynamicRangeCompressor},
    {"eq1", "32 Hz", 0.0f, 4.0f, kDefaultValue, 32.0f, ValueEffect::kEqualizer},
    {"eq2", "64 Hz", 0.0f, 4.0f, kDefaultValue, 64.0f, ValueEffect::kEqualizer},
    {"eq3", "125 Hz", 0.0f, 4.0f, kDefaultValue, 125.0f, ValueEffect::kEqualizer},
    {"eq4", "250 Hz", 0.0f, 4.0f, kDefaultValue, 250.0f, ValueEffect::kEqualizer},
    {"eq5", "500 Hz", 0.0f, 4.0f, kDefaultValue, 500.0f, ValueEffect::kEqualizer},
    {"eq6", "1 kHz", 0.0f, 4.0f, kDefaultValue, 1000.0f, ValueEffect::kEqualizer},
    {"eq7", "2 kHz", 0.0f, 4.0f, kDefaultValue, 2000.0f, ValueEffect::kEqualizer},
    {"eq8", "4 kHz", 0.0f, 4.0f, kDefaultValue, 4000.0f, ValueEffect::kEqualizer},
    {"eq9", "8 kHz", 0.0f, 4.0f, kDefaultValue, 8000.0f, ValueEffect::kEqualizer},
    {"eq10", "16 kHz", 0.0f, 4.0f, kDefaultValue, 16000.0f, ValueEffect::kEqualizer},
};

// A view of a table of rows: the library's, or another one a test feeds to
// the code that writes descriptions from it.
struct ValueTable {
    const ValueRow* rows;
    size_t size;

    constexpr const ValueRow* begin() const { return rows; }
    constexpr const ValueRow* end() const { return rows + size; }
    constexpr const ValueRow& operator[](size_t i) const { return rows[i]; }
};

inline constexpr ValueTable kValueTable{kValueRows, sizeof kValueRows / sizeof kValueRows[0]};

constexpr int band_count_of(ValueTable table) {
    int n = 0;
    for (const ValueRow& row : table) n += row.is_band() ? 1 : 0;
    return n;
}

constexpr bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// The index of the row whose key is key, or -1.
constexpr int value_index(const char* key, ValueTable table) {
    for (size_t i = 0; i < table.size; ++i)
        if (same_text(table[i].key, key)) return static_cast<int>(i);
    return -1;
}

// A band's key: "eq" and its number from 1, as the loader reads band keys.
constexpr bool is_band_key(const char* key, int number) {
    if (key[0] != 'e' || key[1] != 'q') return false;
    int value = 0;
    const char* p = key + 2;
    if (*p == '\0' || *p == '0') return false;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    return *p == '\0' && value == number;
}

// The table's shape: the effect values first, then the bands, each band
// feeding the equalizer and nothing else feeding it, each value feeding the
// effect of its place in the chain.
constexpr bool well_formed(ValueTable table) {
    const int bands = band_count_of(table);
    const size_t first_band = table.size - static_cast<size_t>(bands);
    for (size_t i = 0; i < table.size; ++i) {
        const ValueRow& row = table[i];
        if ((i >= first_band) != row.is_band()) return false;
        if (row.is_band() != (row.effect == ValueEffect::kEqualizer)) return false;
        if (!row.is_band() && static_cast<size_t>(row.effect) != i) return false;
        if (i > first_band && !(table[i - 1].band_hz < row.band_hz)) return false;
        if (!(row.minimum < row.maximum)) return false;
        if (row.is_band() && !is_band_key(row.key, static_cast<int>(i - first_band) + 1)) return false;
        if (value_index(row.key, table) != static_cast<int>(i)) return false;  // keys are unique
    }
    return bands > 0;
}

static_assert(well_formed(kValueTable),
              "kValueRows: one value per effect in chain order, then the bands eq1, eq2, ..., lowest first");

// The number of values, of equalizer bands and of the effect values before them.
constexpr int kValueCount = static_cast<int>(kValueTable.size);
constexpr int kBandCount = band_count_of(kValueTable);
constexpr int kEffectValueCount = kValueCount - kBandCount;

// The default of the value named key (a key of kValueRows).
constexpr float default_of(const char* key) {
    return kValueRows[static_cast<size_t>(value_index(key, kValueTable))].default_value;
}

// The name of the effect class a value feeds.
constexpr const char* effect_name(ValueEffect effect) {
    switch (effect) {
        case ValueEffect::kBassBoost: return "BassBoost";
        case ValueEffect::kTrebleBoost: return "TrebleBoost";
        case ValueEffect::kSpatialEffect: return "SpatialEffect";
        case ValueEffect::kClarityEnhancer: return "ClarityEnhancer";
        case ValueEffect::kVolumeBoost: return "VolumeBoost";
        case ValueEffect::kDynamicRangeCompressor: return "DynamicRangeCompressor";
        case ValueEffect::kEqualizer: return "Equalizer";
    }
    return "";
}

}  // namespace corvassa
