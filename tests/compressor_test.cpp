/*
 * Checks the compressor, which takes the largest magnitude in a frame, turns its level over the
 * threshold into a target gain and moves an envelope towards that target. All channels of the
 * frame are multiplied by this one envelope. It starts at 0 and carries over between blocks, so
 * the tests compare two effects fed in parallel, or use rate 0 to see the target alone.
 */
#include <cmath>
#include <limits>

#include "effects/dynamic_range_compressor.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An effect on which update_param has run; one that is only constructed still has the default
// threshold and ratio, which the fade-in test uses.
DynamicRangeCompressor mapped(const char* device, float value = 2.0f) {
    DynamicRangeCompressor c(device);
    c.update_param(value);
    return c;
}

TEST(CompressorTest, Mapping) {
    DynamicRangeCompressor phone = mapped("phone"), pad = mapped("Pad");
    EXPECT_EQ(phone.threshold, -8.0f);
    EXPECT_EQ(phone.ratio, 8.0f);
    EXPECT_EQ(pad.threshold, -13.0f);
    EXPECT_EQ(pad.ratio, 10.0f);
    EXPECT_EQ(phone.attack_time, 0.005f);
    EXPECT_EQ(phone.release_time, 0.05f);
    // Starting at 0 rather than 1 makes a new effect fade in from silence.
    EXPECT_EQ(phone.envelope[0], 0.0f);
}

TEST(CompressorTest, RateZeroMakesTheEnvelopeTheTarget) {
    // Coefficients 0: every frame is scaled by exactly its target.
    DynamicRangeCompressor phone = mapped("phone"), pad = mapped("Pad");
    // Full scale: 8 dB over -8 at ratio 8 is 7 dB of reduction; on a pad,
    // 13 dB over -13 at ratio 10 is 11.7 dB.
    EXPECT_EQ(bits(run(phone, {1.0f}, 1, 0)[0]), bits(powf(10.0f, 7.0f / -20.0f)));
    // 11.7 dB of reduction is a factor of about 0.26. The level comes from the magnitude, so the
    // negative sample is reduced alike and keeps its sign.
    EXPECT_EQ(bits(run(pad, {-1.0f}, 1, 0)[0]), bits(-powf(10.0f, (13.0f - 13.0f / 10.0f) / -20.0f)));
    // At or below the threshold the target is 1, as for a silent frame.
    EXPECT_TRUE(same_bits(run(phone, {0.1f, 0.0f, -0.2f}, 1, 0), {0.1f, 0.0f, -0.2f}));
}

TEST(CompressorTest, FadeInFollowsTheReleaseTimeConstant) {
    DynamicRangeCompressor fresh("phone");  // -20 dB, ratio 4
    const std::vector<float> out = run(fresh, std::vector<float>(4800, 0.5f), 1, 48000);
    // 0.5 is about -6 dB, 14 dB over the threshold; three quarters of that, 10.5 dB, is taken off.
    const float target = powf(10.0f, -(log10f(0.5f) * 20.0f + 20.0f) * 0.75f / 20.0f);
    EXPECT_NEAR(target, 0.3f, 0.01f);
    // One frame covers about 1/2400 of the way to the target, so the first gain is near 0.0001.
    EXPECT_LT(out[0], 0.5f * 0.001f);
    // After one release time constant (2400 frames) about 63 % of the way.
    EXPECT_NEAR(out[2399] / 0.5f / target, 1.0f - std::exp(-1.0f), 0.01f);
    EXPECT_GT(fresh.envelope[0], out[2399] / 0.5f);
    EXPECT_EQ(fresh.envelope[1], 0.0f);
}

TEST(CompressorTest, StereoFramesAreScaledTogetherByTheLouderChannel) {
    DynamicRangeCompressor stereo = mapped("phone");
    DynamicRangeCompressor mono = mapped("phone");
    // Each frame peaks at 0.9, once as a negative right sample and once on the left. Neither
    // effect is reset in between, so the second pass also compares envelopes with a history.
    for (const std::vector<float>& frame : {std::vector<float>{0.2f, -0.9f}, {0.9f, 0.1f}}) {
        const std::vector<float> out = run(stereo, frame, 2);
        run(mono, {0.9f}, 1);
        const float env = stereo.envelope[0];
        EXPECT_EQ(bits(env), bits(mono.envelope[0]));
        EXPECT_TRUE(same_bits(out, {frame[0] * env, frame[1] * env}));
    }
}

// The reference has 0 where the NaN stands, and 0.5 is the peak in both. The NaN itself stays in
// the output, but the next frame must match to the bit.
TEST(CompressorTest, NaNSampleNeitherRaisesThePeakNorSticks) {
    DynamicRangeCompressor with_nan = mapped("phone"), without = mapped("phone");
    const std::vector<float> out = run(with_nan, {kNaN, 0.5f, 0.3f, 0.3f}, 2);
    const std::vector<float> ref = run(without, {0.0f, 0.5f, 0.3f, 0.3f}, 2);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(same_bits({out[1], out[2], out[3]}, {ref[1], ref[2], ref[3]}));
}

TEST(CompressorTest, SplittingAtFramesChangesNothing) {
    std::vector<float> block(1000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = std::sin(0.05f * i) * (i % 300) / 300.0f;
    DynamicRangeCompressor whole = mapped("phone"), split = mapped("phone");
    const std::vector<float> expected = run(whole, block, 2);
    // 402 samples are 201 whole stereo frames. An odd split would cut a frame in two, advance the
    // envelope once more and swap the channels of the rest.
    std::vector<float> out = run(split, {block.begin(), block.begin() + 402}, 2);
    const std::vector<float> rest = run(split, {block.begin() + 402, block.end()}, 2);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_TRUE(same_bits(out, expected));
}

TEST(CompressorTest, PartialLastFrameIsAShorterFrame) {
    DynamicRangeCompressor odd = mapped("phone"), ref = mapped("phone");
    const std::vector<float> out = run(odd, {0.5f, 0.25f, 0.8f}, 2);
    // A zero cannot raise the peak of 0.8, so the padded frame moves the envelope exactly as the
    // short one does.
    const std::vector<float> expected = run(ref, {0.5f, 0.25f, 0.8f, 0.0f}, 2);
    EXPECT_TRUE(same_bits(out, {expected[0], expected[1], expected[2]}));
    EXPECT_EQ(bits(odd.envelope[0]), bits(ref.envelope[0]));
}

TEST(CompressorTest, BlocksThatChangeNothing) {
    const std::vector<float> block = {0.9f, -0.9f, 0.5f, 0.1f};
    struct Case {
        std::vector<float> samples;
        int channels, rate;
    } cases[] = {{{}, 2, 48000}, {block, 0, 48000}, {block, -1, 48000}, {block, 2, -48000}};
    for (const Case& c : cases) {
        DynamicRangeCompressor effect = mapped("phone");
        EXPECT_TRUE(same_bits(run(effect, c.samples, c.channels, c.rate), c.samples));
        EXPECT_EQ(effect.envelope[0], 0.0f);
    }
}

// The next envelope is computed from the last, so a single NaN or infinity stored there would
// reach all later frames.
TEST(CompressorTest, NonFiniteTargetsNeverReachTheEnvelope) {
    DynamicRangeCompressor minus_inf = mapped("phone", -kInf);  // threshold -inf
    run(minus_inf, {0.5f, 0.25f}, 1);
    EXPECT_TRUE(std::isfinite(minus_inf.envelope[0]));
    DynamicRangeCompressor infinite_peak = mapped("phone");
    run(infinite_peak, {kInf, 0.5f}, 1);  // an infinite peak makes inf - inf
    EXPECT_TRUE(std::isfinite(infinite_peak.envelope[0]));
}

}  // namespace
}  // namespace corvassa::test
