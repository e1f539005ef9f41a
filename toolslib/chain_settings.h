#pragma once

#include <cstdint>
#include <string>

#include "core/audio_params.h"
#include "effects/equalizer.h"

namespace corvassa::tools {

// What the effects of a chain hold, read from the effects themselves: the
// tools show and model the chain from these, never from a mapping of their
// own.

// A one-pole filter whose output is added to the signal with a weight: the
// bass boost's low-pass (s += c * (x - s); y = x + g * s) and the high-pass
// of the treble boost and the clarity enhancer (t = c * (x + t - y_prev);
// y = x + g * t, restarted at every block).
struct WeightedFilter {
    float weight;       // g
    float coefficient;  // c
};

// One peaking band of the equalizer.
struct BandSettings {
    float frequency;                // centre in Hz
    float gain;                     // the linear amplitude factor A
    bool bypassed;                  // passed over at the rate asked for
    BandCoefficients coefficients;  // at that rate; zero when bypassed
};

struct ChainSettings {
    bool tablet;  // the device text names a tablet: the mappings apply its factors
    WeightedFilter bass, treble, clarity;
    float width;        // factor on the side part L - R
    float volume_gain;  // before the clip at full scale
    float threshold;    // compressor, dBFS
    float ratio;
    float attack_time;  // seconds
    float release_time;
    float attack_coefficient;  // of the envelope follower, at the rate asked for
    float release_coefficient;
    BandSettings bands[kBandCount];
};

// The settings of a processor built from values for device: after
// apply(values) when mapped, else as built (each value taken as the setting
// itself, the compressor at its own construction values). The rate-dependent
// parts are those of a block at sample_rate (every band bypassed at a rate
// of 0 or below, as the equalizer then passes blocks over).
ChainSettings chain_settings(const AudioParams& values, const std::string& device, bool mapped,
                             int32_t sample_rate);

}  // namespace corvassa::tools
