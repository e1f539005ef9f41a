#pragma once

#include <cstdint>
#include <vector>

namespace corvassa {

// More channels than any audio format carries. Blocks above it are left to
// the volume boost's clip alone, so no effect keeps per-channel state for an
// absurd channel count.
constexpr int32_t kMaxChannels = 32;

// One block of interleaved samples: the sample of channel c in frame f is at
// samples[f * channels + c]. Effects rewrite samples in place and never change
// their count, channels or sample_rate.
struct AudioBuffer {
    std::vector<float> samples;
    int32_t channels = 0;
    int32_t sample_rate = 0;
};

// Sample count of a block as the effects walk it (a signed 32-bit count).
inline int32_t sample_count(const AudioBuffer& buffer) {
    return static_cast<int32_t>(buffer.samples.size());
}

}  // namespace corvassa
