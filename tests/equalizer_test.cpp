/*
 * Checks the equalizer bit for bit, mostly by sending the same samples down two routes that must
 * agree: the effect beside a per-sample reference, stereo beside two mono runs, one block beside
 * its split halves, unusable gains beside gains of 1. The filter memory in band_states carries
 * over from block to block, so each comparison starts from newly built equalizers and feeds both
 * sides in the same order. Other cases read or overwrite band_states directly to pin down when a
 * block or a gain change keeps it and when it is zeroed.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "effects/equalizer.h"
#include "reference/reference_effects.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

// Position ties everything together: gains[j] and band_states[j] belong to kFrequencies[j], so
// index 5 is 1000 Hz and index 9 is 16 kHz. Each gain list needs ten entries in this order.
const std::vector<float> kFrequencies = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The constructor takes gains as given, unlike update_gains, which maps them by device. Tests that
// need exact filter gains therefore set them here.
Equalizer make(std::vector<float> gains, const char* device = "phone") {
    return Equalizer(gains, kFrequencies, device);
}

// A fixed seed repeats the same samples within a build. The values may differ between standard
// libraries, so the tests hold no literal outputs for them.
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& s : v) s = dist(rng);
    return v;
}

TEST(EqualizerTest, MonoMatchesTheLiteralPerSampleForm) {
    const std::vector<float> gains = {4.0f, 0.5f, 3.0f, 1.0f, 2.5f, 0.7f, 4.4f, 1.3f, 0.2f, 4.8f};
    for (int rate : {22050, 44100, 48000, 96000}) {
        Equalizer effect = make(gains);
        // Starts with no states for any band and lives across the three blocks, so the second and
        // third blocks also check what is carried over.
        std::vector<std::vector<float>> states(kFrequencies.size());
        for (int block = 0; block < 3; ++block) {
            const std::vector<float> in = noise(500, rate + block);
            std::vector<float> expected = in;
            reference::equalizer(gains, kFrequencies, states, expected, 1, rate);
            EXPECT_TRUE(same_bits(run(effect, in, 1, rate), expected))
                << rate << " block " << block;
        }
    }
}

TEST(EqualizerTest, SingleBandImpulseResponse) {
    std::vector<float> gains(10, 1.0f);
    gains[5] = 2.0f;  // 1000 Hz
    Equalizer effect = make(gains);
    std::vector<float> impulse(48000, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = run(effect, impulse, 1, 48000);
    // With zero states and the other nine bands at gain 1, the first output for an input of 1 is
    // just this band's b0.
    EXPECT_EQ(bits(out[0]), bits(Equalizer::coefficients(1000.0f, 2.0f, 48000.0f).b0));
    EXPECT_GT(out[0], 1.1f);
    // Steady-state amplitude at the centre: A squared, 12 dB.
    double re = 0, im = 0;
    // Correlates the impulse response with a 1000 Hz cosine and sine, which gives the filter's
    // response at that frequency. One second at 48 kHz holds exactly 1000 cycles, and a gain of 2
    // should give 2 * 2 = 4.
    for (size_t t = 0; t < out.size(); ++t) {
        re += out[t] * std::cos(2 * M_PI * 1000.0 * t / 48000.0);
        im -= out[t] * std::sin(2 * M_PI * 1000.0 * t / 48000.0);
    }
    EXPECT_NEAR(std::hypot(re, im), 4.0, 0.01);
}

TEST(EqualizerTest, UnityGainsPassInputUnchanged) {
    Equalizer effect = make(std::vector<float>(10, 1.0f));
    const std::vector<float> out = run(effect, {0.5f, -0.0f, -0.25f, 1e-30f, 0.75f}, 1);
    EXPECT_TRUE(same_bits(out, {0.5f, 0.0f, -0.25f, 1e-30f, 0.75f}));  // -0 comes out +0
    // Comparing bits demands +0 here; a plain == would also accept -0.
    for (const auto& states : effect.band_states)
        for (float z : states) EXPECT_EQ(bits(z), 0u);
}

TEST(EqualizerTest, StereoChannelsHaveTheirOwnStates) {
    const std::vector<float> gains = {4.0f, 2.0f, 3.0f, 1.0f, 2.5f, 0.7f, 4.4f, 1.3f, 0.5f, 4.8f};
    const std::vector<float> left = noise(300, 1), right = noise(300, 2);
    std::vector<float> stereo;
    for (size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    Equalizer st = make(gains), l = make(gains), r = make(gains);
    const std::vector<float> out = run(st, stereo, 2);
    const std::vector<float> out_l = run(l, left, 1), out_r = run(r, right, 1);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(bits(out[2 * i]), bits(out_l[i])) << i;
        ASSERT_EQ(bits(out[2 * i + 1]), bits(out_r[i])) << i;
    }
    // A mono block afterwards continues channel 0's states.
    const std::vector<float> more = noise(50, 3);
    // The mono equalizer l has seen only the left samples, so equal output shows that st kept
    // channel 0's history apart from channel 1's.
    EXPECT_TRUE(same_bits(run(st, more, 1), run(l, more, 1)));
}

TEST(EqualizerTest, BlockSplitsAndOddLengthsFollowEachChannel) {
    const std::vector<float> gains(10, 3.0f);
    const std::vector<float> in = noise(301, 4);  // three channels, a partial last frame
    Equalizer whole = make(gains), split = make(gains);
    const std::vector<float> expected = run(whole, in, 3);
    // 150 samples are 50 whole frames of three, so the second block starts on channel 0 again. It
    // holds 151 samples: 50 frames and one sample over.
    std::vector<float> out = run(split, {in.begin(), in.begin() + 150}, 3);
    const std::vector<float> rest = run(split, {in.begin() + 150, in.end()}, 3);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_TRUE(same_bits(out, expected));
    // The last sample belongs to channel 0.
    std::vector<float> ch0;
    for (size_t i = 0; i < in.size(); i += 3) ch0.push_back(in[i]);
    Equalizer mono = make(gains);
    EXPECT_EQ(bits(run(mono, ch0, 1).back()), bits(expected.back()));
}

TEST(EqualizerTest, UpdateGainsMapsAndKeepsStates) {
    Equalizer phone = make(std::vector<float>(10, 2.0f));
    run(phone, noise(64, 5), 1);
    const auto states = phone.band_states;
    phone.update_gains(std::vector<float>(10, 2.0f));
    // On a phone an input of 2 becomes a filter gain of 4; on the pad below it becomes 4.8 for the
    // five lower bands and 4.4 for the five upper ones.
    EXPECT_EQ(phone.gains, std::vector<float>(10, 4.0f));
    EXPECT_EQ(phone.band_states, states);

    Equalizer pad = make(std::vector<float>(10, 2.0f), "MyPad");
    pad.update_gains(std::vector<float>(10, 2.0f));
    for (size_t j = 0; j < 10; ++j) EXPECT_EQ(bits(pad.gains[j]), bits(j < 5 ? 4.8f : 4.4f)) << j;
}

TEST(EqualizerTest, BandsThatCannotWorkArePassedOver) {
    // At 24 kHz and 22.05 kHz the 16 kHz band would be unstable; at 12 kHz
    // the 8 kHz band as well. Gains of 0, below 0, NaN and infinity make
    // non-finite coefficients, and so do subnormal gains (alpha / gain
    // overflows). Each such band must act as gain 1.
    struct Case {
        // Also seeds the noise. At 24000 half the rate is 12 kHz, below the 16 kHz band; at 12000
        // it is 6 kHz, below the 8 kHz band too.
        int rate;
        std::vector<size_t> bad_bands;
        float bad_gain;
    } cases[] = {{24000, {9}, 4.0f},     {22050, {9}, 4.0f},      {12000, {8, 9}, 4.0f},
                 {48000, {3}, 0.0f},     {48000, {0, 7}, -2.0f},  {48000, {5}, kNaN},
                 {48000, {2}, kInf},     {48000, {4}, -kInf},     {48000, {6}, 1e-40f},
                 {96000, {1}, 1e-45f}};
    for (const Case& c : cases) {
        // No base gain is 1, so passing over a band that should work would change the output.
        std::vector<float> gains = {4.0f, 2.0f, 3.0f, 1.5f, 2.5f, 0.7f, 4.4f, 1.3f, 0.5f, 4.8f};
        std::vector<float> unity = gains;
        for (size_t j : c.bad_bands) {
            gains[j] = c.bad_gain;
            unity[j] = 1.0f;
        }
        Equalizer effect = make(gains), reference = make(unity);
        const std::vector<float> in = noise(2000, c.rate);
        const std::vector<float> out = run(effect, in, 2, c.rate);
        EXPECT_TRUE(same_bits(out, run(reference, in, 2, c.rate))) << c.rate;
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
        for (size_t j : c.bad_bands)
            for (float z : effect.band_states[j]) EXPECT_EQ(z, 0.0f) << "band " << j;
    }
}

TEST(EqualizerTest, BlocksThatChangeNothing) {
    const std::vector<float> block = noise(8, 6);
    struct Case {
        std::vector<float> samples;
        int channels, rate;
    } cases[] = {{{}, 2, 48000}, {block, 0, 48000}, {block, -2, 48000}, {block, 2, 0}, {block, 1, -44100}};
    for (const Case& c : cases) {
        // A gain of 4 in every band would visibly alter the samples if the block were filtered at
        // all.
        Equalizer effect = make(std::vector<float>(10, 4.0f));
        EXPECT_TRUE(same_bits(run(effect, c.samples, c.channels, c.rate), c.samples));
        for (const auto& states : effect.band_states)
            for (float z : states) EXPECT_EQ(z, 0.0f);
    }
}

TEST(EqualizerTest, NonFiniteStatesRestartAfterTheBlock) {
    Equalizer effect = make(std::vector<float>(10, 4.0f)), fresh = make(std::vector<float>(10, 4.0f));
    const std::vector<float> out = run(effect, {0.5f, kInf, 0.25f, kNaN}, 1);
    EXPECT_TRUE(std::isnan(out[3]));
    for (const auto& states : effect.band_states)
        for (float z : states) EXPECT_EQ(z, 0.0f);
    // The finite 0.5 before the infinity must leave no trace either: the next block has to match
    // an equalizer that has processed nothing.
    const std::vector<float> next = noise(100, 7);
    EXPECT_TRUE(same_bits(run(effect, next, 1), run(fresh, next, 1)));
}

TEST(EqualizerTest, GainChangeRestartsRunawayStatesOnly) {
    // Huge gains leave finite states far above full scale; a block keeps
    // them, since the settings that made them still hold.
    std::vector<float> huge(10, 2.0f);
    huge[3] = huge[5] = 1e10f;
    Equalizer effect = make(huge);
    // The stereo run also gives each band two state pairs, laid out as z1, z2 for channel 0 and
    // then channel 1. The writes below reach index 3 and rely on that.
    run(effect, noise(960, 8), 2);
    float largest = 0.0f;
    // std::max returns its first argument when the second is NaN, so a NaN state cannot replace
    // the largest value found.
    for (const auto& states : effect.band_states)
        for (float z : states) largest = std::max(largest, std::fabs(z));
    EXPECT_GT(largest, Equalizer::kStateBound);

    // Band, channel, z1, z2, and whether the pair survives the gain change.
    const float bound = Equalizer::kStateBound;
    // The next float above the bound: a state exactly at the bound survives, one step beyond it
    // does not.
    const float above = std::nextafter(bound, kInf);
    // Survival is decided per channel and band: band 0 keeps channel 0 and loses channel 1. One
    // bad value costs the whole pair, as 0.5 goes with its neighbour above the bound.
    struct Pair {
        size_t band, channel;
        float z1, z2;
        bool kept;
    } pairs[] = {
        {0, 0, bound, -bound, true},   {0, 1, above, 0.5f, false},   {3, 0, 1e19f, 1e19f, false},
        {3, 1, 0.25f, -0.0f, true},    {5, 0, kNaN, 0.1f, false},    {5, 1, 0.1f, -kInf, false},
        {7, 1, -3e38f, 1e-40f, false}, {9, 0, 1e-40f, -above, false}, {9, 1, -0.5f, 0.75f, true},
    };
    // Every other pair small and distinct, so any change to it shows.
    for (size_t j = 0; j < 10; ++j)
        for (size_t i = 0; i < effect.band_states[j].size(); ++i)
            effect.band_states[j][i] = 0.001f * static_cast<float>((j + 1) * (i + 3)) - 0.02f;
    for (const Pair& p : pairs) {
        effect.band_states[p.band][2 * p.channel] = p.z1;
        effect.band_states[p.band][2 * p.channel + 1] = p.z2;
    }
    // Copied after the pairs are planted and before the gain change, so everything outside the
    // dropped pairs must come through untouched.
    std::vector<std::vector<float>> expected = effect.band_states;
    for (const Pair& p : pairs)
        if (!p.kept) expected[p.band][2 * p.channel] = expected[p.band][2 * p.channel + 1] = 0.0f;
    effect.update_gains(std::vector<float>(10, 2.0f));
    for (size_t j = 0; j < 10; ++j) {
        ASSERT_EQ(effect.band_states[j].size(), expected[j].size());
        // Bits tell a kept -0 from a reset +0, as in band 3, channel 1.
        for (size_t i = 0; i < expected[j].size(); ++i)
            EXPECT_EQ(bits(effect.band_states[j][i]), bits(expected[j][i])) << "band " << j << " " << i;
    }
}

}  // namespace
}  // namespace corvassa::test
