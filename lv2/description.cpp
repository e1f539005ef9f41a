/*
 * Writes the plugin bundle's Turtle texts and a tab-separated dump from one value table, so ports,
 * presets and scripts share the same keys, ranges and number format. The manifest names each
 * plugin and preset and points to the two texts that describe them in full; those must use the
 * same URIs, which is why all of them loop over kKinds and call preset_uri. check_keys is the
 * separate test that the table's order agrees with the configuration loader. Nothing here touches
 * files: each function returns its text.
 */
#include "description.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "../core/config_loader.h"
#include "ports.h"

namespace corvassa::lv2 {

namespace {

// Each of the three Turtle texts opens with this block, so a prefix used by any writer below has
// to be declared here, or that text no longer parses.
const char* const kPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix work:  <http://lv2plug.in/ns/ext/worker#> .\n\n";

struct PluginKind {
    const char* uri;
    const char* name;
    int channels;
};
const PluginKind kKinds[] = {{kStereoUri, "Corvassa (stereo)", 2}, {kMonoUri, "Corvassa (mono)", 1}};

const char* const kEqualizerGroup = "urn:corvassa:equalizer";

// A float as the shortest decimal that reads back as the same float, always
// with a point so that Turtle reads it as a number with a fraction.
std::string number(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two floats apart, so the loop ends with an
    // exact text at the latest there. 0.1f stops at one digit with "0.1"; 16000 fails as "2e+04"
    // and stops at two digits with "1.6e+04".
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    std::string s = text;
    // 2 prints as "2" and becomes "2.0". An exponent already marks a number with a fraction part
    // in Turtle, so "6e+01" stays; the n in the set keeps ".0" off "inf" and "nan".
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// "ten" for 10: the count as the plugin's comment words it.
std::string count_word(int n) {
    const char* const words[] = {"zero", "one", "two",   "three",  "four",   "five",   "six",
                                 "seven", "eight", "nine", "ten", "eleven", "twelve"};
    // Counts outside the word list fall back to digits, so 13 reads "13".
    return n >= 0 && n <= 12 ? words[n] : std::to_string(n);
}

std::string preset_uri(const PluginKind& kind, const std::string& name) {
    return std::string(kind.uri) + ":preset:" + name;
}

// Writes the inside of one port's brackets; the caller writes the brackets themselves. extra lands
// straight after the maximum, so it must begin with " ;" and end without one, because the closing
// bracket comes next.
void control_input(std::ostream& out, uint32_t index, const char* symbol, const char* name,
                   const std::string& def, const std::string& min, const std::string& max,
                   const std::string& extra) {
    out << "    a lv2:InputPort, lv2:ControlPort ;\n"
        << "    lv2:index " << index << " ;\n"
        << "    lv2:symbol \"" << symbol << "\" ;\n"
        << "    lv2:name \"" << name << "\" ;\n"
        << "    lv2:default " << def << " ;\n"
        << "    lv2:minimum " << min << " ;\n"
        << "    lv2:maximum " << max << extra << "\n";
}

// Writes one plugin with its ports in index order: the values, the tablet switch, block size,
// enabled, latency, then audio. The indices must match those that Plugin::connect_port sorts by,
// since the host connects ports by number alone.
void write_plugin(std::ostream& out, const PluginKind& kind, ValueTable values) {
    out << "<" << kind.uri << ">\n"
        << "    a lv2:Plugin, lv2:EQPlugin ;\n"
        << "    doap:name \"" << kind.name << "\" ;\n"
        << "    rdfs:comment \"The Corvassa chain: bass boost, treble boost, stereo width, clarity,"
           " volume boost with a clip, compressor and a "
        << count_word(band_count_of(values))
        << "-band equalizer, run in blocks as on a phone and delayed by one block.\" ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, work:schedule ;\n"
        << "    lv2:extensionData work:interface ;\n"
        << "    lv2:port [\n";
    for (uint32_t i = 0; i < values.size; ++i) {
        const ValueRow& row = values[i];
        std::string extra = " ;\n    units:unit units:coef";
        if (row.is_band()) extra += " ;\n    pg:group <" + std::string(kEqualizerGroup) + ">";
        control_input(out, kFirstValuePort + i, row.key, row.label, number(row.default_value),
                      number(row.minimum), number(row.maximum), extra);
        // Closes this port and opens the next without checking for the last row, because the
        // tablet port always follows.
        out << "  ] , [\n";
    }
    // The ports after the values keep their indices from the value count.
    const uint32_t pad = kFirstValuePort + static_cast<uint32_t>(values.size);
    control_input(out, pad, "pad", "Tablet (Pad)", "0", "0", "1",
                  " ;\n    lv2:portProperty lv2:toggled ;\n"
                  "    rdfs:comment \"The device text contains \\\"Pad\\\": every effect applies its"
                  " tablet factor.\"");
    out << "  ] , [\n";
    // The constants give only the distance from the tablet port; the base comes from the table's
    // size. A table with two more rows thus moves this port and all later ones up by two. The
    // default and limits are the ones Plugin::block_setting falls back on and clamps to.
    control_input(out, pad + (kBlockPort - kPadPort), "block", "Block size",
                  std::to_string(kDefaultBlock), std::to_string(kMinBlock),
                  std::to_string(kMaxBlock),
                  " ;\n    lv2:portProperty lv2:integer ;\n    units:unit units:frame ;\n"
                  "    rdfs:comment \"Frames per block the chain runs on, as a phone's audio callback"
                  " hands them over; the output is delayed by one block.\"");
    out << "  ] , [\n";
    control_input(out, pad + (kEnabledPort - kPadPort), "enabled", "Enabled", "1", "0", "1",
                  " ;\n    lv2:designation lv2:enabled ;\n    lv2:portProperty lv2:toggled");
    // The limits are those of the block size, as Plugin::run reports the current block's length as
    // the latency.
    out << "  ] , [\n"
        << "    a lv2:OutputPort, lv2:ControlPort ;\n"
        << "    lv2:index " << pad + (kLatencyPort - kPadPort) << " ;\n"
        << "    lv2:symbol \"latency\" ;\n"
        << "    lv2:name \"Latency\" ;\n"
        << "    lv2:designation lv2:latency ;\n"
        << "    lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
        << "    lv2:minimum " << kMinBlock << " ;\n"
        << "    lv2:maximum " << kMaxBlock << " ;\n"
        << "    units:unit units:frame\n";
    const uint32_t first_audio = pad + (kFirstAudioPort - kPadPort);
    const char* const stereo_names[2][2] = {{"Left in", "Right in"}, {"Left out", "Right out"}};
    const char* const stereo_symbols[2][2] = {{"in_l", "in_r"}, {"out_l", "out_r"}};
    for (int direction = 0; direction < 2; ++direction) {
        for (int c = 0; c < kind.channels; ++c) {
            // Inputs come first, then outputs, as connect_port splits them. In stereo the offsets
            // from first_audio are 0 and 1 for the inputs and 2 and 3 for the outputs; in mono
            // they are 0 and 1.
            const uint32_t index =
                first_audio + static_cast<uint32_t>(direction == 0 ? c : kind.channels + c);
            out << "  ] , [\n"
                << "    a lv2:AudioPort, " << (direction == 0 ? "lv2:InputPort" : "lv2:OutputPort")
                << " ;\n"
                << "    lv2:index " << index << " ;\n";
            if (kind.channels == 1) {
                out << "    lv2:symbol \"" << (direction == 0 ? "in" : "out") << "\" ;\n"
                    << "    lv2:name \"" << (direction == 0 ? "In" : "Out") << "\"\n";
            } else {
                out << "    lv2:symbol \"" << stereo_symbols[direction][c] << "\" ;\n"
                    << "    lv2:name \"" << stereo_names[direction][c] << "\"\n";
            }
        }
    }
    out << "  ] .\n\n";
}

}  // namespace

// Returns the first mismatch only. The plugin writes port i into config_field number i, so a row
// out of place would make a port set some other value.
std::string check_keys(ValueTable values) {
    std::string scratch;
    for (uint32_t i = 0; i < values.size; ++i) {
        const char* key = values[i].key;
        // Tested before the key is made into a std::string, which must not be built from null.
        if (key == nullptr) return "row " + std::to_string(i) + " has no key";
        // Asks the real loader by handing it a line such as "key 1" and looking at which field it
        // sets. Of two rows with the same key at most one can match its own place, so duplicates
        // are caught too.
        const ConfigLine line = read_config_line(std::string(key) + " 1", scratch);
        if (line.status != ConfigLineStatus::kApplied || line.field != static_cast<int>(i))
            return "port " + std::to_string(i) + " (" + key + ") is not the key of value " +
                   std::to_string(i);
    }
    return "";
}

std::string manifest_description(const std::string& binary, const std::vector<Preset>& presets) {
    std::ostringstream manifest;
    manifest << kPrefixes;
    for (const PluginKind& kind : kKinds) {
        manifest << "<" << kind.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary
                 << "> ;\n    rdfs:seeAlso <corvassa.ttl> .\n\n";
        // Each preset is listed once per plugin, under its own URI, because an entry applies to a
        // single plugin: three presets give six entries.
        for (const Preset& preset : presets) {
            manifest << "<" << preset_uri(kind, preset.name) << ">\n    a pset:Preset ;\n"
                     << "    lv2:appliesTo <" << kind.uri << "> ;\n"
                     << "    rdfs:seeAlso <presets.ttl> .\n\n";
        }
    }
    return manifest.str();
}

std::string plugins_description(ValueTable values) {
    std::ostringstream plugins;
    plugins << kPrefixes;
    // The group is declared once, outside both plugins; their band ports refer to it by this URI.
    plugins << "<" << kEqualizerGroup << ">\n    a pg:Group ;\n    lv2:symbol \"equalizer\" ;\n"
            << "    lv2:name \"Equalizer\" .\n\n";
    for (const PluginKind& kind : kKinds) write_plugin(plugins, kind, values);
    return plugins.str();
}

std::string presets_description(ValueTable values, const std::vector<Preset>& presets) {
    std::ostringstream sets;
    sets << kPrefixes;
    for (const PluginKind& kind : kKinds) {
        for (const Preset& preset : presets) {
            std::string label = preset.name;
            // Only a plain ASCII lower-case first letter changes: "rock" becomes "Rock", while a
            // digit or a UTF-8 byte stays. The URI keeps the name as given, so it still equals the
            // manifest's.
            if (!label.empty() && label[0] >= 'a' && label[0] <= 'z')
                label[0] = static_cast<char>(label[0] - 'a' + 'A');
            sets << "<" << preset_uri(kind, preset.name) << ">\n    a pset:Preset ;\n"
                 << "    lv2:appliesTo <" << kind.uri << "> ;\n"
                 << "    rdfs:label \"" << label << "\" ;\n"
                 << "    lv2:port";
            // Stops at the shorter of table and preset, so surplus values are ignored and missing
            // ones leave their ports out. Values are matched to symbols by position, which
            // requires the preset to follow the table's row order.
            for (uint32_t i = 0; i < values.size && i < preset.values.size(); ++i) {
                sets << (i == 0 ? " [\n" : " , [\n") << "        lv2:symbol \"" << values[i].key
                     << "\" ;\n        pset:value " << number(preset.values[i]) << "\n    ]";
            }
            sets << " .\n\n";
        }
    }
    return sets.str();
}

std::string table_lines(ValueTable values) {
    std::ostringstream out;
    for (const ValueRow& row : values) {
        // Labels and keys go out as they are, so a tab or line break inside one would shift the
        // columns. An effect row's band centre of 0 prints as "0.0".
        out << row.key << '\t' << row.label << '\t' << number(row.minimum) << '\t'
            << number(row.maximum) << '\t' << number(row.default_value) << '\t'
            << number(row.band_hz) << '\t' << effect_name(row.effect) << '\n';
    }
    return out.str();
}

}  // namespace corvassa::lv2
