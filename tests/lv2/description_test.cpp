// The bundle's descriptions follow the value table they are written from,
// and the library's table keeps the port symbols hosts have saved.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/value_schema.h"
#include "lv2/description.h"

namespace corvassa::lv2 {
namespace {

// Saved sessions, the presets and examples/pipewire-corvassa.conf bind to
// these symbols at these indices: they never change.
TEST(Lv2Description, ValuePortsKeepTheirSymbolsAndIndices) {
    const std::vector<std::string> saved = {
        "bass_boost", "treble_boost", "spatial_width", "clarity", "volume_boost", "dynamic_range",
        "eq1",        "eq2",          "eq3",           "eq4",     "eq5",          "eq6",
        "eq7",        "eq8",          "eq9",           "eq10"};
    const std::string text = plugins_description(kValueTable);
    const std::string stereo = text.substr(0, text.find("<urn:corvassa:mono>"));
    const std::regex port(R"re(lv2:index (\d+) ;\n    lv2:symbol "(\w+)")re");
    std::vector<std::string> symbols;
    for (std::sregex_iterator it(stereo.begin(), stereo.end(), port), end; it != end; ++it) {
        EXPECT_EQ(std::stoul((*it)[1]), symbols.size());
        symbols.push_back((*it)[2]);
    }
    ASSERT_GE(symbols.size(), saved.size());
    symbols.resize(saved.size());
    EXPECT_EQ(symbols, saved);
    EXPECT_EQ(check_keys(kValueTable), "");
}

// The library's table with one row changed.
struct ChangedTable {
    std::vector<ValueRow> rows{std::begin(kValueRows), std::end(kValueRows)};
    ValueTable table() const { return {rows.data(), rows.size()}; }
};

TEST(Lv2Description, EveryOutputFollowsAChangedRow) {
    ChangedTable changed;
    ValueRow& treble = changed.rows[1];
    treble.label = "Air";
    treble.maximum = 3.5f;
    treble.default_value = 1.0f;

    // The port description: the treble port's name, default and maximum,
    // nothing else.
    std::string expected = plugins_description(kValueTable);
    const std::string before =
        "lv2:symbol \"treble_boost\" ;\n    lv2:name \"Treble boost\" ;\n"
        "    lv2:default 2.0 ;\n    lv2:minimum 0.0 ;\n    lv2:maximum 2.5 ;";
    const std::string after =
        "lv2:symbol \"treble_boost\" ;\n    lv2:name \"Air\" ;\n"
        "    lv2:default 1.0 ;\n    lv2:minimum 0.0 ;\n    lv2:maximum 3.5 ;";
    for (size_t at; (at = expected.find(before)) != std::string::npos;)
        expected.replace(at, before.size(), after);
    EXPECT_EQ(plugins_description(changed.table()), expected);

    // The table's lines for scripts.
    std::string lines = table_lines(kValueTable);
    const std::string old_line = "treble_boost\tTreble boost\t0.0\t2.5\t2.0\t0.0\tTrebleBoost\n";
    ASSERT_NE(lines.find(old_line), std::string::npos) << lines;
    lines.replace(lines.find(old_line), old_line.size(),
                  "treble_boost\tAir\t0.0\t3.5\t1.0\t0.0\tTrebleBoost\n");
    EXPECT_EQ(table_lines(changed.table()), lines);

    // A key the loader does not read at the row's place fails the build.
    changed.rows[1].key = "treble";
    EXPECT_EQ(check_keys(changed.table()), "port 1 (treble) is not the key of value 1");
    changed.rows[1].key = "clarity";
    EXPECT_EQ(check_keys(changed.table()), "port 1 (clarity) is not the key of value 1");
}

TEST(Lv2Description, PresetsNameEachValueByItsRowsKey) {
    ChangedTable changed;
    const Preset preset{"warm", std::vector<float>(changed.rows.size(), 0.5f)};
    std::string expected = presets_description(kValueTable, {preset});
    changed.rows[6].key = "low";
    const std::string text = presets_description(changed.table(), {preset});
    for (size_t at; (at = expected.find("\"eq1\"")) != std::string::npos;) expected.replace(at, 5, "\"low\"");
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace corvassa::lv2
