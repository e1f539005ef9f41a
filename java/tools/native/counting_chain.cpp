/*
 * Counts the samples that the volume boost's gain takes past full scale and, on request, runs the
 * full chain too. Both chains get the same values: front_ runs the effects ahead of the boost on a
 * copy, then whole_ overwrites the caller's buffer, so the copy has to be taken first.
 */
#include "counting_chain.h"

#include <algorithm>
#include <vector>

#include "effects/volume_boost.h"

namespace corvassa::tools {

namespace {

// The volume boost's position in the chain; the effects before it feed it.
constexpr size_t kVolumeStage = 4;

int64_t count_clipped(const float* s, size_t n, float gain) {
    int64_t clipped = 0;
    for (size_t i = 0; i < n; ++i) {
        const float p = gain * s[i];
        // NaN differs from itself, so p != p counts it as well. With gain 2, the samples 0.4, 0.5
        // and -0.6 give 0.8, 1.0 and -1.2: one clipped, as exactly 1.0 passes.
        clipped += (p > 1.0f) | (p < -1.0f) | (p != p);
    }
    return clipped;
}

}  // namespace

CountingChain::CountingChain(const AudioParams& values, const std::string& device, bool mapped)
    : whole_(mapped ? AudioParams() : values, device), front_(mapped ? AudioParams() : values, device) {
    if (mapped) {
        whole_.apply(values);
        front_.apply(values);
    }
}

int64_t CountingChain::run(float* samples, size_t n, int32_t channels, int32_t sample_rate, bool process) {
    block_.samples.assign(samples, samples + n);
    block_.channels = channels;
    block_.sample_rate = sample_rate;
    for (size_t e = 0; e < kVolumeStage; ++e) front_.effects[e]->process(block_);
    const float gain = dynamic_cast<const VolumeBoost&>(*front_.effects[kVolumeStage]).gain;
    const int64_t clipped = count_clipped(block_.samples.data(), n, gain);
    // Swapping with an empty vector frees the storage; clear() would keep the capacity of one huge
    // block.
    if (n > AudioProcessor::kKeptBlockSamples) std::vector<float>().swap(block_.samples);
    if (process) whole_.process_samples(samples, samples, n, channels, sample_rate);
    return clipped;
}

}  // namespace corvassa::tools
