#pragma once

// The filter states that carry from one block to the next. A NaN or an
// infinity left there would spoil every later block, so none may stay after
// a block, whatever the block held.

#include <cmath>
#include <string>

#include "core/audio_processor.h"
#include "effects/bass_boost.h"
#include "effects/dynamic_range_compressor.h"
#include "effects/equalizer.h"

namespace corvassa::test {

// Names the first lasting state that is not finite; empty when all are.
inline std::string non_finite_lasting_state(const AudioProcessor& processor) {
    const auto& bass = processor.get<BassBoost>();
    const auto& compressor = processor.get<DynamicRangeCompressor>();
    for (size_t i = 0; i < bass.lowpass_state.size(); ++i)
        if (!std::isfinite(bass.lowpass_state[i])) return "bass lowpass_state " + std::to_string(i);
    if (!std::isfinite(compressor.envelope[0])) return "compressor envelope";
    const auto& bands = processor.get<Equalizer>().band_states;
    for (size_t j = 0; j < bands.size(); ++j)
        for (size_t k = 0; k < bands[j].size(); ++k)
            if (!std::isfinite(bands[j][k]))
                return "equalizer band " + std::to_string(j) + " state " + std::to_string(k);
    return std::string();
}

}  // namespace corvassa::test
