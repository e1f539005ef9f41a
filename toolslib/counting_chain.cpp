/*
 * Counts the samples of a block that the volume boost would clip and, on request, processes the
 * block as well. Two chains are built alike: one supplies the effects that prepare a private copy
 * for counting, the other processes the caller's samples in place. The copy is taken first, so the
 * count rests on the input.
 */
#include "counting_chain.h"

#include <algorithm>
#include <new>
#include <vector>

#include "effects/bass_boost.h"
#include "effects/clarity_enhancer.h"
#include "effects/spatial_effect.h"
#include "effects/treble_boost.h"
#include "effects/volume_boost.h"

namespace corvassa::tools {

namespace {

// Exactly 1.0 or -1.0 is not counted: with gain 2, a sample of 0.5 gives 1.0 and passes, 0.6 gives
// 1.2 and counts. A NaN fails both range tests, hence p != p.
int64_t count_clipped(const float* s, size_t n, float gain) {
    int64_t clipped = 0;
    for (size_t i = 0; i < n; ++i) {
        const float p = gain * s[i];
        clipped += (p > 1.0f) | (p < -1.0f) | (p != p);
    }
    return clipped;
}

}  // namespace

CountingChain::CountingChain(const AudioParams& values, const std::string& device, bool mapped)
    : whole_(device, mapped ? AudioParams() : values), front_(device, mapped ? AudioParams() : values) {
    if (mapped) {
        whole_.set_values(values);
        front_.set_values(values);
    }
}

int64_t CountingChain::run(float* samples, size_t n, int32_t channels, int32_t sample_rate, bool process) {
    block_.samples.assign(samples, samples + n);
    block_.channels = channels;
    block_.sample_rate = sample_rate;
    // The effects before the volume boost, in chain order: they feed it.
    AudioProcessor& front = front_.processor();
    front.get<BassBoost>().process(block_);
    front.get<TrebleBoost>().process(block_);
    front.get<SpatialEffect>().process(block_);
    front.get<ClarityEnhancer>().process(block_);
    const float gain = front.get<VolumeBoost>().gain;
    const int64_t clipped = count_clipped(block_.samples.data(), n, gain);
    // Swapping with an empty vector gives the memory back, which clear() would not; one huge block
    // thus does not stay allocated.
    if (n > AudioProcessor::kKeptBlockSamples) std::vector<float>().swap(block_.samples);
    if (process && !whole_.process(samples, n, channels, sample_rate)) throw std::bad_alloc();
    return clipped;
}

}  // namespace corvassa::tools
