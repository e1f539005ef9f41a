/*
 * Checks the bass boost sample by sample: the first two channels each have a low-pass state that
 * moves a fifth of the way towards the input, and the output is the input plus gain times that
 * state. The state outlives a block, so several tests run one effect repeatedly and compare it
 * with another built fresh. Many results are compared as bits, because the order of the
 * floating-point steps counts too.
 */
#include <cmath>
#include <limits>

#include "effects/bass_boost.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

// The constructor keeps the gain as given, while update_param maps it by device, so the value
// passed here enters the formula unscaled.
BassBoost with_gain(float gain) {
    BassBoost effect(gain, "phone");
    return effect;
}

TEST(BassBoostTest, MappingWithAndWithoutPad) {
    BassBoost phone(2.0f, "phone");
    BassBoost pad(2.0f, "MiPad");
    EXPECT_EQ(phone.gain, 2.0f);  // raw until the first update_param
    phone.update_param(2.0f);
    pad.update_param(2.0f);
    EXPECT_EQ(phone.gain, 4.0f);
    EXPECT_EQ(pad.gain, 6.0f);
    pad.update_param(0.1f);
    EXPECT_EQ(bits(pad.gain), 0x3e99999au);  // (0.1 + 0.1) x 1.5, rounded at each step
}

// At gain 1 the state goes from 0 to 0.2, then to 0.2 + (0 - 0.2) x 0.2 = 0.16.
TEST(BassBoostTest, ExactImpulseResponseAcrossBlockSplits) {
    // 1.2 and 0.16 as single-precision results of the literal steps; the form
    // 0.8*state + 0.2*x would end 0.16 one ulp higher (0x3e23d70b).
    const std::vector<float> expected = {from_bits(0x3f99999a), from_bits(0x3e23d70a)};
    BassBoost whole = with_gain(1.0f);
    EXPECT_TRUE(same_bits(run(whole, {1.0f, 0.0f}, 1), expected));
    EXPECT_EQ(bits(whole.lowpass_state[0]), 0x3e23d70au);
    EXPECT_EQ(whole.lowpass_state[1], 0.0f);

    BassBoost split = with_gain(1.0f);
    std::vector<float> out = run(split, {1.0f}, 1);
    out.push_back(run(split, {0.0f}, 1)[0]);
    EXPECT_TRUE(same_bits(out, expected));
}

TEST(BassBoostTest, StereoChannelsAreIndependentAndFurtherChannelsPass) {
    BassBoost stereo = with_gain(4.0f);
    const std::vector<float> out = run(stereo, {1.0f, 0.0f, -0.5f, 0.0f, 0.25f, 0.0f}, 2);
    // The right channel's input is zero, so its output must be +0 to the bit; a state shared with
    // the left would show here.
    for (size_t i = 1; i < out.size(); i += 2) EXPECT_EQ(bits(out[i]), 0u) << i;

    BassBoost three = with_gain(4.0f);
    BassBoost two = with_gain(4.0f);
    // Seven samples are two whole frames and a third with channel 0 alone. Without the third
    // channel, indexes 2 and 5, they are the stereo input below.
    const std::vector<float> out3 = run(three, {1.0f, 0.5f, 0.7f, -1.0f, 0.25f, -0.3f, 0.1f}, 3);
    const std::vector<float> out2 = run(two, {1.0f, 0.5f, -1.0f, 0.25f, 0.1f}, 2);
    EXPECT_TRUE(same_bits({out3[0], out3[1], out3[3], out3[4], out3[6]}, out2));
    EXPECT_EQ(out3[2], 0.7f);
    EXPECT_EQ(out3[5], -0.3f);
    EXPECT_EQ(three.lowpass_state.size(), 2u);
}

TEST(BassBoostTest, MonoAfterStereoContinuesChannelZero) {
    BassBoost effect = with_gain(1.0f);
    run(effect, {1.0f, 0.5f}, 2);
    const float right = effect.lowpass_state[1];
    BassBoost mono = with_gain(1.0f);
    run(mono, {1.0f}, 1);
    // Both left states are 0.2 by now, so 0.3 moves them to 0.22 and gives 0.52. The idle right
    // state must not decay meanwhile.
    EXPECT_TRUE(same_bits(run(effect, {0.3f}, 1), run(mono, {0.3f}, 1)));
    EXPECT_EQ(bits(effect.lowpass_state[1]), bits(right));
}

TEST(BassBoostTest, ZeroGainPassesSamplesButTracksState) {
    BassBoost effect = with_gain(0.0f);
    EXPECT_TRUE(same_bits(run(effect, {0.5f, -0.25f}, 1), {0.5f, -0.25f}));
    // The state went 0.1, then 0.03, so a gain raised later starts from the signal's real history.
    EXPECT_NE(effect.lowpass_state[0], 0.0f);
}

TEST(BassBoostTest, ParameterChangeKeepsState) {
    BassBoost effect = with_gain(1.0f);
    run(effect, {1.0f}, 1);
    effect.update_param(1.0f);  // gain 2
    const float state = effect.lowpass_state[0];
    const float next = run(effect, {0.0f}, 1)[0];
    const float expected_state = state + ((0.0f - state) * 0.2f);
    // The state falls from 0.2 to 0.16 and the new gain of 2 gives 0.32; a state cleared by
    // update_param would give 0.
    EXPECT_EQ(bits(next), bits(0.0f + 2.0f * expected_state));
}

TEST(BassBoostTest, DegenerateBlocksLeaveEverythingAlone) {
    for (int channels : {0, -1, std::numeric_limits<int>::min()}) {
        BassBoost effect = with_gain(4.0f);
        EXPECT_TRUE(same_bits(run(effect, {0.5f, 0.25f, 1.0f}, channels), {0.5f, 0.25f, 1.0f}));
        EXPECT_EQ(effect.lowpass_state, std::vector<float>(2, 0.0f));
    }
    BassBoost effect = with_gain(4.0f);
    EXPECT_TRUE(run(effect, {}, 2).empty());
    EXPECT_EQ(effect.lowpass_state, std::vector<float>(2, 0.0f));
}

TEST(BassBoostTest, OddStereoLengthProcessesThePartialFrame) {
    BassBoost odd = with_gain(4.0f);
    BassBoost mono = with_gain(4.0f);
    // The second frame has only a left sample, which must still be filtered with the left state.
    const std::vector<float> out = run(odd, {0.5f, 0.1f, 0.25f}, 2);
    const std::vector<float> left = run(mono, {0.5f, 0.25f}, 1);
    EXPECT_TRUE(same_bits({out[0], out[2]}, left));
}

// Each state is computed from the one before, so a NaN or infinity kept there would spoil all
// later output of that channel.
TEST(BassBoostTest, NonFiniteSampleDoesNotPoisonLaterBlocks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        BassBoost effect = with_gain(4.0f);
        const std::vector<float> out = run(effect, {0.5f, bad, 0.25f}, 1);
        EXPECT_TRUE(std::isnan(out[1]) || std::isinf(out[1]));  // the formula's own output
        // The state restarted right after the bad sample: 0.25 meets a zero state.
        BassBoost fresh = with_gain(4.0f);
        EXPECT_EQ(bits(out[2]), bits(run(fresh, {0.25f}, 1)[0]));
        EXPECT_TRUE(std::isfinite(effect.lowpass_state[0]));
    }
}

}  // namespace
}  // namespace corvassa::test
