#include "audio_processor.h"

#include <android/log.h>

#include <algorithm>

#include "config_loader.h"  // kLogTag
#include "../effects/bass_boost.h"
#include "../effects/clarity_enhancer.h"
#include "../effects/dynamic_range_compressor.h"
#include "../effects/equalizer.h"
#include "../effects/spatial_effect.h"
#include "../effects/treble_boost.h"
#include "../effects/volume_boost.h"

namespace corvassa {

const char* const kBlockUnprocessedMessage = "block of %zu samples left unprocessed: out of memory";

namespace {

// The band rows' centre frequencies, lowest first.
const std::vector<float>& band_frequencies() {
    static const std::vector<float> frequencies = [] {
        std::vector<float> hz;
        for (const ValueRow& row : kValueTable)
            if (row.is_band()) hz.push_back(row.band_hz);
        return hz;
    }();
    return frequencies;
}

}  // namespace

AudioProcessor::AudioProcessor(const AudioParams& p, const std::string& device_model)
    : device_model(device_model) {
    effects_.reserve(7);
    typed_.bass = append(std::make_unique<BassBoost>(p.bass_boost, this->device_model));
    typed_.treble = append(std::make_unique<TrebleBoost>(p.treble_boost, this->device_model));
    typed_.spatial = append(std::make_unique<SpatialEffect>(p.spatial_width, this->device_model));
    typed_.clarity = append(std::make_unique<ClarityEnhancer>(p.clarity, this->device_model));
    typed_.volume = append(std::make_unique<VolumeBoost>(p.volume_boost, this->device_model));
    typed_.compressor = append(std::make_unique<DynamicRangeCompressor>(this->device_model));
    typed_.equalizer =
        append(std::make_unique<Equalizer>(p.eq_gains, band_frequencies(), this->device_model));
}

template <typename Effect>
Effect* AudioProcessor::append(std::unique_ptr<Effect> effect) {
    Effect* typed = effect.get();
    effects_.push_back(std::move(effect));
    return typed;
}

AudioProcessor::~AudioProcessor() {
    // In chain order, which the vector's own destruction does not promise.
    for (auto& effect : effects_) effect.reset();
}

void AudioProcessor::apply(const AudioParams& params) {
    static_assert(kEffectValueCount == 6, "apply hands every effect value of the table to its effect");
    get<BassBoost>().update_param(params.bass_boost);
    get<TrebleBoost>().update_param(params.treble_boost);
    get<SpatialEffect>().update_param(params.spatial_width);
    get<ClarityEnhancer>().update_param(params.clarity);
    get<VolumeBoost>().update_param(params.volume_boost);
    get<DynamicRangeCompressor>().update_param(params.dynamic_range);
    get<Equalizer>().update_gains(params.eq_gains);
}

void AudioProcessor::process(AudioBuffer& buffer) {
    if (process_pipelined(typed_, buffer)) return;
    for (auto& effect : effects_) effect->process(buffer);
}

void AudioProcessor::prepare_channels(int32_t channels) {
    // Above kMaxChannels no effect keeps per-channel state.
    if (channels < 1) return;
    channels = std::min(channels, kMaxChannels);
    get<Equalizer>().ensure_channel_states(static_cast<size_t>(channels));
    get<TrebleBoost>().reserve_channels(channels);
    get<ClarityEnhancer>().reserve_channels(channels);
}

void AudioProcessor::prepare_block(size_t samples) {
    block_.samples.reserve(samples);
    kept_block_samples_ = std::max(kept_block_samples_, samples);
}

// Only samples beyond the previous size are zeroed by resize; the others keep the last block's
// values until the caller fills them.
AudioBuffer& AudioProcessor::block_for(size_t n, int32_t channels, int32_t sample_rate) {
    block_.samples.resize(n);  // keeps its capacity from block to block
    block_.channels = channels;
    block_.sample_rate = sample_rate;
    return block_;
}

// Swapping with an empty vector frees the memory, whereas clear() would keep the capacity.
void AudioProcessor::release_block() { std::vector<float>().swap(block_.samples); }

void AudioProcessor::log_unprocessed_block(size_t n) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, kBlockUnprocessedMessage, n);
}

bool AudioProcessor::process_samples(const float* in, float* out, size_t n, int32_t channels,
                                     int32_t sample_rate) {
    return process_host_block(
        n, channels, sample_rate,
        [&](float* block) {
            std::copy(in, in + n, block);
            return true;
        },
        [&](const float* block) { std::copy(block, block + n, out); });
}

}  // namespace corvassa
