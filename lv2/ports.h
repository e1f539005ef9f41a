#pragma once

// The plugins' ports, in index order: the table the plugin reads its ports by
// and the generator writes the plugin description from, so the two never
// disagree. Both plugins have the same control ports; the stereo plugin has
// two audio inputs and two outputs after them, the mono plugin one and one.

#include <cstdint>

#include "../core/config_loader.h"
#include "../core/value_schema.h"

namespace corvassa::lv2 {

// The values first, in the order of a parameter record: the effect values,
// then the band gains.
constexpr uint32_t kValuePortCount = static_cast<uint32_t>(kValueCount);

enum Port : uint32_t {
    kFirstValuePort = 0,  // the rows of kValueRows: ports 0 to kValuePortCount - 1
    kPadPort = kValuePortCount,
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

// The value ports are the rows of the value table: the symbol is the row's
// configuration key, the name its label, the range the sliders' range.
constexpr ValueTable kValuePorts = kValueTable;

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
