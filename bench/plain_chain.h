#pragma once

// The chain as a competent straightforward implementation would write it:
// each effect its own loop over the block, one effect after the other,
// coefficients once per block, the equalizer band by band over the whole
// block; no wavefront, no pipelining, no skipped logarithms. A second
// baseline for the benchmark, beside the literal transcription; it gives the
// library's bits.

#include <cstdint>
#include <vector>

#include "core/audio_processor.h"
#include "effects/equalizer.h"

namespace corvassa::bench {

class PlainChain {
public:
    // Takes the settings of a configured processor's effects.
    explicit PlainChain(const AudioProcessor& processor);
    void process(std::vector<float>& s, int32_t ch, int32_t sample_rate);

private:
    float bass_gain_, treble_gain_, width_, clarity_gain_, volume_gain_;
    float threshold_, ratio_, attack_time_, release_time_;
    float envelope_ = 0.0f;
    float lowpass_state_[2] = {0.0f, 0.0f};
    Equalizer equalizer_;  // a copy, for its gains and its rule on bands passed over
    std::vector<std::vector<float>> eq_states_;  // per band: z1, z2 per channel
    std::vector<float> high_pass_;               // per channel, reused
};

}  // namespace corvassa::bench
