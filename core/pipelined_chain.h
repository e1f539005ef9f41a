#pragma once

#include "audio_buffer.h"

namespace corvassa {

class BassBoost;
class HighPassBoost;
class SpatialEffect;
class VolumeBoost;
class DynamicRangeCompressor;
class Equalizer;

// The chain's effects by type, in chain order (not owning).
struct ChainEffects {
    BassBoost* bass;
    HighPassBoost* treble;
    SpatialEffect* spatial;
    HighPassBoost* clarity;
    VolumeBoost* volume;
    DynamicRangeCompressor* compressor;
    Equalizer* equalizer;
};

// Runs the whole chain on a block of one or two channels, whole frames and a
// positive sample rate in one pipelined pass, with the same results as each
// effect's process in turn. Returns false, with the block untouched, for any
// other block.
bool process_pipelined(const ChainEffects& chain, AudioBuffer& buffer);

// On x86-64 desktops the pass has a second build for AVX2, taken where the
// processor has it. Both give the same bits; tests turn the AVX2 build off to
// check the other one too. Elsewhere this does nothing.
void allow_wide_pass(bool allowed);

}  // namespace corvassa
