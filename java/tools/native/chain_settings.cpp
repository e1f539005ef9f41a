/*
 * Builds a chain from the given values, runs no audio through it, and reads back what its effects
 * hold, so the numbers come from the chain's own classes. Six effects are read by position and
 * type, then the compressor's block coefficients and each equalizer band at the given rate. The
 * chain is local to the call, so everything returned is copied out of it.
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

template <typename Effect>
const Effect& effect_at(const AudioProcessor& processor, size_t position) {
    // Both steps check: at() throws for a position that does not exist and the reference cast
    // throws std::bad_cast for another type, so a reordered chain fails here instead of yielding
    // another effect's numbers.
    return dynamic_cast<const Effect&>(*processor.effects.at(position));
}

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
    ChainSettings s = {};
    s.tablet = is_pad_device(device);
    const auto& bass = effect_at<BassBoost>(processor, 0);
    s.bass = {bass.gain, BassBoost::kCoefficient};
    s.treble = high_pass(effect_at<TrebleBoost>(processor, 1));
    s.width = effect_at<SpatialEffect>(processor, 2).width;
    s.clarity = high_pass(effect_at<ClarityEnhancer>(processor, 3));
    s.volume_gain = effect_at<VolumeBoost>(processor, 4).gain;
    const auto& compressor = effect_at<DynamicRangeCompressor>(processor, 5);
    s.threshold = compressor.threshold;
    s.ratio = compressor.ratio;
    s.attack_time = compressor.attack_time;
    s.release_time = compressor.release_time;
    const DynamicRangeCompressor::BlockState block = compressor.begin_block(sample_rate);
    s.attack_coefficient = block.attack_coef;
    s.release_coefficient = block.release_coef;
    const Equalizer& equalizer = *processor.equalizer;
    const float rate = static_cast<float>(sample_rate);
    for (size_t j = 0; j < static_cast<size_t>(kBandCount); ++j) {
        BandSettings& band = s.bands[j];
        band.frequency = equalizer.frequencies.at(j);
        band.gain = equalizer.gains.at(j);
        // The rate is tested first, so band_is_bypassed is not asked about a rate of zero or less.
        // A bypassed band still reports frequency and gain; its coefficients stay as s = {} left
        // them.
        band.bypassed = sample_rate <= 0 || equalizer.band_is_bypassed(j, rate);
        if (!band.bypassed) band.coefficients = Equalizer::coefficients(band.frequency, band.gain, rate);
    }
    return s;
}

}  // namespace corvassa::tools
