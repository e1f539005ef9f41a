/*
 * Pins the output of the two effects down to the last float bit, by sending short blocks through
 * run() and comparing with same_bits(). The constructor takes the strength as it is, while
 * update_param() maps its argument according to the name given at construction, so each route has
 * its own cases. The rest covers clipping, unpaired samples and odd channel counts.
 */
#include <cmath>
#include <limits>

#include "effects/spatial_effect.h"
#include "effects/volume_boost.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SpatialEffectTest, RawAndMappedWidths) {
    SpatialEffect raw(2.0f, "phone");
    // The expected pair is (L + R) / 2 plus and minus width x (L - R): for 1 and 0 at width 2, 0.5
    // + 2 and 0.5 - 2, with no clipping.
    EXPECT_TRUE(same_bits(run(raw, {1.0f, 0.0f}, 2), {2.5f, -1.5f}));

    SpatialEffect phone(2.0f, "phone");
    phone.update_param(2.0f);
    EXPECT_EQ(phone.width, 4.0f);
    EXPECT_TRUE(same_bits(run(phone, {1.0f, 0.0f, 0.5f, 0.0f}, 2), {4.5f, -3.5f, 2.25f, -1.75f}));
    // Mid and side rounded on their own: the weighted-sum form would give
    // 0x3f800000 and 0xbf19999a.
    EXPECT_TRUE(same_bits(run(phone, {0.3f, 0.1f}, 2), {from_bits(0x3f800001), from_bits(0xbf19999b)}));

    SpatialEffect pad(2.0f, "Pad");
    pad.update_param(2.0f);
    EXPECT_EQ(bits(pad.width), bits(4.8f));
    EXPECT_TRUE(same_bits(run(pad, {1.0f, 0.0f}, 2), {5.3f, -4.3f}));

    SpatialEffect mono_fold(2.0f, "phone");
    mono_fold.update_param(0.0f);
    EXPECT_TRUE(same_bits(run(mono_fold, {1.0f, 0.0f}, 2), {0.5f, 0.5f}));
}

TEST(SpatialEffectTest, OnlyWholeStereoPairsChange) {
    SpatialEffect effect(4.0f, "phone");
    // Four channels stay untouched too, although they would divide into pairs.
    for (int channels : {1, 3, 4, 0, -2})
        EXPECT_TRUE(same_bits(run(effect, {1.0f, 0.0f, 0.5f, 0.25f}, channels), {1.0f, 0.0f, 0.5f, 0.25f}));
    EXPECT_TRUE(run(effect, {}, 2).empty());
    // A lone last sample has no partner and stays as it is.
    EXPECT_TRUE(same_bits(run(effect, {1.0f, 0.0f, 0.75f}, 2), {4.5f, -3.5f, 0.75f}));
}

TEST(VolumeBoostTest, MappingKeepsTwoRoundings) {
    VolumeBoost phone(2.0f, "phone"), pad(2.0f, "Pad");
    phone.update_param(2.0f);
    pad.update_param(2.0f);
    EXPECT_EQ(phone.gain, 3.0f);
    // (2 x 1.5) x 1.1 ends one ulp above 2 x 1.65.
    EXPECT_EQ(bits(pad.gain), 0x40533334u);
    EXPECT_NE(bits(pad.gain), bits(2.0f * 1.65f));
}

TEST(VolumeBoostTest, ScaleAndClipEdges) {
    VolumeBoost raw(2.0f, "phone");
    EXPECT_TRUE(same_bits(run(raw, {0.25f, 0.75f}, 1), {0.5f, 1.0f}));

    VolumeBoost effect(3.0f, "phone");
    // At gain 3, 0.5 becomes 1.5 and clips to 1, while the float nearest 1/3 rounds back to
    // exactly 1. Negative zero keeps its sign and NaN must come out as +1, so the order of the
    // comparisons in a clamp matters.
    EXPECT_TRUE(same_bits(run(effect, {0.25f, 0.5f, -0.4f, 1.0f / 3.0f, -0.0f, kInf, -kInf, kNaN}, 1),
                          {0.75f, 1.0f, -1.0f, 1.0f, -0.0f, 1.0f, -1.0f, 1.0f}));

    VolumeBoost zero(0.0f, "phone");
    EXPECT_TRUE(same_bits(run(zero, {kInf, 0.5f}, 1), {1.0f, 0.0f}));  // 0 x inf is NaN

    VolumeBoost unity(1.0f, "phone");
    // 1e-40 is subnormal: flushing such values to zero would fail here.
    const std::vector<float> inside = {0.999999f, -0.999999f, 1e-40f, -0.3f};
    EXPECT_TRUE(same_bits(run(unity, inside, 1), inside));
}

TEST(VolumeBoostTest, EverySampleWhateverTheLayout) {
    VolumeBoost effect(3.0f, "phone");
    const std::vector<float> block = {0.1f, 0.2f, 0.5f, -0.05f, 0.3f};
    // Three times each, rounded once to single precision; 1.5 clips.
    const std::vector<float> expected = {from_bits(0x3e99999a), from_bits(0x3f19999a), 1.0f,
                                         from_bits(0xbe19999a), from_bits(0x3f666667)};
    // Unlike the spatial effect, this one scales the samples even at 0 or -1 channels.
    for (int channels : {1, 2, 3, 0, -1}) EXPECT_TRUE(same_bits(run(effect, block, channels), expected));
    EXPECT_TRUE(run(effect, {}, 1).empty());
}

}  // namespace
}  // namespace corvassa::test
