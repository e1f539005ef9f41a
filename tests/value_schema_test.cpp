// The value table and what is made from it: the record, the loader, the
// equalizer's bands, and the tools' copy of a table (a changed row must
// reach it).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/audio_params.h"
#include "core/audio_processor.h"
#include "core/config_loader.h"
#include "core/value_schema.h"
#include "effects/equalizer.h"
#include "toolslib/value_table.h"

namespace corvassa::test {
namespace {

// The bit pattern tells 0.0 from -0.0 and lets a NaN match itself, neither of which == on floats
// does. memcpy reads the pattern without breaking the aliasing rules.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Each row's key, read by the loader, sets exactly the record's field of
// that row, and the record starts at each row's default.
TEST(ValueSchema, EachKeyReachesItsOwnFieldFromItsDefault) {
    for (int i = 0; i < kValueCount; ++i) {
        // A fresh record for each key, so that a value set in one round cannot show up in the
        // next.
        AudioParams p;
        // Must stand before apply_config_line: only the untouched record still holds the default.
        EXPECT_EQ(bits(config_field(p, i)), bits(kValueRows[i].default_value)) << kValueRows[i].key;
        // 7.5 has an exact binary form, so parsing it loses nothing and the comparison below can
        // be exact.
        apply_config_line(std::string(kValueRows[i].key) + " 7.5", p);
        // Goes through all the fields, not just field i, so a key that also writes a neighbour's
        // field fails here.
        for (int f = 0; f < kValueCount; ++f)
            EXPECT_EQ(config_field(p, f), f == i ? 7.5f : kValueRows[f].default_value)
                << kValueRows[i].key << " and field " << f;
    }
    AudioParams p;
    // Comparing addresses pins both ends of the effect values: index 0 is bass_boost and index
    // kEffectValueCount - 1 is dynamic_range. The band rows start right after.
    EXPECT_EQ(&config_field(p, 0), &p.bass_boost);
    EXPECT_EQ(&config_field(p, kEffectValueCount - 1), &p.dynamic_range);
    EXPECT_EQ(p.eq_gains.size(), static_cast<size_t>(kBandCount));
}

TEST(ValueSchema, TheEqualizerFiltersAtTheBandRowsCentres) {
    AudioProcessor processor(AudioParams{}, "");
    const std::vector<float>& hz = processor.get<Equalizer>().frequencies;
    // ASSERT, not EXPECT: the loop below indexes hz up to kBandCount - 1 and must not run on a
    // shorter vector.
    ASSERT_EQ(hz.size(), static_cast<size_t>(kBandCount));
    for (int b = 0; b < kBandCount; ++b)
        EXPECT_EQ(bits(hz[b]), bits(kValueRows[kEffectValueCount + b].band_hz)) << b;
}

// A band's label names its centre ("32 Hz", "1 kHz"), so the two cannot part.
TEST(ValueSchema, EachBandIsLabelledWithItsCentre) {
    for (const ValueRow& row : kValueTable) {
        if (!row.is_band()) continue;
        // %g prints no trailing zeros, so 16000 becomes "16 kHz" and 32 becomes "32 Hz". A centre
        // of exactly 1000 already counts as kHz.
        char text[32];
        if (row.band_hz >= 1000.0f)
            std::snprintf(text, sizeof text, "%g kHz", static_cast<double>(row.band_hz) / 1000.0);
        else
            std::snprintf(text, sizeof text, "%g Hz", static_cast<double>(row.band_hz));
        EXPECT_STREQ(row.label, text) << row.key;
    }
}

TEST(ValueSchema, TheShapeIsChecked) {
    std::vector<ValueRow> rows(std::begin(kValueRows), std::end(kValueRows));
    // The view is made anew at each call, so it takes the pointer and size that rows has at that
    // moment.
    const auto table = [&] { return ValueTable{rows.data(), rows.size()}; };
    // The unchanged copy has to pass first; otherwise the refusals below would prove nothing about
    // the changes.
    EXPECT_TRUE(well_formed(table()));
    const struct {
        const char* what;
        void (*change)(std::vector<ValueRow>&);
    } cases[] = {
        {"a band out of order", [](auto& r) { std::swap(r[7].band_hz, r[8].band_hz); }},
        {"a band key with the wrong number", [](auto& r) { r[7].key = "eq3"; }},
        {"an effect value among the bands", [](auto& r) { std::swap(r[5], r[6]); }},
        {"a value feeding another effect", [](auto& r) { r[1].effect = ValueEffect::kClarityEnhancer; }},
        {"an empty range", [](auto& r) { r[0].maximum = r[0].minimum; }},
        {"a key twice", [](auto& r) { r[3].key = "bass_boost"; }},
    };
    for (const auto& c : cases) {
        // Restores the intact rows, so each case is refused for its own change and not for one
        // left by the case before.
        rows.assign(std::begin(kValueRows), std::end(kValueRows));
        c.change(rows);
        EXPECT_FALSE(well_formed(table())) << c.what;
    }
}

// The tools' copy of a table follows a row that changes, and only that row.
TEST(ValueSchema, TheToolsCopyFollowsAChangedRow) {
    std::vector<ValueRow> rows(std::begin(kValueRows), std::end(kValueRows));
    const ValueTable library = kValueTable;
    // These two become the expected results: taken from the unchanged table, then patched by hand
    // in the slots that the changed row should alter.
    std::vector<std::string> texts = tools::value_texts(library);
    std::vector<float> numbers = tools::value_numbers(library);
    // Three texts per row (key, label, effect name) and four numbers, of which the second is the
    // maximum and the last the band's centre. Row r therefore starts at 3 * r and 4 * r.
    ASSERT_EQ(texts.size(), 3 * library.size);
    ASSERT_EQ(numbers.size(), 4 * library.size);
    const size_t eq10 = static_cast<size_t>(value_index("eq10", library));
    const size_t treble = static_cast<size_t>(value_index("treble_boost", library));
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 3 * eq10, texts.begin() + 3 * eq10 + 3),
              (std::vector<std::string>{"eq10", "16 kHz", "Equalizer"}));
    EXPECT_EQ(std::vector<float>(numbers.begin() + 4 * treble, numbers.begin() + 4 * treble + 4),
              (std::vector<float>{0.0f, 2.5f, 2.0f, 0.0f}));

    rows[eq10].label = "12 kHz";
    rows[eq10].band_hz = 12000.0f;
    rows[eq10].maximum = 6.0f;
    // Only the slots of eq10 are patched. The full vectors are compared below, so a difference in
    // another row fails as well.
    texts[3 * eq10 + 1] = "12 kHz";
    numbers[4 * eq10 + 1] = 6.0f;
    numbers[4 * eq10 + 3] = 12000.0f;
    const ValueTable changed{rows.data(), rows.size()};
    EXPECT_EQ(tools::value_texts(changed), texts);
    EXPECT_EQ(tools::value_numbers(changed), numbers);
}

}  // namespace
}  // namespace corvassa::test
