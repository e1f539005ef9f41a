// The effects' fast paths against the literal per-sample transcriptions, bit
// for bit, on long random streams: random parameters (NaN, infinities, zero
// and negative values among them), both kinds of device, rates that pass
// bands over, 1 to 3 channels and odd ones, random block splits, and samples
// with NaN, infinities, subnormals, huge values and runs of silence.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/audio_processor.h"
#include "core/pipelined_chain.h"
#include "effects/bass_boost.h"
#include "effects/clarity_enhancer.h"
#include "effects/dynamic_range_compressor.h"
#include "effects/equalizer.h"
#include "effects/spatial_effect.h"
#include "effects/treble_boost.h"
#include "effects/volume_boost.h"
#include "reference/reference_effects.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

class Random {
public:
    explicit Random(unsigned seed) : rng_(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    template <typename T>
    T pick(std::initializer_list<T> values) {
        return values.begin()[uniform(0, static_cast<int>(values.size()) - 1)];
    }

    // Mostly ordinary values, sometimes the awkward ones.
    float parameter() {
        switch (uniform(0, 9)) {
            case 0: return pick<float>({0.0f, -0.0f, -1.0f, 1e-30f, 1e30f, kInf, -kInf, NAN});
            case 1: return real(-3.0f, 0.0f);
            default: return real(0.0f, 5.0f);
        }
    }
    float gain() {
        return uniform(0, 7) == 0 ? pick<float>({0.0f, -1.0f, NAN, kInf, 1e-20f, 1e-40f, 1e30f})
                                  : real(0.1f, 5.0f);
    }

    // A block of music-like samples with silence runs and rare bad values.
    std::vector<float> block(size_t n, int style) {
        std::vector<float> s(n);
        float phase = real(0.0f, 6.0f);
        for (size_t i = 0; i < n; ++i) {
            phase += 0.031f;
            float x = 0.4f * std::sin(phase) + 0.2f * std::sin(phase * 7.3f) + real(-0.05f, 0.05f);
            if (style == 1) x = 0.0f;                                           // silence
            if (style == 2) x *= 1e-39f;                                        // subnormal
            if (style == 3) x *= 4.0f;                                          // clipping
            if (uniform(0, 400) == 0) x = pick<float>({NAN, kInf, -kInf, 3e38f, -3e38f, 1e-45f, -0.0f});
            s[i] = x;
        }
        return s;
    }

    std::vector<float> random_gains(int count) {
        std::vector<float> g(count);
        for (float& x : g) x = gain();
        return g;
    }

    // A whole parameter record, the compressor's mostly in its useful range.
    AudioParams params() {
        AudioParams p;
        p.bass_boost = parameter();
        p.treble_boost = parameter();
        p.spatial_width = parameter();
        p.clarity = parameter();
        p.volume_boost = parameter();
        p.dynamic_range = uniform(0, 3) ? real(-20.0f, 15.0f) : parameter();
        p.eq_gains = random_gains(10);
        return p;
    }

    std::mt19937& engine() { return rng_; }

private:
    std::mt19937 rng_;
};

int random_rate(Random& r) {
    return r.pick<int>({44100, 48000, 96000, 22050, 24000, 12000, 8000, 32000, 0, -48000});
}
int random_channels(Random& r) {
    return r.uniform(0, 30) == 0 ? r.pick<int>({0, -1, 5, 1000}) : r.uniform(1, 3);
}
const char* random_device(Random& r) { return r.pick<const char*>({"phone", "MiPad 6"}); }

// Runs one effect and its reference over a random stream of blocks.
template <typename Effect, typename Reference>
void compare_stream(unsigned seed, Effect& effect, Reference reference, int blocks = 60) {
    Random r(seed);
    const int channels = random_channels(r);
    int rate = random_rate(r);
    for (int b = 0; b < blocks; ++b) {
        if (r.uniform(0, 9) == 0) rate = random_rate(r);
        const int ch = r.uniform(0, 9) == 0 ? random_channels(r) : channels;
        const size_t n = r.uniform(0, 5) == 0 ? r.uniform(0, 7) : r.uniform(1, 1100);
        std::vector<float> in = r.block(n, r.uniform(0, 5) == 0 ? r.uniform(1, 3) : 0);
        std::vector<float> expected = in;
        reference(expected, ch, rate);
        AudioBuffer buffer = make_buffer(in, ch, rate);
        effect.process(buffer);
        ASSERT_TRUE(same_bits(buffer.samples, expected))
            << "seed " << seed << " block " << b << " channels " << ch << " rate " << rate;
    }
}

TEST(FastPathPropertyTest, BassBoost) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Random r(seed * 7919);
        BassBoost effect(r.parameter(), random_device(r));
        effect.update_param(r.parameter());
        std::vector<float> state(2, 0.0f);
        compare_stream(seed, effect, [&](std::vector<float>& s, int ch, int) {
            reference::bass_boost(effect.gain, state, s, ch);
        });
        EXPECT_TRUE(same_bits(effect.lowpass_state, state));
    }
}

TEST(FastPathPropertyTest, TrebleAndClarity) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Random r(seed * 104729);
        TrebleBoost treble(1.0f, random_device(r));
        ClarityEnhancer clarity(1.0f, random_device(r));
        treble.update_param(r.parameter());
        clarity.update_param(r.parameter());
        compare_stream(seed, treble, [&](std::vector<float>& s, int ch, int) {
            reference::high_pass_boost(treble.gain, s, ch);
        });
        compare_stream(seed + 1000, clarity, [&](std::vector<float>& s, int ch, int) {
            reference::high_pass_boost(clarity.gain, s, ch);
        });
    }
}

TEST(FastPathPropertyTest, SpatialAndVolume) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Random r(seed * 15485863);
        SpatialEffect spatial(1.0f, random_device(r));
        VolumeBoost volume(1.0f, random_device(r));
        spatial.update_param(r.parameter());
        volume.update_param(r.parameter());
        compare_stream(seed, spatial, [&](std::vector<float>& s, int ch, int) {
            reference::spatial(spatial.width, s, ch);
        });
        compare_stream(seed, volume, [&](std::vector<float>& s, int, int) {
            reference::volume(volume.gain, s);
        });
    }
}

TEST(FastPathPropertyTest, Compressor) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        Random r(seed * 32452843);
        DynamicRangeCompressor effect(random_device(r));
        if (seed % 5) effect.update_param(r.uniform(0, 3) ? r.real(-30.0f, 15.0f) : r.parameter());
        float envelope = 0.0f;
        compare_stream(seed, effect, [&](std::vector<float>& s, int ch, int rate) {
            reference::compressor(effect.threshold, effect.ratio, effect.attack_time,
                                  effect.release_time, envelope, s, ch, rate);
        }, 100);
        EXPECT_EQ(bits(effect.envelope[0]), bits(envelope));
    }
}

// Peaks on both sides of the point where the threshold is crossed, one ulp
// apart, including the band where the fast path stops skipping log10f and
// powf (0.1 % under the threshold level, about 8400 ulps).
TEST(FastPathPropertyTest, CompressorPeaksAroundTheThreshold) {
    for (float value : {2.0f, -3.0f, 9.5f, -27.3f, -90.0f, 10.0f}) {
        for (const char* device : {"phone", "Pad"}) {
            DynamicRangeCompressor effect(device);
            effect.update_param(value);
            const float crossing = static_cast<float>(std::pow(10.0, effect.threshold / 20.0));
            std::vector<float> block;
            uint32_t b = bits(crossing) - 12000;
            for (int k = 0; k < 24000; ++k, ++b) block.push_back(from_bits(b) * (k % 2 ? 1.0f : -1.0f));
            for (int rate : {0, 48000}) {
                float envelope = 0.0f;
                std::vector<float> expected = block;
                reference::compressor(effect.threshold, effect.ratio, effect.attack_time,
                                      effect.release_time, envelope, expected, 1, rate);
                DynamicRangeCompressor fresh = effect;
                EXPECT_TRUE(same_bits(run(fresh, block, 1, rate), expected)) << value << device << rate;
            }
        }
    }
}

TEST(FastPathPropertyTest, Equalizer) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Random r(seed * 49979687);
        Equalizer effect(std::vector<float>(10, 2.0f), reference::band_frequencies(),
                         random_device(r));
        effect.update_gains(r.random_gains(10));
        std::vector<std::vector<float>> states(10);
        compare_stream(seed, effect, [&](std::vector<float>& s, int ch, int rate) {
            reference::equalizer(effect.gains, effect.frequencies, states, s, ch, rate);
        }, 30);
        for (size_t j = 0; j < 10; ++j) {
            for (size_t i = 0; i < effect.band_states[j].size(); ++i) {
                const float expected = i < states[j].size() ? states[j][i] : 0.0f;
                ASSERT_EQ(bits(effect.band_states[j][i]), bits(expected)) << seed << " band " << j;
            }
        }
    }
}

// The library's processor beside the literal chain, for one device, both
// made from current_params.
struct ChainPair {
    explicit ChainPair(const char* device) : processor(current_params, device), chain(current_params, device) {}
    void update_params(const AudioParams& p) {
        processor.apply(p);
        chain.update_params(p);
    }
    // One block through both; true when the outputs hold the same bits.
    bool same_output(std::vector<float> block, int channels, int rate) {
        std::vector<float> out(block.size());
        processor.process_samples(block.data(), out.data(), block.size(), channels, rate);
        chain.process(block, channels, rate);
        return same_bits(out, block);
    }
    AudioProcessor processor;
    reference::Chain chain;
};

// Every whole-chain case runs twice: with the AVX2 build of the pipelined
// pass that x86-64 desktops take where the processor has AVX2, and with the
// four-lane build that every other target runs. Where there is one build,
// both runs take it.
class WholeChainTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { allow_wide_pass(GetParam()); }
    void TearDown() override { allow_wide_pass(true); }
};
INSTANTIATE_TEST_SUITE_P(Builds, WholeChainTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Wide" : "FourLanes";
                         });

TEST_P(WholeChainTest, WithParameterChanges) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        Random r(seed * 86028121);
        current_params = AudioParams();
        const char* device = random_device(r);
        AudioProcessor processor(current_params, device);
        reference::Chain chain(current_params, device);
        const int channels = r.uniform(1, 2);
        const int rate = r.pick<int>({44100, 48000, 96000, 22050});
        for (int b = 0; b < 50; ++b) {
            if (b == 0 || r.uniform(0, 9) == 0) {
                const AudioParams p = r.params();
                processor.apply(p);
                chain.update_params(p);
            }
            const size_t n = static_cast<size_t>(r.uniform(1, 600)) * channels;
            std::vector<float> expected = r.block(n, r.uniform(0, 4) == 0 ? r.uniform(1, 3) : 0);
            std::vector<float> out(n);
            processor.process_samples(expected.data(), out.data(), n, channels, rate);
            chain.process(expected, channels, rate);
            ASSERT_TRUE(same_bits(out, expected)) << "seed " << seed << " block " << b;
        }
    }
    current_params = AudioParams();
}

// The processor runs mono and stereo blocks of whole frames at a positive
// rate in one pipelined pass (in chunks of 64 frames, the equalizer's
// wavefront compiled for each count of bands taking part) and every other
// block effect by effect. Streams that switch between the two: block lengths
// around the chunk and wavefront edges, partial frames, other channel counts,
// rates of 0 and below, no band or only some bands taking part, and samples
// that drive the bass boost's state to NaN or infinity.
TEST_P(WholeChainTest, OnEveryBlockShape) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Random r(seed * 2654435761u);
        current_params = AudioParams();
        const char* device = random_device(r);
        AudioProcessor processor(current_params, device);
        reference::Chain chain(current_params, device);
        int channels = r.uniform(1, 2);
        int rate = r.pick<int>({44100, 48000, 96000, 22050, 8000});
        for (int b = 0; b < 60; ++b) {
            if (b == 0 || r.uniform(0, 7) == 0) {
                AudioParams p = r.params();
                if (r.uniform(0, 5) == 0) p.eq_gains.assign(10, 0.0f);  // no band takes part
                processor.apply(p);
                chain.update_params(p);
            }
            if (r.uniform(0, 5) == 0)
                channels = r.uniform(0, 12) == 0 ? random_channels(r) : r.uniform(1, 2);
            if (r.uniform(0, 9) == 0) rate = random_rate(r);
            const int frames = r.pick<int>({1, 2, 8, 9, 10, 63, 64, 65, 127, 128, 129, 480,
                                            r.uniform(1, 1100), r.uniform(1, 1100)});
            size_t n = static_cast<size_t>(frames) * static_cast<size_t>(std::max(channels, 1));
            if (r.uniform(0, 7) == 0) n += 1;  // a partial last frame
            std::vector<float> expected = r.block(n, r.uniform(0, 4) == 0 ? r.uniform(1, 3) : 0);
            if (r.uniform(0, 9) == 0) expected[r.uniform(0, static_cast<int>(n) - 1)] = kInf;
            std::vector<float> out(n);
            processor.process_samples(expected.data(), out.data(), n, channels, rate);
            chain.process(expected, channels, rate);
            ASSERT_TRUE(same_bits(out, expected))
                << "seed " << seed << " block " << b << " channels " << channels << " rate " << rate
                << " samples " << n;
        }
    }
    current_params = AudioParams();
}

// Long runs of one repeated frame after loud input, where the pipelined pass
// repeats a frame's output once the front's states stop changing: silence
// (+0 and -0), DC, a subnormal, NaN and infinity, stereo frames with unequal
// channels, cut into random blocks and chunks, with parameter changes.
TEST_P(WholeChainTest, OnRepeatedFrames) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        Random r(seed * 40503u);
        current_params = AudioParams();
        ChainPair pair(random_device(r));
        const int channels = r.uniform(1, 2);
        const int rate = r.pick<int>({44100, 48000, 96000});
        pair.update_params(r.uniform(0, 2) == 0 ? r.params() : AudioParams());
        for (int run = 0; run < 6; ++run) {
            const size_t loud = static_cast<size_t>(r.uniform(1, 900)) * channels;
            std::vector<float> stream = r.block(loud, 0);
            const float left = r.pick<float>({0.0f, -0.0f, 0.25f, -1e-40f, NAN, kInf});
            const float right = r.uniform(0, 2) == 0 ? r.pick<float>({0.0f, 0.5f, -0.0f}) : left;
            const size_t repeats = static_cast<size_t>(r.uniform(600, 3000));
            for (size_t f = 0; f < repeats; ++f) {
                stream.push_back(left);
                if (channels == 2) stream.push_back(right);
            }
            if (r.uniform(0, 5) == 0) pair.update_params(r.params());
            for (size_t at = 0; at < stream.size();) {
                const size_t frames = r.pick<size_t>(
                    {1, 63, 64, 65, 480, static_cast<size_t>(r.uniform(1, 1100))});
                const size_t n = std::min(frames * channels, stream.size() - at);
                const std::vector<float> block(stream.begin() + at, stream.begin() + at + n);
                ASSERT_TRUE(pair.same_output(block, channels, rate))
                    << "seed " << seed << " run " << run << " at " << at << " channels "
                    << channels;
                at += n;
            }
        }
    }
    current_params = AudioParams();
}

}  // namespace
}  // namespace corvassa::test
