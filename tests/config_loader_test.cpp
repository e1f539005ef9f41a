#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <thread>

#include "core/audio_processor.h"
#include "jni/host_record.h"
#include "core/config_loader.h"
#include "effects/bass_boost.h"
#include "effects/equalizer.h"
#include "effects/spatial_effect.h"
#include "test_file_system.h"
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

TEST(ConfigFileTest, LongLinesAndManyLinesUpToTheSizeLimitAreRead) {
    std::string contents = "bass_boost 1 " + std::string(30000, 'x') + "\n";
    for (int i = 0; i < 3000; ++i) contents += "junk line\n";
    contents += "treble_boost 7";
    contents.resize(kMaxConfigBytes, ' ');  // exactly at the limit
    const AudioParams p = load(contents);
    EXPECT_EQ(p.bass_boost, 1.0f);
    EXPECT_EQ(p.treble_boost, 7.0f);
}

// Each value text as the last word of a line, read by the loader and by
// std::istream >> float in the classic locale: the same outcome, skipped or
// the same bits. Hex, inf and nan, incomplete exponents, overflow and
// underflow, and digit strings too long for any float among them.
TEST(ConfigLineTest, ValuesReadExactlyAsIstreamReadsThem) {
    const std::string many_digits(5000, '7');
    const std::string values[] = {
        "0x1p3", "0X10", "inf", "-inf", "INF", "nan", "-nan", "infinity", "1e", "1E", "1e+",
        "1e-", "1e+-5", "1E5", "1e+5", "1e-5", "e5", ".", "-.", "+", "-", "+-1", "--1", ".5",
        "-.5", "5.", "1.5dB", "1e5e3", "1e5.5", "1..2", "1.2.3", "00012.50", "000", "-0",
        "-0.0", "0e0", "0.e1", ".e1", "1e-50", "-1e-50", "1e-45", "1.4e-45", "7e-46",
        "1.17549435e-38", "3.4028235e38", "3.40282356e38", "3.4028236e38", "-3.4028236e38",
        "1e39", "-1e39", "1e400", "1e0000000000000000000001", "1e-99999999999", "12abc",
        "1,5", "0.1", "0.3", "3.14159265358979323846264338327950288", "0." + many_digits,
        many_digits, many_digits + "e-4980", "0000" + many_digits + ".5e-4990", "\x01",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value.substr(0, 40));
        const std::string line = "clarity " + value;
        AudioParams params;
        apply_config_line(line, params);
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        std::string key;
        float expected = 2.0f;  // unchanged when the line is skipped
        float read;
        if (in >> key >> read) expected = read;
        EXPECT_EQ(bits(params.clarity), bits(expected)) << params.clarity << " != " << expected;
    }
}

// Every field NaN, so that any value a load writes shows.
AudioParams marked_record() {
    AudioParams p;
    for (int f = 0; f < kConfigFieldCount; ++f) config_field(p, f) = std::nanf("");
    return p;
}

// One line, what the per-line reading says of it, and what the library's
// own load of a file holding that line does: it writes the value exactly
// when the status says the value is stored.
struct StatusCase {
    std::string line;
    ConfigLineStatus status;
    int field;  // -1: none
    float value;
    std::string ignored_in_key;
    std::string ignored;
};

TEST(ConfigLineTest, StatusOfEachLineMatchesTheLoad) {
    using S = ConfigLineStatus;
    const StatusCase cases[] = {
        {"bass_boost 3", S::kApplied, 0, 3.0f, "", ""},
        {"  bass_boost\t3 and words", S::kApplied, 0, 3.0f, "", ""},
        {"bass_boost 1 # note", S::kApplied, 0, 1.0f, "", ""},
        {"bass_boost 3\r", S::kApplied, 0, 3.0f, "", ""},
        {"dynamic_range -2.5e1", S::kApplied, 5, -25.0f, "", ""},
        {"eq05 1", S::kApplied, 10, 1.0f, "", ""},
        {"eq+5 1", S::kApplied, 10, 1.0f, "", ""},
        {"eq10 0.5", S::kApplied, 15, 0.5f, "", ""},
        {"eq3 1e-50", S::kApplied, 8, 0.0f, "", ""},  // too small: zero
        // Text glued to the number: the number is read, the rest passed over.
        {"eq6 1,5", S::kIgnoredText, 11, 1.0f, "", ",5"},
        {"eq3 0x10", S::kIgnoredText, 8, 0.0f, "", "x10"},
        {"volume_boost 0.5x", S::kIgnoredText, 4, 0.5f, "", "x"},
        {"volume_boost 0.5x louder", S::kIgnoredText, 4, 0.5f, "", "x"},
        {"treble_boost 1.5dB", S::kIgnoredText, 1, 1.5f, "", "dB"},
        {"clarity 1e5e3", S::kIgnoredText, 3, 1e5f, "", "e3"},
        {"clarity 1..2", S::kIgnoredText, 3, 1.0f, "", ".2"},
        {std::string("clarity 3\0", 10), S::kIgnoredText, 3, 3.0f, "", std::string(1, '\0')},
        // Text after a band number.
        {"eq3x 1", S::kIgnoredText, 8, 1.0f, "x", ""},
        {"eq3.5 1", S::kIgnoredText, 8, 1.0f, ".5", ""},
        {"eq03x 1.25y", S::kIgnoredText, 8, 1.25f, "x", "y"},
        // Known keys without a number the loader can read.
        {"bass_boost", S::kNoNumber, 0, 0, "", ""},
        {"bass_boost abc", S::kNoNumber, 0, 0, "", ""},
        {"bass_boost 1e", S::kNoNumber, 0, 0, "", ""},
        {"bass_boost .", S::kNoNumber, 0, 0, "", ""},
        {"bass_boost nan", S::kNoNumber, 0, 0, "", ""},
        {"eq2 # 3", S::kNoNumber, 7, 0, "", ""},
        {"bass_boost 1e50", S::kTooLarge, 0, 0, "", ""},
        {"eq1 -1e39", S::kTooLarge, 6, 0, "", ""},
        // Keys that name nothing, whatever follows.
        {"BASS_BOOST 3", S::kUnknownKey, -1, 0, "", ""},
        {"bass_boost=3", S::kUnknownKey, -1, 0, "", ""},
        {"bass_bost 3", S::kUnknownKey, -1, 0, "", ""},
        {"eq0 1", S::kUnknownKey, -1, 0, "", ""},
        {"eq11 1", S::kUnknownKey, -1, 0, "", ""},
        {"eq-0 1", S::kUnknownKey, -1, 0, "", ""},
        {"eq 1", S::kUnknownKey, -1, 0, "", ""},
        {"eqx 1", S::kUnknownKey, -1, 0, "", ""},
        {"eq99999999999 1", S::kUnknownKey, -1, 0, "", ""},
        {"# bass_boost 3", S::kRemark, -1, 0, "", ""},
        {"#bass_boost 3", S::kRemark, -1, 0, "", ""},
        {"", S::kBlank, -1, 0, "", ""},
        {" \t\v\f\r", S::kBlank, -1, 0, "", ""},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string scratch;
        const ConfigLine line = read_config_line(c.line, scratch);
        EXPECT_EQ(static_cast<int>(line.status), static_cast<int>(c.status));
        const bool named = c.status != S::kUnknownKey && c.status != S::kRemark && c.status != S::kBlank;
        EXPECT_EQ(line.field, named ? c.field : -1);
        EXPECT_EQ(line.ignored_in_key, c.ignored_in_key);
        EXPECT_EQ(line.ignored, c.ignored);
        if (line.stored()) {
            EXPECT_EQ(bits(line.value), bits(c.value));
        }

        // The library's load of a file of this line alone.
        AudioParams loaded = marked_record();
        ConfigFile file(c.line);
        ASSERT_TRUE(read_config_file(file.path(), loaded));
        for (int f = 0; f < kConfigFieldCount; ++f) {
            const float v = config_field(loaded, f);
            if (line.stored() && f == c.field) {
                EXPECT_EQ(bits(v), bits(c.value)) << "field " << f;
            } else {
                EXPECT_TRUE(std::isnan(v)) << "field " << f << " = " << v;
            }
        }
    }
}

// The reader walks a file's lines as the load does: the mark, CR LF, a last
// line without LF; what it says is stored is what the load writes.
TEST(ConfigFileTest, LineReaderGivesTheLinesAndValuesTheLoadReads) {
    const std::string text =
        "\xEF\xBB\xBF" "bass_boost 1\r\n\nbass_bost 2\neq3x 4\n# eq4 5\r\nclarity 6dB\nclarity 7";
    ConfigLineReader reader(text);
    std::string_view line_text;
    ConfigLine line;
    std::vector<std::string> texts;
    std::vector<ConfigLineStatus> statuses;
    AudioParams applied = marked_record();
    while (reader.next(line_text, line)) {
        texts.emplace_back(line_text);
        statuses.push_back(line.status);
        if (line.stored()) config_field(applied, line.field) = line.value;
    }
    using S = ConfigLineStatus;
    EXPECT_EQ(texts, (std::vector<std::string>{"bass_boost 1\r", "", "bass_bost 2", "eq3x 4", "# eq4 5\r",
                                               "clarity 6dB", "clarity 7"}));
    EXPECT_EQ(statuses, (std::vector<S>{S::kApplied, S::kBlank, S::kUnknownKey, S::kIgnoredText, S::kRemark,
                                        S::kIgnoredText, S::kApplied}));
    AudioParams loaded = marked_record();
    ConfigFile file(text);
    ASSERT_TRUE(read_config_file(file.path(), loaded));
    for (int f = 0; f < kConfigFieldCount; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(same_value_bits(config_field(applied, f), config_field(loaded, f)));
    }
    EXPECT_EQ(loaded.clarity, 7.0f);
    EXPECT_EQ(loaded.eq_gains[2], 4.0f);
}

// The whole file as the load reads it, with nothing logged; refused where
// the load is refused.
TEST(ConfigFileTest, ContentsReadAsTheLoadReadsThem) {
    const std::string text = "clarity 3\n" + std::string(100, 'x');
    ConfigFile file(text);
    std::string contents;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(read_config_contents(file.path(), contents));
    EXPECT_EQ(contents, text);
    EXPECT_FALSE(read_config_contents("/nonexistent/corvassa.conf", contents));
    EXPECT_FALSE(read_config_contents("/tmp", contents));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class LoadConfigTest : public FreshParams {};

TEST_F(LoadConfigTest, UnnamedKeysKeepTheirValuesAndAllAreFannedOut) {
    AudioProcessor processor(current_params, "phone");
    ConfigFile first("bass_boost 5\n");
    ConfigFile second("treble_boost 1\n");
    ASSERT_TRUE(load_config(&processor, first.path()));
    auto& bass = processor.get<BassBoost>();
    bass.gain = 0.0f;  // the second load must pass 5.0 to the bass boost again
    ASSERT_TRUE(load_config(&processor, second.path()));
    EXPECT_EQ(current_params.bass_boost, 5.0f);
    EXPECT_EQ(current_params.treble_boost, 1.0f);
    EXPECT_EQ(bass.gain, 10.0f);
}

TEST_F(LoadConfigTest, EmptyFileFansOutCurrentValues) {
    AudioProcessor processor(current_params, "phone");
    ConfigFile empty("");
    EXPECT_TRUE(load_config(&processor, empty.path()));
    EXPECT_EQ(processor.get<SpatialEffect>().width, 4.0f);
    EXPECT_EQ(processor.get<Equalizer>().gains, std::vector<float>(10, 4.0f));
}

// The load fails within a few seconds and writes the one log line.
void expect_failed_load(AudioProcessor& processor, const std::string& path) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(within_seconds(10, [&] { return load_config(&processor, path); }));
    const std::string log = ::testing::internal::GetCapturedStderr();
    // liblog on a desktop writes each entry to standard error.
    const std::string message = kConfigOpenFailedMessage;
    EXPECT_NE(log.find(std::string(kLogTag) + " I "), std::string::npos) << log;
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_EQ(log.find(message), log.rfind(message)) << "one entry";
}

TEST_F(LoadConfigTest, UnopenablePathLogsAndChangesNothing) {
    AudioProcessor processor(current_params, "phone");
    current_params.name = "kept";
    for (const std::string path : {"/nonexistent/corvassa.conf", "", "/tmp"}) {
        SCOPED_TRACE(path);
        expect_failed_load(processor, path);
    }
    EXPECT_EQ(current_params.name, "kept");
    EXPECT_EQ(current_params.spatial_width, 2.0f);
    EXPECT_EQ(processor.get<SpatialEffect>().width, 2.0f);  // raw
}

// Paths that name something other than a small regular file that reads to
// its end, in a directory of their own.
class HostilePaths {
public:
    HostilePaths() {
        char name[] = "/tmp/corvassa-hostile-XXXXXX";
        dir_ = mkdtemp(name);
        const std::string plain = dir_ + "/plain.conf";
        std::ofstream(plain) << "clarity 9\n";
        const std::string fifo = dir_ + "/fifo";
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A gigabyte that takes no disk space.
        const std::string sparse = dir_ + "/sparse";
        const int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
        EXPECT_EQ(ftruncate(fd, off_t{1} << 30), 0);
        close(fd);
        // Good lines first, one byte over the limit.
        std::string big;
        while (big.size() < kMaxConfigBytes) big += "clarity 9\n";
        big.resize(kMaxConfigBytes + 1, '\n');
        std::ofstream(dir_ + "/big.conf", std::ios::binary) << big;
        const std::string socket_path = dir_ + "/socket";
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        paths_ = {fifo, sparse, dir_ + "/big.conf", socket_path,
                  // A NUL byte ends the name a C string would pass on.
                  plain + std::string(1, '\0') + "x",
                  // Devices that never end or hand out nothing.
                  "/dev/zero", "/dev/urandom", "/dev/null",
                  // The first read fails (EIO); the next reports no size and
                  // reads on for gigabytes.
                  "/proc/self/mem", "/proc/self/pagemap"};
    }
    ~HostilePaths() {
        close(socket_);
        for (const char* name : {"plain.conf", "fifo", "sparse", "big.conf", "socket"})
            std::remove((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }
    const std::vector<std::string>& paths() const { return paths_; }
    std::string fifo() const { return dir_ + "/fifo"; }

private:
    std::string dir_;
    int socket_ = -1;
    std::vector<std::string> paths_;
};

TEST_F(LoadConfigTest, AnythingButASmallRegularFileFailsAtOnceAndChangesNothing) {
    const HostilePaths hostile;
    AudioProcessor processor(current_params, "phone");
    ConfigFile good("clarity 3\neq2 5\n");
    ASSERT_TRUE(load_config(&processor, good.path()));
    const AudioParams before = current_params;
    auto& bass = processor.get<BassBoost>();
    for (const std::string& path : hostile.paths()) {
        SCOPED_TRACE(path.c_str());
        bass.gain = -1.0f;  // a fan-out would map it again
        expect_failed_load(processor, path);
        EXPECT_EQ(bits(current_params.clarity), bits(before.clarity));
        EXPECT_EQ(current_params.eq_gains, before.eq_gains);
        EXPECT_EQ(bass.gain, -1.0f);
    }
}

// Files whose reads misbehave, served through FUSE: reads interrupted
// forever fail the load like any read error; a few interruptions, or reads
// that take long, still load the file, in as long as the reads take.
TEST_F(LoadConfigTest, InterruptedAndSlowReads) {
    const std::string contents = "clarity 9\neq2 7\n";
    TestFileSystem fs({{"interrupted", contents, -1, 0},
                       {"interrupted-thrice", contents, 3, 0},
                       {"slow", contents, 0, 300}});
    if (!fs.mounted()) GTEST_SKIP() << fs.why();
    AudioProcessor processor(current_params, "phone");
    ConfigFile good("clarity 3\n");
    ASSERT_TRUE(load_config(&processor, good.path()));
    auto& bass = processor.get<BassBoost>();
    bass.gain = -1.0f;  // a fan-out would map it again
    expect_failed_load(processor, fs.path("interrupted"));
    EXPECT_EQ(current_params.clarity, 3.0f);
    EXPECT_EQ(current_params.eq_gains[1], 2.0f);
    EXPECT_EQ(bass.gain, -1.0f);

    for (const char* name : {"interrupted-thrice", "slow"}) {
        SCOPED_TRACE(name);
        current_params.clarity = 3.0f;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(within_seconds(10, [&] { return load_config(&processor, fs.path(name)); }));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(current_params.clarity, 9.0f);
        EXPECT_EQ(current_params.eq_gains[1], 7.0f);
        if (std::string(name) == "slow") {
            EXPECT_GE(took, std::chrono::milliseconds(300));
        }
    }
}

// Tearing the file system down ends even when the server never sees its
// SIGTERM (as under valgrind, where the server's read is resumed after the
// handler): the mount is detached, and the mount point goes with it.
TEST(TestFileSystemTest, TeardownEndsAServerThatIgnoresSigterm) {
    std::string mount_point;
    const bool torn_down = within_seconds(30, [&] {
        TestFileSystem fs({{"file", "clarity 1\n", 0, 0}}, {.server_ignores_sigterm = true});
        if (!fs.mounted()) return false;
        mount_point = fs.path("");
        return true;
    });
    if (!torn_down) GTEST_SKIP() << "FUSE is not available here";
    struct stat info;
    EXPECT_NE(stat(mount_point.c_str(), &info), 0) << mount_point << " is still there";
}

// A writer waiting in open() for a reader of a FIFO is not let through by a
// load of that FIFO: it would go on to write into a pipe nobody reads.
TEST_F(LoadConfigTest, WriterWaitingOnAFifoKeepsWaiting) {
    const HostilePaths hostile;
    const std::string fifo = hostile.fifo();
    std::atomic<pid_t> writer_tid{0};
    std::atomic<bool> opened{false};
    std::thread writer([&] {
        writer_tid = static_cast<pid_t>(syscall(SYS_gettid));
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        opened = true;
        if (fd >= 0) close(fd);
    });
    // Wait until the writer sleeps (in open, as nothing else can block it).
    while (writer_tid == 0) std::this_thread::yield();
    const std::string stat_path = "/proc/self/task/" + std::to_string(writer_tid.load()) + "/stat";
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat(stat_path);
        std::string line;
        std::getline(stat, line);
        const size_t state = line.rfind(')');
        if (state != std::string::npos && line.compare(state, 3, ") S") == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(opened);

    AudioProcessor processor(current_params, "phone");
    expect_failed_load(processor, fifo);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(opened) << "the load released the writer";

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets it go
    writer.join();
    if (reader >= 0) close(reader);
}

// A session leader without a controlling terminal takes the first terminal
// it opens without O_NOCTTY as its own, and dies of SIGHUP when it hangs up.
TEST(ConfigFileTest, TerminalNeverBecomesTheControllingOne) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr)
        GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    const std::string terminal = ptsname(master);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setsid() < 0) _exit(2);
        AudioParams params;
        if (read_config_file(terminal, params)) _exit(3);
        // /dev/tty opens only for a process with a controlling terminal.
        _exit(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC) < 0 ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(within_seconds(10, [&] { return waitpid(child, &status, 0); }), child);
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the terminal became the controlling one, 2: no new session, 3: it loaded";
}

TEST(ConfigFileTest, ByteOrderMarkIsSkippedAtTheStartOnly) {
    const AudioParams p = load("\xEF\xBB\xBF" "clarity 4\n\xEF\xBB\xBF" "bass_boost 3\n");
    EXPECT_EQ(p.clarity, 4.0f);
    EXPECT_EQ(p.bass_boost, 2.0f);  // its key begins with the mark
    EXPECT_EQ(load("\xEF\xBB\xBF").clarity, 2.0f);
    EXPECT_EQ(load("\xEF\xBB" "clarity 4").clarity, 2.0f);  // not a whole mark
}

// Enormous settings, one block, then sane ones: the first block after them
// is already sound.
TEST_F(LoadConfigTest, SaneSettingsAfterEnormousOnesSoundAtOnce) {
    for (const char* eq : {"1e19", "1e10", "1e30"}) {
        SCOPED_TRACE(eq);
        current_params = AudioParams();
        AudioProcessor processor(current_params, "phone");
        ConfigFile enormous(std::string("bass_boost 3e38\neq4 ") + eq + "\neq6 " + eq + "\n");
        ConfigFile sane("bass_boost 2\neq4 2\neq6 2\n");
        std::vector<float> sine(960);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i / 2) / 48000.0f);
        ASSERT_TRUE(load_config(&processor, enormous.path()));
        std::vector<float> block = sine;
        processor.process_samples(block.data(), block.data(), block.size(), 2, 48000);
        ASSERT_TRUE(load_config(&processor, sane.path()));
        block = sine;
        processor.process_samples(block.data(), block.data(), block.size(), 2, 48000);
        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_TRUE(std::isfinite(block[i]) && std::fabs(block[i]) < 1000.0f) << i << ": " << block[i];
    }
}

}  // namespace
}  // namespace corvassa::test
