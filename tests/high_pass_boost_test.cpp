/*
 * Checks two effects, TrebleBoost and ClarityEnhancer, against one set of expectations for a
 * filter that adds part of the change since the previous frame. The typed tests run short blocks
 * through both classes and compare bit patterns, so a reordered float operation that rounds
 * differently fails. The last test covers the one place where the classes part: the factor
 * update_param applies for a pad.
 */
#include <limits>

#include "effects/clarity_enhancer.h"
#include "effects/treble_boost.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

// Empty because each test builds its own effect; the fixture only carries the type, so every
// TYPED_TEST body runs once per class in the list.
template <typename T>
class HighPassBoostTest : public ::testing::Test {};
using Classes = ::testing::Types<TrebleBoost, ClarityEnhancer>;
TYPED_TEST_SUITE(HighPassBoostTest, Classes);

TYPED_TEST(HighPassBoostTest, PrevIsThePreviousOutput) {
    TypeParam effect(1.0f, "phone");
    // -0.2, not -0.16: the third sample's predecessor is the output 1.2.
    EXPECT_TRUE(same_bits(run(effect, {0.0f, 1.0f, 0.0f}, 1),
                          {0.0f, from_bits(0x3f99999a), from_bits(0xbe4ccccd)}));
}

TYPED_TEST(HighPassBoostTest, StereoExample) {
    TypeParam effect(1.0f, "phone");
    // Left is 0.5, 1, 0 and right is -0.5, 0, 1. The second frame gives 1.1 and 0.1: each side
    // gains a fifth of its own 0.5 step, with nothing leaking across.
    EXPECT_TRUE(same_bits(run(effect, {0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 1.0f}, 2),
                          {0.5f, -0.5f, from_bits(0x3f8ccccd), from_bits(0x3dcccccd),
                           from_bits(0xbe4ccccd), from_bits(0x3f99999a)}));
}

TYPED_TEST(HighPassBoostTest, EveryBlockStartsAfresh) {
    TypeParam effect(1.0f, "phone");
    EXPECT_TRUE(same_bits(run(effect, {0.0f, 1.0f}, 1), {0.0f, from_bits(0x3f99999a)}));
    // The same object has just output 1.2; a carried state would make this 0 come out negative.
    EXPECT_TRUE(same_bits(run(effect, {0.0f}, 1), {0.0f}));
    // A single finite frame, of any width, passes unchanged.
    EXPECT_TRUE(same_bits(run(effect, {0.7f, -0.3f, 0.1f}, 3), {0.7f, -0.3f, 0.1f}));
}

TYPED_TEST(HighPassBoostTest, ZeroGainAndDegenerateChannelCounts) {
    TypeParam zero(0.0f, "phone");
    EXPECT_TRUE(same_bits(run(zero, {0.1f, 0.9f, -0.4f}, 1), {0.1f, 0.9f, -0.4f}));
    TypeParam effect(4.0f, "phone");
    for (int channels : {0, -1, -7}) {
        EXPECT_TRUE(same_bits(run(effect, {0.1f, 0.9f, -0.4f}, channels), {0.1f, 0.9f, -0.4f}));
    }
    EXPECT_TRUE(run(effect, {}, 1).empty());
}

TYPED_TEST(HighPassBoostTest, AnyChannelCountMatchesPerChannelMono) {
    // Three channels, an odd length, and counts far above the block: each
    // channel of a frame layout is the mono filter over that channel.
    const std::vector<float> block = {0.5f, -0.1f, 0.3f, 0.9f, 0.2f, -0.7f, 0.05f, 0.4f};
    for (int channels : {2, 3, 5, 1 << 30, std::numeric_limits<int>::max()}) {
        TypeParam effect(3.0f, "phone");
        const std::vector<float> out = run(effect, block, channels);
        // Channels past the block's end hold no samples. At 1 << 30 channels each of the eight
        // samples is a channel of its own.
        for (int c = 0; c < channels && c < static_cast<int>(block.size()); ++c) {
            std::vector<float> mono_in, mono_out;
            // With three channels, channel 2 gets samples 2 and 5 while the others get three, as
            // the last frame is incomplete.
            for (size_t i = c; i < block.size(); i += channels) {
                mono_in.push_back(block[i]);
                mono_out.push_back(out[i]);
            }
            TypeParam mono(3.0f, "phone");
            EXPECT_TRUE(same_bits(mono_out, run(mono, mono_in, 1))) << channels << " ch " << c;
        }
    }
}

TEST(HighPassBoostMappingTest, FactorsDifferOnlyOnAPad) {
    TrebleBoost treble(2.0f, "phone"), treble_pad(2.0f, "Pad");
    ClarityEnhancer clarity(2.0f, "phone"), clarity_pad(2.0f, "Pad");
    EXPECT_EQ(treble_pad.gain, 2.0f);  // raw until the first update_param
    for (HighPassBoost* e : {static_cast<HighPassBoost*>(&treble), static_cast<HighPassBoost*>(&clarity),
                             static_cast<HighPassBoost*>(&treble_pad),
                             static_cast<HighPassBoost*>(&clarity_pad)})
        e->update_param(2.0f);
    // The factor is 2 for both classes on a phone; on a pad it is 2.6 for treble and 2.8 for
    // clarity.
    EXPECT_EQ(treble.gain, 4.0f);
    EXPECT_EQ(clarity.gain, 4.0f);
    EXPECT_EQ(bits(treble_pad.gain), bits(5.2f));
    EXPECT_EQ(bits(clarity_pad.gain), bits(5.6f));
}

}  // namespace
}  // namespace corvassa::test
