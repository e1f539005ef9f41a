/*
 * Checks how a parameter record reaches the seven effects of a processor and how samples then pass
 * through them. Values take two routes: the constructor stores them raw, while apply() maps them,
 * so a bass_boost of 1.25 is a gain of 1.25 after construction and 2.5 after apply().
 * update_params() takes the second route and also overwrites the process-wide current_params,
 * which outlives a processor and can seed the next one. The sample tests compare bit for bit with
 * a second processor or a copied VolumeBoost, so both sides must start from equal settings and
 * states.
 */
#include <limits>
#include <memory>

#include "core/audio_processor.h"
#include "jni/host_record.h"
#include "effects/bass_boost.h"
#include "effects/clarity_enhancer.h"
#include "effects/dynamic_range_compressor.h"
#include "effects/equalizer.h"
#include "effects/spatial_effect.h"
#include "effects/treble_boost.h"
#include "effects/volume_boost.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

using Processor = std::unique_ptr<AudioProcessor>;

// A record whose every value differs, so a value routed to the wrong effect
// or band shows.
AudioParams distinct_params() {
    AudioParams p;
    p.name = "distinct";
    p.bass_boost = 1.25f;
    p.treble_boost = 1.5f;
    p.spatial_width = 0.75f;
    p.clarity = 3.0f;
    p.volume_boost = 0.5f;
    p.dynamic_range = 4.0f;
    // Steps of a quarter are exact in binary floating point, as are the values above, so the tests
    // can compare with EXPECT_EQ and need no tolerance. Band 0 gets 0.5, band 1 gets 0.75 and band
    // 9 gets 2.75.
    for (int j = 0; j < kBandCount; ++j) p.eq_gains[j] = 0.5f + 0.25f * j;
    return p;
}

// Other tests build on these defaults: an untouched band shows 2 after construction and 4 after
// apply().
TEST(AudioParamsTest, DefaultsAreTwoEverywhere) {
    AudioParams p;
    EXPECT_EQ(p.name, "");
    for (float v : {p.bass_boost, p.treble_boost, p.spatial_width, p.clarity, p.volume_boost,
                    p.dynamic_range})
        EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(p.eq_gains, std::vector<float>(10, 2.0f));
}

// The three letters must be adjacent and in this exact case, anywhere in the text: "iPad" matches,
// "P a d" does not.
TEST(DeviceTest, PadIsACaseSensitiveSubstring) {
    struct Case {
        const char* text;
        bool pad;
    } cases[] = {{"Pad", true},        {"MiPad 5", true}, {"xPadx", true}, {"iPad", true},
                 {"pad", false},       {"PAD", false},    {"Pa", false},   {"", false},
                 {"P a d", false},     {"SM-T870", false}};
    for (const Case& c : cases) EXPECT_EQ(is_pad_device(c.text), c.pad) << c.text;
}

// Tests here expect current_params to hold its defaults at the start, while others overwrite it,
// so a test that touches the record belongs on a FreshParams fixture.
class ProcessorTest : public FreshParams {};

TEST_F(ProcessorTest, ChainHoldsSevenEffectsInOrder) {
    AudioProcessor processor(current_params, "phone");
    // An assertion, not an expectation: the lines below index up to 6 and must not run on a
    // shorter chain.
    ASSERT_EQ(processor.effects().size(), 7u);
    EXPECT_NE(dynamic_cast<BassBoost*>(processor.effects()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TrebleBoost*>(processor.effects()[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<SpatialEffect*>(processor.effects()[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<ClarityEnhancer*>(processor.effects()[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<VolumeBoost*>(processor.effects()[4].get()), nullptr);
    EXPECT_NE(dynamic_cast<DynamicRangeCompressor*>(processor.effects()[5].get()), nullptr);
    // Compares addresses, not just types: get() has to return the very object that sits in the
    // chain, or settings read through it would say nothing about what process() uses.
    EXPECT_EQ(static_cast<AudioEffect*>(&processor.get<Equalizer>()), processor.effects()[6].get());
    EXPECT_EQ(processor.get<Equalizer>().frequencies,
              (std::vector<float>{32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    EXPECT_EQ(processor.get<BassBoost>().device_model, "phone");
    EXPECT_EQ(processor.get<DynamicRangeCompressor>().device_model, "phone");
    EXPECT_EQ(processor.get<Equalizer>().device_model, "phone");
}

TEST_F(ProcessorTest, ConstructionTakesRawValues) {
    AudioProcessor processor(distinct_params(), "MiPad");  // no device factor at construction either
    EXPECT_EQ(processor.get<BassBoost>().gain, 1.25f);
    EXPECT_EQ(processor.get<TrebleBoost>().gain, 1.5f);
    EXPECT_EQ(processor.get<SpatialEffect>().width, 0.75f);
    EXPECT_EQ(processor.get<ClarityEnhancer>().gain, 3.0f);
    EXPECT_EQ(processor.get<VolumeBoost>().gain, 0.5f);
    auto& compressor = processor.get<DynamicRangeCompressor>();
    // The threshold starts at -20 whatever the record says; it takes apply() to move it, to -6 for
    // the same record.
    EXPECT_EQ(compressor.threshold, -20.0f);
    EXPECT_EQ(compressor.ratio, 4.0f);
    EXPECT_EQ(compressor.attack_time, 0.005f);
    EXPECT_EQ(compressor.release_time, 0.05f);
    EXPECT_EQ(compressor.envelope, std::vector<float>(2, 0.0f));
    EXPECT_EQ(processor.get<Equalizer>().gains, distinct_params().eq_gains);
}

TEST_F(ProcessorTest, ApplyMapsEveryValueAndLeavesTheProcessWideRecordAlone) {
    AudioProcessor processor(AudioParams(), "phone");
    const AudioParams p = distinct_params();
    processor.apply(p);
    EXPECT_EQ(current_params.name, "");
    EXPECT_EQ(current_params.clarity, 2.0f);
    EXPECT_EQ(processor.get<BassBoost>().gain, 2.5f);
    EXPECT_EQ(processor.get<TrebleBoost>().gain, 3.0f);
    EXPECT_EQ(processor.get<SpatialEffect>().width, 1.5f);
    EXPECT_EQ(processor.get<ClarityEnhancer>().gain, 6.0f);
    // Volume is scaled by 1.5 where the other gains double: 0.5 becomes 0.75.
    EXPECT_EQ(processor.get<VolumeBoost>().gain, 0.75f);
    EXPECT_EQ(processor.get<DynamicRangeCompressor>().threshold, -6.0f);
    for (int j = 0; j < kBandCount; ++j)
        EXPECT_EQ(processor.get<Equalizer>().gains[j], p.eq_gains[j] + p.eq_gains[j]) << j;
}

// Both processors are changed before either is checked, so settings shared between them would show
// as the later values in the earlier one. The volumes are 0.5 * 1.5 = 0.75 and 4 * 1.5 = 6.
TEST_F(ProcessorTest, TwoProcessorsKeepTheirOwnValues) {
    AudioParams loud;
    loud.volume_boost = 4.0f;
    AudioProcessor a(AudioParams(), "phone"), b(loud, "phone");
    a.apply(distinct_params());
    b.apply(loud);
    EXPECT_EQ(a.get<VolumeBoost>().gain, 0.75f);
    EXPECT_EQ(b.get<VolumeBoost>().gain, 6.0f);
    EXPECT_EQ(a.get<Equalizer>().gains[0], distinct_params().eq_gains[0] * 2.0f);
    EXPECT_EQ(b.get<Equalizer>().gains[0], 4.0f);
}

// Rules out skipping apply() when the record equals the one used for construction: the effects
// still hold raw values then, and the width has to go from 2 to 4.
TEST_F(ProcessorTest, SameValuesStillPassThroughTheMappings) {
    AudioProcessor processor(AudioParams(), "phone");
    EXPECT_EQ(processor.get<SpatialEffect>().width, 2.0f);
    processor.apply(AudioParams());  // exactly the values it was built from
    EXPECT_EQ(processor.get<SpatialEffect>().width, 4.0f);
    EXPECT_EQ(processor.get<VolumeBoost>().gain, 3.0f);
    EXPECT_EQ(processor.get<Equalizer>().gains, std::vector<float>(10, 4.0f));
}

// What updateAudioParams does: the record becomes current_params and, with a
// processor, reaches its effects.
class HostRecordTest : public FreshParams {};

TEST_F(HostRecordTest, UpdateParamsStoresTheRecordAndMapsIt) {
    AudioProcessor processor(current_params, "phone");
    update_params(&processor, distinct_params());
    EXPECT_EQ(current_params.name, "distinct");
    EXPECT_EQ(current_params.clarity, 3.0f);
    EXPECT_EQ(current_params.eq_gains, distinct_params().eq_gains);
    EXPECT_EQ(processor.get<ClarityEnhancer>().gain, 6.0f);

    update_params(nullptr, AudioParams());  // without a processor only the record changes
    EXPECT_EQ(current_params.clarity, 2.0f);
    EXPECT_EQ(processor.get<ClarityEnhancer>().gain, 6.0f);
}

// The argument is also the destination here, so storing the record must survive self-assignment
// and the effects must still be updated: 3 becomes 6.
TEST_F(HostRecordTest, UpdateParamsWithCurrentParamsItselfRunsTheFanOut) {
    AudioProcessor processor(current_params, "phone");
    current_params.name = "kept";
    current_params.bass_boost = 3.0f;
    update_params(&processor, current_params);
    EXPECT_EQ(current_params.name, "kept");
    EXPECT_EQ(processor.get<BassBoost>().gain, 6.0f);
}

// An empty name is a value like any other and replaces "old"; it does not mean "keep the current
// one".
TEST_F(HostRecordTest, EmptyNameEmptiesCurrentName) {
    AudioProcessor processor(current_params, "phone");
    current_params.name = "old";
    update_params(&processor, AudioParams());
    EXPECT_EQ(current_params.name, "");
}

TEST_F(HostRecordTest, NewProcessorStartsFromLastParams) {
    {
        // The inner scope destroys this processor before the second is built, so the values can
        // only travel through current_params.
        AudioProcessor first(current_params, "phone");
        update_params(&first, distinct_params());
    }
    AudioProcessor second(current_params, "phone");
    EXPECT_EQ(second.get<BassBoost>().gain, 1.25f);  // raw, not mapped
    EXPECT_EQ(second.get<Equalizer>().gains, distinct_params().eq_gains);
}

TEST_F(ProcessorTest, ProcessSamplesRunsTheChainAndWritesBack) {
    AudioProcessor processor(current_params, "phone");
    processor.apply(AudioParams());
    std::vector<float> block(960);
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0.01f * static_cast<float>(i % 7);
    AudioBuffer expected = make_buffer(block, 2);
    // A separate processor, because running a block changes the effects' states; a second run on
    // the same one would start from different states.
    AudioProcessor reference(current_params, "phone");
    reference.apply(AudioParams());
    reference.process(expected);

    std::vector<float> out(block.size());
    processor.process_samples(block.data(), out.data(), block.size(), 2, 48000);
    EXPECT_TRUE(same_bits(out, expected.samples));
    processor.process_samples(block.data(), block.data(), 0, 2, 48000);  // empty is fine
}

TEST_F(ProcessorTest, BlocksAboveThirtyTwoChannelsAreOnlyClipped) {
    AudioProcessor processor(current_params, "MiPad");
    processor.apply(distinct_params());
    std::vector<float> stereo(960);
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = 0.002f * static_cast<float>(i % 500) - 0.5f;
    // Runs a stereo block first so that the effects have states worth preserving; with untouched
    // ones, a reset to zero could pass unnoticed below.
    processor.process_samples(stereo.data(), stereo.data(), stereo.size(), 2, 48000);

    std::vector<float> block(33 * 64);
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0.004f * static_cast<float>(i % 997) - 2.0f;
    // The block has 33 * 64 = 2112 samples: 64 full frames at 33 channels, not a whole number at
    // 1000, and less than a single frame at the largest count.
    for (int32_t channels : {33, 1000, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(channels);
        const std::vector<float> bass = processor.get<BassBoost>().lowpass_state;
        const std::vector<float> envelope = processor.get<DynamicRangeCompressor>().envelope;
        const std::vector<std::vector<float>> bands = processor.get<Equalizer>().band_states;
        // A copy, so computing the expected output leaves the effect inside the processor alone.
        // Its gain is 0.75, which takes the lowest input, -2, to -1.5 before clipping.
        VolumeBoost volume = processor.get<VolumeBoost>();
        const std::vector<float> expected = run(volume, block, channels);
        std::vector<float> out(block.size());
        processor.process_samples(block.data(), out.data(), block.size(), channels, 48000);
        EXPECT_TRUE(same_bits(out, expected));
        EXPECT_TRUE(same_bits(processor.get<BassBoost>().lowpass_state, bass));
        EXPECT_TRUE(same_bits(processor.get<DynamicRangeCompressor>().envelope, envelope));
        for (size_t j = 0; j < bands.size(); ++j)
            EXPECT_TRUE(same_bits(processor.get<Equalizer>().band_states[j], bands[j])) << "band " << j;
    }

    // Thirty-two channels still pass through every effect.
    VolumeBoost volume = processor.get<VolumeBoost>();
    const std::vector<float> clipped = run(volume, block, kMaxChannels);
    std::vector<float> out(block.size());
    processor.process_samples(block.data(), out.data(), block.size(), kMaxChannels, 48000);
    // Differing from volume alone shows that other effects took part.
    EXPECT_FALSE(same_bits(out, clipped));
    // Two values per channel, so the states have grown from the stereo size to 2 * 32 = 64.
    EXPECT_EQ(processor.get<Equalizer>().band_states[0].size(), 2u * kMaxChannels);
}

}  // namespace
}  // namespace corvassa::test
