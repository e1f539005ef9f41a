#pragma once

#include <type_traits>

#include "audio_buffer.h"

namespace corvassa {

class BassBoost;
class TrebleBoost;
class SpatialEffect;
class ClarityEnhancer;
class VolumeBoost;
class DynamicRangeCompressor;
class Equalizer;

// The chain's effects by type, in chain order (not owning).
struct ChainEffects {
    BassBoost* bass;
    TrebleBoost* treble;
    SpatialEffect* spatial;
    ClarityEnhancer* clarity;
    VolumeBoost* volume;
    DynamicRangeCompressor* compressor;
    Equalizer* equalizer;

    // The one effect of type Effect; a type that is not in the chain does
    // not compile.
    template <typename Effect>
    Effect& get() const {
        if constexpr (std::is_same_v<Effect, BassBoost>) return *bass;
        else if constexpr (std::is_same_v<Effect, TrebleBoost>) return *treble;
        else if constexpr (std::is_same_v<Effect, SpatialEffect>) return *spatial;
        else if constexpr (std::is_same_v<Effect, ClarityEnhancer>) return *clarity;
        else if constexpr (std::is_same_v<Effect, VolumeBoost>) return *volume;
        else if constexpr (std::is_same_v<Effect, DynamicRangeCompressor>) return *compressor;
        else if constexpr (std::is_same_v<Effect, Equalizer>) return *equalizer;
        else static_assert(!std::is_same_v<Effect, Effect>, "no such effect in the chain");
    }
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
