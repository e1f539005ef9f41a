// Writes the bundle's descriptions: manifest.ttl, corvassa.ttl (the two
// plugins and their ports, from the port table the plugin reads) and
// presets.ttl (one preset per configuration file given, read by the
// library's own loader from the default record, as a fresh app reads it).
//   corvassa_lv2_ttl BUNDLE_DIR BINARY_NAME CONFIG.conf...

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../core/audio_params.h"
#include "../core/config_loader.h"
#include "ports.h"

using namespace corvassa;
using namespace corvassa::lv2;

namespace {

// Each of the three files is parsed on its own, so each starts with this block.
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
// Manifest, plugin descriptions and presets all loop over this table, so a kind added here appears
// in all three.
const PluginKind kKinds[] = {{kStereoUri, "Corvassa (stereo)", 2}, {kMonoUri, "Corvassa (mono)", 1}};

// Names the group both where main defines it and where the band ports join it; the two must match.
const char* const kEqualizerGroup = "urn:corvassa:equalizer";

// A float as the shortest decimal that reads back as the same float, always
// with a point so that Turtle reads it as a number with a fraction.
std::string number(float value) {
    // Nine digits with sign, point and exponent, as in -1.17549435e-38, take 15 characters, so 32
    // leave room.
    char text[32];
    // Nine significant digits are enough to identify a float, so a finite value leaves the loop
    // with an exact text: 0.1f stops at one digit, 2.5f at two. A NaN equals nothing and runs to
    // the end; main rejects such values before they get here.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    std::string s = text;
    // 2 prints as "2" and becomes "2.0". 20 prints as "2e+01" at one digit, and its exponent
    // already makes it a Turtle double, so nothing is added. The "n" catches inf and nan.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// "sets/rock.conf" gives "rock" and "a.b.conf" gives "a.b". The directory is cut off first, so a
// dot in a directory name does not count.
std::string stem(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The plugin's URI is part of the preset's, so one configuration file gives two distinct presets,
// such as urn:corvassa:stereo:preset:rock and its mono twin.
std::string preset_uri(const PluginKind& kind, const std::string& name) {
    return std::string(kind.uri) + ":preset:" + name;
}

// Keeps field order, so index i here belongs to kValuePorts[i]; the preset writer relies on that.
std::vector<float> values_of(AudioParams& p) {
    std::vector<float> v;
    for (int field = 0; field < kConfigFieldCount; ++field) v.push_back(config_field(p, field));
    return v;
}

// Writes the inside of one port; the caller writes the brackets around it. The maximum ends
// without a semicolon, so a non-empty extra must begin with " ;". Limits arrive as text, which
// lets the block port show "480" while value ports show "2.0".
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

// Writes one Turtle statement whose ports form a single bracketed list. The order here follows the
// Port enum, and the indices come from ports.h, where connect_port gets them too.
void write_plugin(std::ostream& out, const PluginKind& kind) {
    out << "<" << kind.uri << ">\n"
        << "    a lv2:Plugin, lv2:EQPlugin ;\n"
        << "    doap:name \"" << kind.name << "\" ;\n"
        << "    rdfs:comment \"The Corvassa chain: bass boost, treble boost, stereo width, clarity,"
           " volume boost with a clip, compressor and a ten-band equalizer, run in blocks as on a"
           " phone and delayed by one block.\" ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, work:schedule ;\n"
        << "    lv2:extensionData work:interface ;\n"
        << "    lv2:port [\n";
    for (uint32_t i = 0; i < kValueCount; ++i) {
        const ValuePort& p = kValuePorts[i];
        std::string extra = " ;\n    units:unit units:coef";
        // Values 0 to 5 are the effects; 6 to 15 are the bands eq1 to eq10, which a host can show
        // together as a group.
        if (i >= 6) extra += " ;\n    pg:group <" + std::string(kEqualizerGroup) + ">";
        control_input(out, kFirstValuePort + i, p.symbol, p.label, number(kDefaultValue),
                      number(p.minimum), number(p.maximum), extra);
        // Closes this port and opens the next, even after the last value, because the pad port
        // follows.
        out << "  ] , [\n";
    }
    // The default 0 matches the fallback the plugin uses when this port is not connected.
    control_input(out, kPadPort, "pad", "Tablet (Pad)", "0", "0", "1",
                  " ;\n    lv2:portProperty lv2:toggled ;\n"
                  "    rdfs:comment \"The device text contains \\\"Pad\\\": every effect applies its"
                  " tablet factor.\"");
    out << "  ] , [\n";
    // The limits are the constants to which the plugin clamps this port's value.
    control_input(out, kBlockPort, "block", "Block size", std::to_string(kDefaultBlock),
                  std::to_string(kMinBlock), std::to_string(kMaxBlock),
                  " ;\n    lv2:portProperty lv2:integer ;\n    units:unit units:frame ;\n"
                  "    rdfs:comment \"Frames per block the chain runs on, as a phone's audio callback"
                  " hands them over; the output is delayed by one block.\"");
    out << "  ] , [\n";
    // The lv2:enabled designation lets a host tie its own bypass switch to this port.
    control_input(out, kEnabledPort, "enabled", "Enabled", "1", "0", "1",
                  " ;\n    lv2:designation lv2:enabled ;\n    lv2:portProperty lv2:toggled");
    // Written by hand because control_input would declare an input with a default. The latency is
    // one block, so its limits are those of the block size.
    out << "  ] , [\n"
        << "    a lv2:OutputPort, lv2:ControlPort ;\n"
        << "    lv2:index " << kLatencyPort << " ;\n"
        << "    lv2:symbol \"latency\" ;\n"
        << "    lv2:name \"Latency\" ;\n"
        << "    lv2:designation lv2:latency ;\n"
        << "    lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
        << "    lv2:minimum " << kMinBlock << " ;\n"
        << "    lv2:maximum " << kMaxBlock << " ;\n"
        << "    units:unit units:frame\n";
    const char* const stereo_names[2][2] = {{"Left in", "Right in"}, {"Left out", "Right out"}};
    const char* const stereo_symbols[2][2] = {{"in_l", "in_r"}, {"out_l", "out_r"}};
    // Inputs come first, then outputs. With kFirstAudioPort at 20, stereo gets inputs 20 and 21
    // and outputs 22 and 23; mono gets 20 and 21.
    for (int direction = 0; direction < 2; ++direction) {
        for (int c = 0; c < kind.channels; ++c) {
            const uint32_t index =
                direction == 0 ? input_port(c) : output_port(c, kind.channels);
            // Here the separator comes before each port, so the last one is left open for the
            // closing bracket after the loops.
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
    // Configuration files are optional: without them presets.ttl holds only the prefixes. Wrong
    // usage exits with 2, later failures with 1.
    if (argc < 3) {
        std::cerr << "usage: corvassa_lv2_ttl BUNDLE_DIR BINARY_NAME CONFIG.conf...\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::string binary = argv[2];
    // Each value port's symbol is the configuration key of its field, as the
    // loader reads keys: the build fails rather than describe a wrong port.
    std::string scratch;
    for (uint32_t i = 0; i < kValueCount; ++i) {
        // The " 1" only completes the line; the field number is what counts. For i = 6 the symbol
        // eq1 must come back as field 6.
        const ConfigLine line = read_config_line(std::string(kValuePorts[i].symbol) + " 1", scratch);
        if (line.status != ConfigLineStatus::kApplied || line.field != static_cast<int>(i)) {
            std::cerr << "corvassa_lv2_ttl: port " << i << " (" << kValuePorts[i].symbol
                      << ") is not the key of value " << i << "\n";
            return 1;
        }
    }

    struct Preset {
        std::string name;
        std::vector<float> values;
    };
    // All configurations are read and checked before the first file is written, so a bad one
    // leaves the bundle as it was.
    std::vector<Preset> presets;
    for (int i = 3; i < argc; ++i) {
        // Declared inside the loop so that keys missing from one file do not take values from the
        // file before.
        AudioParams params;  // the defaults, as in a new process
        if (!read_config_file(argv[i], params)) {
            std::cerr << "corvassa_lv2_ttl: cannot read " << argv[i] << "\n";
            return 1;
        }
        Preset preset{stem(argv[i]), values_of(params)};
        for (float v : preset.values) {
            // Turtle has no bare number form for inf or nan, so such a preset would make
            // presets.ttl unreadable.
            if (!std::isfinite(v)) {
                std::cerr << "corvassa_lv2_ttl: " << argv[i] << " sets a value that is not a finite number\n";
                return 1;
            }
        }
        presets.push_back(preset);
    }

    // Hosts read the manifest first to discover what the bundle holds; seeAlso points them to the
    // file with the details.
    std::ostringstream manifest;
    manifest << kPrefixes;
    for (const PluginKind& kind : kKinds) {
        manifest << "<" << kind.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary
                 << "> ;\n    rdfs:seeAlso <corvassa.ttl> .\n\n";
        for (const Preset& preset : presets) {
            manifest << "<" << preset_uri(kind, preset.name) << ">\n    a pset:Preset ;\n"
                     << "    lv2:appliesTo <" << kind.uri << "> ;\n"
                     << "    rdfs:seeAlso <presets.ttl> .\n\n";
        }
    }

    std::ostringstream plugins;
    plugins << kPrefixes;
    // Defined once, outside write_plugin, because the band ports of both plugins refer to it.
    plugins << "<" << kEqualizerGroup << ">\n    a pg:Group ;\n    lv2:symbol \"equalizer\" ;\n"
            << "    lv2:name \"Equalizer\" .\n\n";
    for (const PluginKind& kind : kKinds) write_plugin(plugins, kind);

    std::ostringstream sets;
    sets << kPrefixes;
    for (const PluginKind& kind : kKinds) {
        for (const Preset& preset : presets) {
            std::string label = preset.name;
            // Only the label is capitalised, "rock" to "Rock"; the URI keeps the name as it is,
            // matching the manifest. The range test limits this to ASCII letters.
            if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
            sets << "<" << preset_uri(kind, preset.name) << ">\n    a pset:Preset ;\n"
                 << "    lv2:appliesTo <" << kind.uri << "> ;\n"
                 << "    rdfs:label \"" << label << "\" ;\n"
                 << "    lv2:port";
            for (uint32_t i = 0; i < kValueCount; ++i) {
                // Presets name ports by symbol, not by index, so the symbols must equal those in
                // corvassa.ttl; both come from kValuePorts.
                sets << (i == 0 ? " [\n" : " , [\n") << "        lv2:symbol \"" << kValuePorts[i].symbol
                     << "\" ;\n        pset:value " << number(preset.values[i]) << "\n    ]";
            }
            sets << " .\n\n";
        }
    }

    // The first failed write stops the chain, so the files after it are not attempted and the exit
    // code is 1.
    return write_file(dir + "/manifest.ttl", manifest.str()) &&
                   write_file(dir + "/corvassa.ttl", plugins.str()) &&
                   write_file(dir + "/presets.ttl", sets.str())
               ? 0
               : 1;
}
