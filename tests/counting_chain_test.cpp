// The tools' counting chain (toolslib/counting_chain.h): its output
// is the processor's own, and its count equals the samples the volume boost
// changes when the chain runs effect by effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/audio_processor.h"
#include "core/config_loader.h"
#include "effects/volume_boost.h"
#include "toolslib/counting_chain.h"
#include "test_support.h"

namespace corvassa {
namespace {

using test::bits;
using test::same_bits;

// One row of the table in the first test. The `mapped` flag decides how the values reach the plain
// processors: through apply() when true, through the constructor when false.
struct Case {
    const char* name;
    int32_t channels;
    size_t block_frames;
    bool mapped;
    std::vector<float> values;  // the sixteen, or empty for 2.0 each
};

// Position in the list is the field index config_field() takes, so the order matters. Fields past
// the end of a shorter list keep their defaults.
AudioParams params_of(const std::vector<float>& values) {
    AudioParams params;
    for (size_t f = 0; f < values.size(); ++f) config_field(params, static_cast<int>(f)) = values[f];
    return params;
}

// Two seconds of a loud chord, each channel its own phase, with a NaN, an
// infinity of each sign and a quiet stretch in it.
std::vector<float> signal(int32_t channels, int32_t rate) {
    // The fixed positions below reach frame 60000, so the rate must be above 30000 for two seconds
    // to hold them.
    const size_t frames = static_cast<size_t>(rate) * 2;
    std::vector<float> s(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < channels; ++c) {
            const double t = static_cast<double>(f) / rate;
            // Quiet from one second to one and a half: at 48000 Hz, frames 48001 to 71999 of
            // 96000. The negative infinity at frame 60000 lands inside it.
            const double level = f > frames / 2 && f < frames * 3 / 4 ? 0.01 : 0.7;
            s[f * channels + c] = static_cast<float>(
                level * (std::sin(2 * M_PI * 110 * t + c) + 0.5 * std::sin(2 * M_PI * 3000 * t + 2 * c)));
        }
    }
    s[1000 * channels] = std::numeric_limits<float>::quiet_NaN();
    // The last channel of its frame, while the other two bad values go to the first. In mono they
    // all share the one channel.
    s[30000 * channels + channels - 1] = std::numeric_limits<float>::infinity();
    s[60000 * channels] = -std::numeric_limits<float>::infinity();
    return s;
}

// The samples the volume boost changes, from the chain run effect by effect:
// those whose bits it does not leave as gain x sample.
int64_t count_by_effects(AudioProcessor& processor, std::vector<float>& samples, int32_t channels,
                         int32_t rate, size_t block_samples) {
    // Read once, so parameters must be applied before the call and stay put during it.
    const float gain = processor.get<VolumeBoost>().gain;
    int64_t changed = 0;
    // The final block may be short: 96000 mono samples in blocks of 97 leave 67. The effects live
    // on in the processor, so their state carries from block to block.
    for (size_t start = 0; start < samples.size(); start += block_samples) {
        const size_t n = std::min(block_samples, samples.size() - start);
        AudioBuffer block;
        block.samples.assign(samples.begin() + start, samples.begin() + start + n);
        block.channels = channels;
        block.sample_rate = rate;
        for (const auto& effect : processor.effects()) {
            const bool volume = dynamic_cast<const VolumeBoost*>(effect.get()) != nullptr;
            // process() overwrites the block, so the input of the volume boost has to be copied
            // first; other effects need no copy.
            const std::vector<float> before = volume ? block.samples : std::vector<float>();
            effect->process(block);
            if (!volume) continue;
            // Compared as bits because a NaN is unequal to itself as a float and would count as
            // changed even when left alone.
            for (size_t i = 0; i < n; ++i) changed += bits(block.samples[i]) != bits(gain * before[i]);
        }
        // Written back so that the caller can check this path's output too.
        std::copy(block.samples.begin(), block.samples.end(), samples.begin() + start);
    }
    return changed;
}

TEST(CountingChain, OutputIsTheProcessorsAndCountIsTheVolumeBoostsChanges) {
    const std::vector<float> flat_wide = {0, 0, 1, 0, 0.6666667f, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<float> warm = {0.5f, 0, 0.25f, 0, 0.24f, 2, 0.55f, 0.55f, 0.5f, 0.5f,
                                     0.5f, 0.5f, 0.5f, 0.5f, 0.45f, 0.4f};
    const std::vector<Case> cases = {
        {"mono, raw defaults", 1, 480, false, {}},
        {"stereo, raw defaults", 2, 480, false, {}},
        {"three channels, raw defaults", 3, 480, false, {}},
        {"mono, mapped defaults, odd blocks", 1, 97, true, {}},
        {"stereo, wide and flat", 2, 480, true, flat_wide},
        {"stereo, wide and flat, odd blocks", 2, 333, true, flat_wide},
        {"three channels, mapped defaults", 3, 256, true, {}},
        {"stereo, warm", 2, 480, true, warm},
    };
    const int32_t rate = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioParams values = c.values.empty() ? AudioParams() : params_of(c.values);
        tools::CountingChain chain(values, "", c.mapped);
        // Two processors, since effects keep state between blocks and the second pass must start
        // as fresh as the first.
        AudioProcessor whole(c.mapped ? AudioParams() : values, "");
        AudioProcessor by_effects(c.mapped ? AudioParams() : values, "");
        if (c.mapped) {
            whole.apply(values);
            by_effects.apply(values);
        }
        const std::vector<float> input = signal(c.channels, rate);
        std::vector<float> counted = input;
        std::vector<float> expected = input;
        std::vector<float> stepwise = input;
        // A multiple of the channel count, so each block holds whole frames: 333 stereo frames
        // make 666 samples.
        const size_t block_samples = c.block_frames * static_cast<size_t>(c.channels);
        int64_t clipped = 0;
        for (size_t start = 0; start < input.size(); start += block_samples) {
            const size_t n = std::min(block_samples, input.size() - start);
            clipped += chain.run(counted.data() + start, n, c.channels, rate, true);
            whole.process_samples(expected.data() + start, expected.data() + start, n, c.channels, rate);
        }
        const int64_t changed = count_by_effects(by_effects, stepwise, c.channels, rate, block_samples);
        EXPECT_TRUE(same_bits(counted, expected));
        // Ties the effect-by-effect run to the real output; without it, its count could describe a
        // different chain.
        EXPECT_TRUE(same_bits(stepwise, expected));
        EXPECT_EQ(clipped, changed);
        // Together with the upper bound, this keeps the equality from passing on a signal where
        // nothing, or everything, is changed.
        EXPECT_GT(clipped, 0);
        EXPECT_LT(clipped, static_cast<int64_t>(input.size()));
    }
}

TEST(CountingChain, CountsWithoutProcessingAndLeavesTheBlock) {
    const std::vector<float> input = signal(2, 44100);
    tools::CountingChain counting(AudioParams(), "", false);
    tools::CountingChain processing(AudioParams(), "", false);
    std::vector<float> left = input;
    std::vector<float> processed = input;
    int64_t a = 0, b = 0;
    for (size_t start = 0; start < input.size(); start += 960) {
        const size_t n = std::min<size_t>(960, input.size() - start);
        // With false the block stays as it was, yet the count must match, so state has to advance
        // as if the block were processed. The last block has 720 samples, as 176400 is not a
        // multiple of 960.
        a += counting.run(left.data() + start, n, 2, 44100, false);
        b += processing.run(processed.data() + start, n, 2, 44100, true);
    }
    // The input holds a NaN, so comparing the vectors with == would fail even when untouched.
    EXPECT_TRUE(same_bits(left, input));
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace corvassa
