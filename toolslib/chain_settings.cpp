/*
 * Builds a chain for the given values and reads back the numbers its effects then hold. The chain
 * is local to the call, so nothing is shared between calls. Plain settings are copied from the
 * effects first, then the parts that depend on the sample rate are worked out by the effects' own
 * functions.
 */
#include "chain_settings.h"

#include "capi/chain.h"
#include "core/audio_processor.h"
#include "effects/bass_boost.h"
#include "effects/clarity_enhancer.h"
#include "effects/dynamic_range_compressor.h"
#include "effects/spatial_effect.h"
#include "effects/treble_boost.h"
#include "effects/volume_boost.h"

namespace corvassa::tools {

namespace {

// Serves the treble boost and the clarity enhancer alike: the coefficient is one constant of
// HighPassBoost, and only the gain differs from effect to effect.
WeightedFilter high_pass(const HighPassBoost& effect) {
    return {effect.gain, HighPassBoost::kCoefficient};
}

}  // namespace

ChainSettings chain_settings(const AudioParams& values, const std::string& device, bool mapped,
                             int32_t sample_rate) {
    // Built as every host builds a chain: the raw values, mapped once set.
    Chain chain(device, values);
    if (mapped) chain.set_values(values);
    const AudioProcessor& processor = chain.processor();
    // Zeroed at the start because the loop below never writes the coefficients of a bypassed band.
    ChainSettings s = {};
    s.tablet = is_pad_device(device);
    const auto& bass = processor.get<BassBoost>();
    s.bass = {bass.gain, BassBoost::kCoefficient};
    s.treble = high_pass(processor.get<TrebleBoost>());
    s.width = processor.get<SpatialEffect>().width;
    s.clarity = high_pass(processor.get<ClarityEnhancer>());
    s.volume_gain = processor.get<VolumeBoost>().gain;
    const auto& compressor = processor.get<DynamicRangeCompressor>();
    s.threshold = compressor.threshold;
    s.ratio = compressor.ratio;
    s.attack_time = compressor.attack_time;
    s.release_time = compressor.release_time;
    const DynamicRangeCompressor::BlockState block = compressor.begin_block(sample_rate);
    s.attack_coefficient = block.attack_coef;
    s.release_coefficient = block.release_coef;
    const Equalizer& equalizer = processor.get<Equalizer>();
    const float rate = static_cast<float>(sample_rate);
    for (size_t j = 0; j < static_cast<size_t>(kBandCount); ++j) {
        BandSettings& band = s.bands[j];
        // at() throws if the equalizer holds fewer than kBandCount entries, instead of reading
        // past its end.
        band.frequency = equalizer.frequencies.at(j);
        band.gain = equalizer.gains.at(j);
        // The rate is tested first, so the equalizer is never asked about a rate of 0 or below.
        band.bypassed = sample_rate <= 0 || equalizer.band_is_bypassed(j, rate);
        if (!band.bypassed) band.coefficients = Equalizer::coefficients(band.frequency, band.gain, rate);
    }
    return s;
}

}  // namespace corvassa::tools
