#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/audio_processor.h"
#include "core/config_loader.h"
#include "effects/bass_boost.h"
#include "effects/equalizer.h"
#include "effects/spatial_effect.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

// A configuration file in the test's temporary directory.
class ConfigFile {
public:
    explicit ConfigFile(const std::string& contents) {
        char name[] = "/tmp/corvassa-config-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        ssize_t written = write(fd, contents.data(), contents.size());
        EXPECT_EQ(written, static_cast<ssize_t>(contents.size()));
        close(fd);
    }
    ~ConfigFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

AudioParams load(const std::string& contents) {
    AudioParams params;
    ConfigFile file(contents);
    EXPECT_TRUE(read_config_file(file.path(), params));
    return params;
}

// One line and the one field it must change (nullptr: nothing changes).
struct LineCase {
    const char* line;
    float AudioParams::*field;
    int band;  // eq_gains index, or -1
    float value;
};

TEST(ConfigLineTest, GrammarTable) {
    using P = AudioParams;
    const LineCase cases[] = {
        {"bass_boost 3", &P::bass_boost, -1, 3.0f},
        {"  bass_boost\t3 and words", &P::bass_boost, -1, 3.0f},
        {"bass_boost 1 # note", &P::bass_boost, -1, 1.0f},
        {"treble_boost 1.5", &P::treble_boost, -1, 1.5f},
        {"spatial_width 0.6", &P::spatial_width, -1, 0.6f},
        {"clarity +1.2e0", &P::clarity, -1, 1.2f},
        {"volume_boost 1", &P::volume_boost, -1, 1.0f},
        {"dynamic_range -2.5", &P::dynamic_range, -1, -2.5f},
        {"bass_boost 3\r", &P::bass_boost, -1, 3.0f},
        {"eq3 -6", nullptr, 2, -6.0f},
        {"eq1 4", nullptr, 0, 4.0f},
        {"eq10 1", nullptr, 9, 1.0f},
        {"eq05 1", nullptr, 4, 1.0f},
        {"eq+5 1", nullptr, 4, 1.0f},
        {"eq3x 1", nullptr, 2, 1.0f},
        {"eq3.5 1", nullptr, 2, 1.0f},
        {"eq000000000000000007 1", nullptr, 6, 1.0f},
        {"BASS_BOOST 3", nullptr, -1, 0},
        {"bass_boost=3", nullptr, -1, 0},
        {"bass_boost", nullptr, -1, 0},
        {"bass_boost abc", nullptr, -1, 0},
        {"bass_boost 1e50", nullptr, -1, 0},
        {"bass_boost_x 3", nullptr, -1, 0},
        {"xbass_boost 3", nullptr, -1, 0},
        {"# bass_boost 3", nullptr, -1, 0},
        {"#bass_boost 3", nullptr, -1, 0},
        {"", nullptr, -1, 0},
        {" \t\v\f\r", nullptr, -1, 0},
        {"eq0 1", nullptr, -1, 0},
        {"eq11 1", nullptr, -1, 0},
        {"eq-1 1", nullptr, -1, 0},
        {"eq-0 1", nullptr, -1, 0},
        {"eq 1", nullptr, -1, 0},
        {"eq", nullptr, -1, 0},
        {"eqx 1", nullptr, -1, 0},
        {"eq+ 1", nullptr, -1, 0},
        {"equalizer 1", nullptr, -1, 0},
        {"eq99999999999 1", nullptr, -1, 0},
        {"eq4294967297 1", nullptr, -1, 0},
        {"EQ3 1", nullptr, -1, 0},
    };
    for (const LineCase& c : cases) {
        AudioParams params;
        params.name = "untouched";
        apply_config_line(c.line, params);
        AudioParams expected;
        expected.name = "untouched";
        if (c.field) expected.*(c.field) = c.value;
        if (c.band >= 0) expected.eq_gains[c.band] = c.value;
        SCOPED_TRACE(c.line);
        EXPECT_EQ(bits(params.bass_boost), bits(expected.bass_boost));
        EXPECT_EQ(bits(params.treble_boost), bits(expected.treble_boost));
        EXPECT_EQ(bits(params.spatial_width), bits(expected.spatial_width));
        EXPECT_EQ(bits(params.clarity), bits(expected.clarity));
        EXPECT_EQ(bits(params.volume_boost), bits(expected.volume_boost));
        EXPECT_EQ(bits(params.dynamic_range), bits(expected.dynamic_range));
        EXPECT_EQ(params.eq_gains, expected.eq_gains);
        EXPECT_EQ(params.name, "untouched");
    }
}

TEST(ConfigLineTest, NulBytesAreOrdinaryKeyCharacters) {
    AudioParams params;
    apply_config_line(std::string("bass_boost\0 3", 13), params);
    apply_config_line(std::string("clarity 3\0", 10), params);
    EXPECT_EQ(params.bass_boost, 2.0f);
    EXPECT_EQ(params.clarity, 3.0f);
}

TEST(ConfigFileTest, ExampleFileWithCrLfAndNoFinalNewline) {
    const AudioParams p = load(
        "bass_boost 3.0\r\ntreble_boost 1.5\r\nspatial_width 0.6\r\nclarity 1.2\r\n"
        "volume_boost 1\r\ndynamic_range 2.5\r\neq1 4\r\neq10 1.5");
    EXPECT_EQ(p.bass_boost, 3.0f);
    EXPECT_EQ(p.treble_boost, 1.5f);
    EXPECT_EQ(p.spatial_width, 0.6f);
    EXPECT_EQ(p.clarity, 1.2f);
    EXPECT_EQ(p.volume_boost, 1.0f);
    EXPECT_EQ(p.dynamic_range, 2.5f);
    EXPECT_EQ(p.eq_gains[0], 4.0f);
    EXPECT_EQ(p.eq_gains[9], 1.5f);
    EXPECT_EQ(p.eq_gains[1], 2.0f);
}

TEST(ConfigFileTest, SkippedLinesHideNothingAndLaterKeysWin) {
    const AudioParams p = load("eq 1\nequalizer 1\nclarity 4\nclarity 1\nclarity 5\neq3 7\neq03 8\n");
    EXPECT_EQ(p.clarity, 5.0f);
    EXPECT_EQ(p.eq_gains[2], 8.0f);
}

TEST(ConfigFileTest, LongLinesAndManyLinesAreRead) {
    std::string contents = "bass_boost 1 " + std::string(100000, 'x') + "\n";
    for (int i = 0; i < 10000; ++i) contents += "junk line\n";
    contents += "treble_boost 7\n";
    const AudioParams p = load(contents);
    EXPECT_EQ(p.bass_boost, 1.0f);
    EXPECT_EQ(p.treble_boost, 7.0f);
}

class LoadConfigTest : public FreshParams {};

TEST_F(LoadConfigTest, UnnamedKeysKeepTheirValuesAndAllAreFannedOut) {
    AudioProcessor processor("phone");
    ConfigFile first("bass_boost 5\n");
    ConfigFile second("treble_boost 1\n");
    ASSERT_TRUE(processor.load_config(first.path()));
    auto& bass = dynamic_cast<BassBoost&>(*processor.effects[0]);
    bass.gain = 0.0f;  // the second load must pass 5.0 to the bass boost again
    ASSERT_TRUE(processor.load_config(second.path()));
    EXPECT_EQ(current_params.bass_boost, 5.0f);
    EXPECT_EQ(current_params.treble_boost, 1.0f);
    EXPECT_EQ(bass.gain, 10.0f);
}

TEST_F(LoadConfigTest, EmptyFileFansOutCurrentValues) {
    AudioProcessor processor("phone");
    ConfigFile empty("");
    EXPECT_TRUE(processor.load_config(empty.path()));
    EXPECT_EQ(dynamic_cast<SpatialEffect&>(*processor.effects[2]).width, 4.0f);
    EXPECT_EQ(processor.equalizer->gains, std::vector<float>(10, 4.0f));
}

TEST_F(LoadConfigTest, UnopenablePathLogsAndChangesNothing) {
    AudioProcessor processor("phone");
    current_params.name = "kept";
    for (const std::string path : {"/nonexistent/corvassa.conf", "", "/tmp"}) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(processor.load_config(path));
        const std::string log = ::testing::internal::GetCapturedStderr();
        // liblog on a desktop writes each entry to standard error.
        EXPECT_NE(log.find("Corvassa"), std::string::npos) << log;
        EXPECT_NE(log.find("无法打开配置文件"), std::string::npos) << log;
        EXPECT_EQ(log.find("无法打开配置文件"), log.rfind("无法打开配置文件")) << "one entry";
    }
    EXPECT_EQ(current_params.name, "kept");
    EXPECT_EQ(current_params.spatial_width, 2.0f);
    EXPECT_EQ(dynamic_cast<SpatialEffect&>(*processor.effects[2]).width, 2.0f);  // raw
}

}  // namespace
}  // namespace corvassa::test
