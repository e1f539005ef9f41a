#include "chain.h"

#include <utility>

namespace corvassa {

namespace {

// Runs a few blocks on a chain nobody keeps, once in the process, so that
// whatever the core sets up on its first block (its choice of code path,
// the math functions' first calls) happens in prepare, not in process.
void warm_up_once() {
    static const bool warmed = [] {
        AudioProcessor chain(AudioParams(), "");
        chain.apply(AudioParams());
        float block[3 * 64];
        for (int32_t channels = 1; channels <= 3; ++channels) {
            for (float& x : block) x = 0.25f;
            chain.process_samples(block, block, static_cast<size_t>(channels) * 64, channels,
                                  48000);
        }
        return true;
    }();
    (void)warmed;
}

}  // namespace

Chain::Chain(const std::string& device_text) : processor_(values_, device_text) {}

Chain::Chain(const std::string& device_text, const AudioParams& initial)
    : values_(initial), processor_(values_, device_text) {}

bool Chain::load_config(const std::string& path) {
    // Read into a copy, so that running out of memory halfway leaves the
    // values as they were.
    AudioParams read = values_;
    if (!read_config_file(path, read)) return false;
    std::swap(values_, read);
    processor_.apply(values_);
    return true;
}

void Chain::set_values(const float values[kConfigFieldCount]) {
    for (int f = 0; f < kConfigFieldCount; ++f) config_field(values_, f) = values[f];
    processor_.apply(values_);
}

void Chain::set_values(const AudioParams& values) {
    values_.bass_boost = values.bass_boost;
    values_.treble_boost = values.treble_boost;
    values_.spatial_width = values.spatial_width;
    values_.clarity = values.clarity;
    values_.volume_boost = values.volume_boost;
    values_.dynamic_range = values.dynamic_range;
    // In place: the record keeps its ten bands, and nothing is allocated.
    for (int b = 0; b < kBandCount; ++b) values_.eq_gains[b] = values.eq_gains[b];
    processor_.apply(values_);
}

void Chain::get_values(float values[kConfigFieldCount]) const {
    const float effect_values[kEffectValueCount] = {values_.bass_boost,    values_.treble_boost,
                                                    values_.spatial_width, values_.clarity,
                                                    values_.volume_boost,  values_.dynamic_range};
    for (int f = 0; f < kEffectValueCount; ++f) values[f] = effect_values[f];
    for (int b = 0; b < kBandCount; ++b) values[kEffectValueCount + b] = values_.eq_gains[b];
}

void Chain::prepare_states(int32_t channels) {
    warm_up_once();
    processor_.prepare_channels(channels);
}

void Chain::prepare(int32_t channels, int32_t max_frames) {
    prepare_states(channels);
    processor_.prepare_block(static_cast<size_t>(channels) * static_cast<size_t>(max_frames));
    prepared_ = true;
    prepared_channels_ = channels;
    prepared_frames_ = max_frames;
}

bool Chain::accepts(int32_t frames, int32_t channels) const {
    return !prepared_ || (frames <= prepared_frames_ && channels <= prepared_channels_);
}

bool Chain::process(float* samples, size_t n, int32_t channels, int32_t sample_rate) {
    return processor_.process_samples(samples, samples, n, channels, sample_rate);
}

}  // namespace corvassa
