#pragma once

// The plugins' ports, in index order: the table the plugin reads its ports by
// and the generator writes the plugin description from, so the two never
// disagree. Both plugins have the same control ports; the stereo plugin has
// two audio inputs and two outputs after them, the mono plugin one and one.

#include <cstdint>

#include "../core/config_loader.h"

namespace corvassa::lv2 {

// The sixteen values first, in the order of a parameter record: the six
// effect values, then the ten band gains.
constexpr uint32_t kValueCount = kConfigFieldCount;

enum Port : uint32_t {
    kFirstValuePort = 0,  // bass_boost .. eq10: ports 0 to 15
    kPadPort = kValueCount,
    kBlockPort,
    kEnabledPort,
    kLatencyPort,
    kFirstAudioPort,  // inputs, then outputs
};

constexpr uint32_t port_count(int channels) {
    return kFirstAudioPort + 2 * static_cast<uint32_t>(channels);
}
constexpr uint32_t input_port(int channel) { return kFirstAudioPort + static_cast<uint32_t>(channel); }
constexpr uint32_t output_port(int channel, int channels) {
    return kFirstAudioPort + static_cast<uint32_t>(channels + channel);
}

// One of the sixteen values: its configuration key (the port's symbol), the
// label and range the tuner shows, and the library's default.
struct ValuePort {
    const char* symbol;
    const char* label;
    float minimum;
    float maximum;
};

constexpr float kDefaultValue = 2.0f;

constexpr ValuePort kValuePorts[kValueCount] = {
    {"bass_boost", "Bass boost", 0.0f, 4.0f},
    {"treble_boost", "Treble boost", 0.0f, 2.5f},
    {"spatial_width", "Stereo width", 0.0f, 2.0f},
    {"clarity", "Clarity", 0.0f, 2.0f},
    {"volume_boost", "Volume boost", 0.0f, 2.0f},
    {"dynamic_range", "Compressor", 0.0f, 20.0f},
    {"eq1", "32 Hz", 0.0f, 4.0f},
    {"eq2", "64 Hz", 0.0f, 4.0f},
    {"eq3", "125 Hz", 0.0f, 4.0f},
    {"eq4", "250 Hz", 0.0f, 4.0f},
    {"eq5", "500 Hz", 0.0f, 4.0f},
    {"eq6", "1 kHz", 0.0f, 4.0f},
    {"eq7", "2 kHz", 0.0f, 4.0f},
    {"eq8", "4 kHz", 0.0f, 4.0f},
    {"eq9", "8 kHz", 0.0f, 4.0f},
    {"eq10", "16 kHz", 0.0f, 4.0f},
};

// Frames per block the chain runs on, as a phone's audio callback would hand
// them over; the output is delayed by exactly one block.
constexpr int32_t kMinBlock = 16;
constexpr int32_t kMaxBlock = 8192;
constexpr int32_t kDefaultBlock = 480;

// The device text of each setting of the pad port: only "Pad" in it matters.
constexpr const char* kPhoneDevice = "";
constexpr const char* kPadDevice = "Pad";

constexpr const char* kStereoUri = "urn:corvassa:stereo";
constexpr const char* kMonoUri = "urn:corvassa:mono";

}  // namespace corvassa::lv2
