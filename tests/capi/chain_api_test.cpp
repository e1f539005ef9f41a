// The C API against the JNI path: the same processor driven as the JNI glue
// drives it (the process-wide record of host_record, processAudio's one
// block per call) gives the reference bits; libcorvassa_chain.so must give
// them for every call both accept. Then what the C API adds: its own values
// per handle, refused arguments that change nothing, prepare's bounds, the
// caller's floating-point mode, and its tables.

#include "corvassa/chain.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/audio_processor.h"
#include "core/config_loader.h"
#include "jni/host_record.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

// Keeps a file on disk for as long as the object lives. The pointer from path() points into path_,
// so it must not outlive the object, and a copy would remove the same file a second time, so hold
// it as a local or behind a unique_ptr.
class TempFile {
public:
    explicit TempFile(const std::string& contents) {
        // mkstemp overwrites the six X characters in place, so the template has to be a writable
        // array and path_ is taken after the call.
        char name[] = "/tmp/corvassa-capi-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        // Also catches a failed mkstemp: write on descriptor -1 returns -1, which equals no size.
        // Empty contents expect 0 bytes written and still leave an existing, readable file.
        EXPECT_EQ(write(fd, contents.data(), contents.size()),
                  static_cast<ssize_t>(contents.size()));
        close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

struct ChainDeleter {
    void operator()(corvassa_chain* chain) const { corvassa_chain_destroy(chain); }
};
using ChainPtr = std::unique_ptr<corvassa_chain, ChainDeleter>;

// EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
// function with a result. On failure the caller goes on with a null handle.
ChainPtr make_chain(const char* device) {
    ChainPtr chain(corvassa_chain_create(device));
    EXPECT_NE(chain, nullptr);
    return chain;
}

// Tones and noise from loud to beyond full scale, then silence, so that
// states decay through the subnormal range.
std::vector<float> test_signal(size_t frames, int32_t channels, uint32_t seed) {
    // The buffer starts as zeros and the loop stops at `loud`, so the last quarter stays silent:
    // of 9000 frames, 6750 carry signal and 2250 are zero.
    std::vector<float> s(frames * static_cast<size_t>(channels), 0.0f);
    // Unsigned arithmetic wraps modulo 2^32 here and in the loop, so a seed gives the same
    // sequence on every run; both paths of a comparison rely on that.
    uint32_t state = seed * 2654435761u + 1;
    const size_t loud = frames - frames / 4;
    for (size_t f = 0; f < loud; ++f) {
        // The level climbs from 0.05 towards 1.45. With the tone weighted 0.7 and the noise
        // reaching 0.3 * 0.5, a sample is bounded by 0.85 of the level, about 1.23 at the end,
        // which is past full scale.
        const float level = 0.05f + 1.4f * static_cast<float>(f) / static_cast<float>(loud);
        for (int32_t c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            // The shift keeps the upper 24 bits, which a float holds exactly; dividing by 2^24 and
            // subtracting 0.5 gives noise from -0.5 up to, but not including, 0.5.
            const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
            // The factor c + 1 gives every channel its own frequency, so swapped or mixed-up
            // channels change the output bits.
            const float tone = std::sin(0.013f * static_cast<float>(f) * static_cast<float>(c + 1));
            s[f * channels + c] = level * (0.7f * tone + 0.3f * noise);
        }
    }
    return s;
}

// How a scenario sets the values: none (the raw defaults), a config file,
// or updateAudioParams / set_values.
struct Scenario {
    const char* name;
    const char* device;
    const char* config;  // file contents, or nullptr for no file
    bool set_values;     // then the values below, after the file
    float values[kConfigFieldCount];
    int32_t channels;
    int32_t rate;
    int32_t block;
    // Frames per channel, not samples. It need not be a multiple of `block`: 9000 frames in blocks
    // of 480 make 18 full blocks and a last one of 360.
    size_t frames;
};

constexpr float kWarm[kConfigFieldCount] = {0.5f,  0.25f, 0.6f, 0.15f, 0.3f, 2.0f,  0.6f,  0.6f,
                                            0.55f, 0.5f,  0.5f, 0.5f,  0.5f, 0.45f, 0.45f, 0.4f};
// Deliberately leaves the range 0 to 1, with values such as 12.5 and -1.0, so both paths must
// treat out-of-range input alike.
constexpr float kOdd[kConfigFieldCount] = {1.5f,  0.5f,  1.2f, 0.8f, 0.7f, 12.5f, 0.3f, 1.1f,
                                           0.25f, 0.75f, 3.0f, 0.2f, 0.6f, -1.0f, 0.5f, 2.5f};
// Names seven of the sixteen values, each equal to its entry in kWarm; the other nine keep what
// the record held before the load.
constexpr const char* kWarmConf =
    "bass_boost 0.5\ntreble_boost 0.25\nspatial_width 0.6\nclarity 0.15\nvolume_boost 0.3\n"
    "eq1 0.6\neq10 0.4\n";

// A nullptr config and an empty one are different cases: the first has no file at all, the second
// a readable file without keys. A row's position also matters, since scenario_values() picks the
// values by index.
const Scenario kScenarios[] = {
    {"raw defaults, stereo", "", nullptr, false, {}, 2, 48000, 480, 9000},
    {"config, stereo, odd block", "", kWarmConf, false, {}, 2, 44100, 333, 9000},
    {"config, mono, tiny blocks", "", kWarmConf, false, {}, 1, 48000, 7, 3000},
    {"config, Pad, 3 channels", "MiPad 6", kWarmConf, false, {}, 3, 32000, 256, 6000},
    {"empty config: mapped defaults, 6 channels", "", "", false, {}, 6, 96000, 1024, 5000},
    {"values, stereo, Pad", "Pad", nullptr, true, {}, 2, 22050, 64, 8000},
    {"config then values, 5 channels", "", kWarmConf, true, {}, 5, 48000, 100, 4000},
    {"values, 33 channels (clip only)", "", nullptr, true, {}, 33, 48000, 50, 1000},
    {"values, single frames", "", nullptr, true, {}, 2, 8000, 1, 500},
};

// Even rows get kWarm and odd rows kOdd, so "values, stereo, Pad" at index 5 runs with kOdd and
// the row after it with kWarm. Inserting a row switches the set for the rows behind it.
const float* scenario_values(size_t index) { return index % 2 == 0 ? kWarm : kOdd; }

// The JNI path: initAudioProcessor(config, device) over the default record,
// updateAudioParams, then one processAudio per block.
std::vector<float> jni_path(const Scenario& s, const float* values, const char* config_path) {
    // The record is process-wide, so it goes back to the defaults before the processor is built on
    // it; otherwise values from an earlier scenario would carry over.
    current_params = AudioParams();
    AudioProcessor processor(current_params, s.device);
    // Without a file the path is empty and opens nothing, while c_api() skips the load altogether.
    // Equal bits therefore also show that this failed load leaves the processor as it was created.
    load_config(&processor, config_path != nullptr ? config_path : "");
    if (s.set_values) {
        AudioParams params;
        for (int f = 0; f < kConfigFieldCount; ++f) config_field(params, f) = values[f];
        update_params(&processor, params);
    }
    std::vector<float> out = test_signal(s.frames, s.channels, 7);
    // Counted in samples: 480 stereo frames are 960.
    const size_t block = static_cast<size_t>(s.block) * s.channels;
    for (size_t at = 0; at < out.size(); at += block) {
        // The last block may be short: 18000 samples in steps of 960 leave 720.
        const size_t n = std::min(block, out.size() - at);
        // Works in place and takes a sample count, where corvassa_chain_process takes frames.
        processor.process_samples(out.data() + at, out.data() + at, n, s.channels, s.rate);
    }
    // Leaves the shared record at its defaults for whatever test runs next in this process.
    current_params = AudioParams();
    return out;
}

// Mirrors jni_path step by step: file first, then values, then the same signal cut at the same
// places. Values set after the file replace what it loaded, so swapping the two steps would change
// the result.
std::vector<float> c_api(const Scenario& s, const float* values, const char* config_path,
                         bool prepare) {
    ChainPtr chain = make_chain(s.device);
    if (config_path != nullptr) {
        EXPECT_EQ(corvassa_chain_load_config(chain.get(), config_path), CORVASSA_OK);
    }
    if (s.set_values) {
        EXPECT_EQ(corvassa_chain_set_values(chain.get(), values), CORVASSA_OK);
    }
    // The bounds are the scenario's own channel count and block length, so full blocks sit exactly
    // on the limit and a short last block falls below it.
    if (prepare) {
        EXPECT_EQ(corvassa_chain_prepare(chain.get(), s.channels, s.block), CORVASSA_OK);
    }
    std::vector<float> out = test_signal(s.frames, s.channels, 7);
    const size_t block = static_cast<size_t>(s.block) * s.channels;
    for (size_t at = 0; at < out.size(); at += block) {
        // The division is exact, because the buffer size and the step are both multiples of the
        // channel count.
        const int32_t frames = static_cast<int32_t>(std::min(block, out.size() - at) / s.channels);
        EXPECT_EQ(corvassa_chain_process(chain.get(), out.data() + at, frames, s.channels, s.rate),
                  CORVASSA_OK);
    }
    return out;
}

TEST(ChainApi, SameBitsAsTheJniPath) {
    for (size_t i = 0; i < std::size(kScenarios); ++i) {
        const Scenario& s = kScenarios[i];
        SCOPED_TRACE(s.name);
        // Declared outside the `if` so that the file still exists for both paths below; `path`
        // points into this object.
        std::unique_ptr<TempFile> file;
        if (s.config != nullptr) file = std::make_unique<TempFile>(s.config);
        const char* path = file ? file->path() : nullptr;
        const std::vector<float> expected = jni_path(s, scenario_values(i), path);
        // Both runs are held to the same reference, so prepare may set bounds but must not alter a
        // single bit of output.
        for (bool prepare : {false, true}) {
            SCOPED_TRACE(prepare ? "prepared" : "not prepared");
            EXPECT_TRUE(same_bits(c_api(s, scenario_values(i), path, prepare), expected));
        }
    }
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves this function but not the
// calling test, which goes on with a partly processed buffer.
void process_all(corvassa_chain* chain, std::vector<float>& samples, int32_t channels,
                 int32_t block, int32_t rate) {
    const size_t step = static_cast<size_t>(block) * channels;
    for (size_t at = 0; at < samples.size(); at += step) {
        const int32_t frames = static_cast<int32_t>(std::min(step, samples.size() - at) / channels);
        ASSERT_EQ(corvassa_chain_process(chain, samples.data() + at, frames, channels, rate),
                  CORVASSA_OK);
    }
}

// Two handles with different values, run block by block in turn and on two
// threads at once, each give what it gives alone.
TEST(ChainApi, EachHandleKeepsItsOwnValuesAndStates) {
    TempFile warm(kWarmConf);
    // Builds a new handle on every call, so it can serve as the reference and run again on the
    // threads. Handle 0 takes the file and signal seed 1, handle 1 takes kOdd, the Pad device and
    // seed 2.
    auto alone = [&](int which) {
        ChainPtr chain = make_chain(which == 0 ? "" : "Pad");
        if (which == 0)
            EXPECT_EQ(corvassa_chain_load_config(chain.get(), warm.path()), CORVASSA_OK);
        else
            EXPECT_EQ(corvassa_chain_set_values(chain.get(), kOdd), CORVASSA_OK);
        std::vector<float> s = test_signal(20000, 2, which + 1);
        process_all(chain.get(), s, 2, 480, 48000);
        return s;
    };
    const std::vector<float> expected[2] = {alone(0), alone(1)};
    // If both outputs were equal, handles that mixed up their values could still pass the checks
    // below.
    ASSERT_FALSE(same_bits(expected[0], expected[1]));

    ChainPtr a = make_chain(""), b = make_chain("Pad");
    ASSERT_EQ(corvassa_chain_load_config(a.get(), warm.path()), CORVASSA_OK);
    ASSERT_EQ(corvassa_chain_set_values(b.get(), kOdd), CORVASSA_OK);
    std::vector<float> sa = test_signal(20000, 2, 1), sb = test_signal(20000, 2, 2);
    // 960 samples are 480 stereo frames, the same cuts as in alone(). Taking turns after every
    // block means that state shared between the handles would leak from one signal into the other.
    for (size_t at = 0; at < sa.size(); at += 960) {
        const int32_t frames = static_cast<int32_t>(std::min<size_t>(960, sa.size() - at) / 2);
        ASSERT_EQ(corvassa_chain_process(a.get(), sa.data() + at, frames, 2, 48000), CORVASSA_OK);
        ASSERT_EQ(corvassa_chain_process(b.get(), sb.data() + at, frames, 2, 48000), CORVASSA_OK);
    }
    EXPECT_TRUE(same_bits(sa, expected[0]));
    EXPECT_TRUE(same_bits(sb, expected[1]));

    std::vector<float> results[2];
    std::thread threads[2];
    // `t` is captured by value because the loop variable changes while the thread runs. The
    // threads write to different elements of `results`, and these are read after both joins.
    for (int t = 0; t < 2; ++t) threads[t] = std::thread([&, t] { results[t] = alone(t); });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(same_bits(results[0], expected[0]));
    EXPECT_TRUE(same_bits(results[1], expected[1]));
}

// The buffer has room for all CORVASSA_VALUE_COUNT values, since the call receives a bare pointer
// and no length.
std::vector<float> get_values(const corvassa_chain* chain) {
    std::vector<float> v(CORVASSA_VALUE_COUNT);
    EXPECT_EQ(corvassa_chain_get_values(chain, v.data()), CORVASSA_OK);
    return v;
}

TEST(ChainApi, ValuesAsSetAndReadFromFiles) {
    ChainPtr chain = make_chain("");
    EXPECT_EQ(get_values(chain.get()), std::vector<float>(CORVASSA_VALUE_COUNT, 2.0f));
    TempFile partial("clarity 0.75\neq4 1.25\n");
    ASSERT_EQ(corvassa_chain_load_config(chain.get(), partial.path()), CORVASSA_OK);
    std::vector<float> expected(CORVASSA_VALUE_COUNT, 2.0f);
    // Index 3 is clarity. The band gains follow the six effect values, so eq1 is at 6 and eq4 at 6
    // + 3 = 9; the fourteen values the file does not name stay at 2.0.
    expected[3] = 0.75f;
    expected[6 + 3] = 1.25f;
    EXPECT_EQ(get_values(chain.get()), expected);

    // A file that cannot be read: the log line, nothing applied.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(corvassa_chain_load_config(chain.get(), "/nonexistent/corvassa.conf"),
              CORVASSA_ERROR_FILE);
    EXPECT_EQ(corvassa_chain_load_config(chain.get(), ""), CORVASSA_ERROR_FILE);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string message = kConfigOpenFailedMessage;
    EXPECT_NE(log.find(std::string(kLogTag) + " I "), std::string::npos) << log;
    size_t lines = 0;
    for (size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1))
        ++lines;
    // One entry for each of the two failed loads above, the missing file and the empty path.
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_EQ(get_values(chain.get()), expected);

    ASSERT_EQ(corvassa_chain_set_values(chain.get(), kOdd), CORVASSA_OK);
    // The values come back exactly as given, even 12.5 and -1.0, so the getter reports what was
    // set and not a limited or mapped form.
    EXPECT_EQ(get_values(chain.get()), std::vector<float>(std::begin(kOdd), std::end(kOdd)));
}

// Each refused call returns CORVASSA_ERROR_ARGUMENT and leaves the handle as
// it was: its values, and the output of the blocks that follow, are those of
// a twin that never saw the call.
TEST(ChainApi, RefusedArgumentsChangeNothing) {
    // PATH_MAX characters without the terminator, which is the shortest length refused as an
    // argument.
    const std::string long_path(PATH_MAX, 'a');
    float block[64] = {};
    float values[CORVASSA_VALUE_COUNT];
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; whatever a case
        // needs arrives through these parameters.
        int (*call)(corvassa_chain*, float* block, float* values, const char* long_path);
    };
    const Case cases[] = {
        {"load_config NULL chain",
         [](corvassa_chain*, float*, float*, const char*) {
             // /dev/null can be opened, so the null handle is the one reason left for refusing the
             // call.
             return corvassa_chain_load_config(nullptr, "/dev/null");
         }},
        {"load_config NULL path",
         [](corvassa_chain* c, float*, float*, const char*) {
             return corvassa_chain_load_config(c, nullptr);
         }},
        {"load_config PATH_MAX bytes",
         [](corvassa_chain* c, float*, float*, const char* p) {
             return corvassa_chain_load_config(c, p);
         }},
        {"set_values NULL chain",
         [](corvassa_chain*, float*, float* v, const char*) {
             return corvassa_chain_set_values(nullptr, v);
         }},
        {"set_values NULL values",
         [](corvassa_chain* c, float*, float*, const char*) {
             return corvassa_chain_set_values(c, nullptr);
         }},
        {"get_values NULL chain",
         [](corvassa_chain*, float*, float* v, const char*) {
             return corvassa_chain_get_values(nullptr, v);
         }},
        {"get_values NULL values",
         [](corvassa_chain* c, float*, float*, const char*) {
             return corvassa_chain_get_values(c, nullptr);
         }},
        {"prepare NULL chain", [](corvassa_chain*, float*, float*,
                                  const char*) { return corvassa_chain_prepare(nullptr, 2, 480); }},
        {"prepare 0 channels", [](corvassa_chain* c, float*, float*,
                                  const char*) { return corvassa_chain_prepare(c, 0, 480); }},
        {"prepare 0 frames", [](corvassa_chain* c, float*, float*,
                                const char*) { return corvassa_chain_prepare(c, 2, 0); }},
        {"prepare over INT32_MAX samples",
         [](corvassa_chain* c, float*, float*, const char*) {
             // 2147483647 / 2 + 1 is 1073741824 frames; times two channels that is 2147483648
             // samples, one more than INT32_MAX.
             return corvassa_chain_prepare(c, 2, std::numeric_limits<int32_t>::max() / 2 + 1);
         }},
        {"process NULL chain",
         [](corvassa_chain*, float* b, float*, const char*) {
             return corvassa_chain_process(nullptr, b, 32, 2, 48000);
         }},
        {"process NULL samples",
         [](corvassa_chain* c, float*, float*, const char*) {
             // One frame is enough to make the null pointer an error; with zero frames the same
             // pointer is accepted at the end of this test.
             return corvassa_chain_process(c, nullptr, 1, 2, 48000);
         }},
        {"process 0 channels",
         [](corvassa_chain* c, float* b, float*, const char*) {
             return corvassa_chain_process(c, b, 32, 0, 48000);
         }},
        {"process -1 channels",
         [](corvassa_chain* c, float* b, float*, const char*) {
             return corvassa_chain_process(c, b, 32, -1, 48000);
         }},
        {"process -1 frames",
         [](corvassa_chain* c, float* b, float*, const char*) {
             return corvassa_chain_process(c, b, -1, 2, 48000);
         }},
        {"process rate 0", [](corvassa_chain* c, float* b, float*,
                              const char*) { return corvassa_chain_process(c, b, 32, 2, 0); }},
        {"process rate -48000",
         [](corvassa_chain* c, float* b, float*, const char*) {
             return corvassa_chain_process(c, b, 32, 2, -48000);
         }},
        {"process over INT32_MAX samples",
         [](corvassa_chain* c, float* b, float*, const char*) {
             // 2^30 frames of 4 channels are 2^32 samples. A 32-bit product would wrap to 0 and
             // look like an empty block, so the bound has to be checked in a wider type.
             return corvassa_chain_process(c, b, 1 << 30, 4, 48000);
         }},
    };
    TempFile warm(kWarmConf);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new pair for every case, so a call that did change its handle cannot disturb the cases
        // after it.
        ChainPtr chain = make_chain(""), twin = make_chain("");
        for (corvassa_chain* c : {chain.get(), twin.get()}) {
            ASSERT_EQ(corvassa_chain_load_config(c, warm.path()), CORVASSA_OK);
            // Runs signal through both handles first, so that a refused call which reset the
            // effect states would show in the blocks that follow.
            std::vector<float> first = test_signal(480, 2, 3);
            process_all(c, first, 2, 480, 48000);
        }
        for (int i = 0; i < CORVASSA_VALUE_COUNT; ++i) values[i] = 0.125f * static_cast<float>(i);
        // 0.5 is exact in a float, so the plain comparison after the call detects a write to any
        // of the 64 samples, which are the 32 stereo frames the process cases pass.
        for (float& x : block) x = 0.5f;
        EXPECT_EQ(test.call(chain.get(), block, values, long_path.c_str()),
                  CORVASSA_ERROR_ARGUMENT);
        for (float x : block) ASSERT_EQ(x, 0.5f) << "the block was written";
        EXPECT_EQ(get_values(chain.get()), get_values(twin.get()));
        std::vector<float> after = test_signal(4000, 2, 4), twin_after = after;
        process_all(chain.get(), after, 2, 480, 48000);
        process_all(twin.get(), twin_after, 2, 480, 48000);
        EXPECT_TRUE(same_bits(after, twin_after));
    }
    // A path of PATH_MAX - 1 bytes is a path the kernel may refuse, not a
    // refused argument.
    ChainPtr chain = make_chain("");
    ::testing::internal::CaptureStderr();
    // Skipping the first character leaves PATH_MAX - 1, one below the refused length, so the limit
    // is tested from both sides.
    EXPECT_EQ(corvassa_chain_load_config(chain.get(), long_path.c_str() + 1), CORVASSA_ERROR_FILE);
    ::testing::internal::GetCapturedStderr();
    // No samples and no frames is a valid empty block.
    EXPECT_EQ(corvassa_chain_process(chain.get(), nullptr, 0, 2, 48000), CORVASSA_OK);
}

TEST(ChainApi, PrepareBoundsTheBlocks) {
    ChainPtr chain = make_chain("");
    // Large enough for the biggest call here, 1024 frames of 4 channels, so the refusals below
    // come from the bounds and not from the buffer.
    std::vector<float> s(4 * 1024, 0.25f);
    ASSERT_EQ(corvassa_chain_process(chain.get(), s.data(), 1024, 4, 48000), CORVASSA_OK);
    ASSERT_EQ(corvassa_chain_prepare(chain.get(), 2, 480), CORVASSA_OK);
    EXPECT_EQ(corvassa_chain_process(chain.get(), s.data(), 480, 2, 48000), CORVASSA_OK);
    // The bounds are upper limits: fewer channels, fewer frames and another sample rate all stay
    // within them.
    EXPECT_EQ(corvassa_chain_process(chain.get(), s.data(), 64, 1, 44100), CORVASSA_OK);
    EXPECT_EQ(corvassa_chain_process(chain.get(), s.data(), 481, 2, 48000),
              CORVASSA_ERROR_ARGUMENT);
    // 300 samples are far fewer than the 960 prepared for, so the channel count is bounded by
    // itself and not just through the total.
    EXPECT_EQ(corvassa_chain_process(chain.get(), s.data(), 100, 3, 48000),
              CORVASSA_ERROR_ARGUMENT);
    // A new prepare sets new bounds.
    ASSERT_EQ(corvassa_chain_prepare(chain.get(), 4, 1024), CORVASSA_OK);
    EXPECT_EQ(corvassa_chain_process(chain.get(), s.data(), 1024, 4, 48000), CORVASSA_OK);
}

#if defined(__x86_64__)
// A host's audio thread that flushes subnormals to zero gets the default
// mode's bits, and its own mode back.
TEST(ChainApi, WorksInTheDefaultFloatModeAndRestoresTheCallers) {
    auto render = [](unsigned mode) {
        ChainPtr chain = make_chain("");
        EXPECT_EQ(corvassa_chain_set_values(chain.get(), kWarm), CORVASSA_OK);
        std::vector<float> s =
            test_signal(150000, 2, 5);  // the equalizer's states reach subnormals
        // Read after the signal is generated, so the input is computed in the normal mode and is
        // the same for every `mode`.
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(mode);
        for (size_t at = 0; at < s.size(); at += 960) {
            const int32_t frames = static_cast<int32_t>(std::min<size_t>(960, s.size() - at) / 2);
            corvassa_chain_process(chain.get(), s.data() + at, frames, 2, 48000);
            // Compares the whole control register, including its exception flags. The loop does
            // integer arithmetic only, so a difference would have to come from the call.
            EXPECT_EQ(_mm_getcsr(), mode);
        }
        float values[CORVASSA_VALUE_COUNT];
        for (float& v : values) v = 1e-39f;  // subnormal: its mapping must not flush it
        corvassa_chain_set_values(chain.get(), values);
        EXPECT_EQ(_mm_getcsr(), mode);
        // Must come before the comparison below: with subnormal inputs read as zero, 1e-39 would
        // compare equal to 0 and a flushed value would go unnoticed.
        _mm_setcsr(saved);
        EXPECT_EQ(get_values(chain.get()), std::vector<float>(CORVASSA_VALUE_COUNT, 1e-39f));
        return s;
    };
    // 0x1F80 is the processor's default: exceptions masked, round to nearest, flags clear. FTZ
    // turns subnormal results into zero and DAZ does the same to subnormal inputs.
    const unsigned flush_to_zero = 0x1F80 | 0x8000 | 0x0040;  // FTZ and DAZ
    const std::vector<float> flushed = render(flush_to_zero);
    const std::vector<float> plain = render(0x1F80);
    EXPECT_TRUE(same_bits(flushed, plain));
    // The test shows something: the processor run directly in that mode
    // gives other bits.
    AudioProcessor processor(AudioParams(), "");
    AudioParams warm;
    for (int f = 0; f < kConfigFieldCount; ++f) config_field(warm, f) = kWarm[f];
    processor.apply(warm);
    // The same length and seed as in render(), so the mode during processing is what can make the
    // bits differ.
    std::vector<float> direct = test_signal(150000, 2, 5);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(flush_to_zero);
    for (size_t at = 0; at < direct.size(); at += 960)
        processor.process_samples(direct.data() + at, direct.data() + at,
                                  std::min<size_t>(960, direct.size() - at), 2, 48000);
    _mm_setcsr(saved);
    // Shows that the signal does reach subnormals; without that, the two renders above would agree
    // even if the library ignored the mode.
    EXPECT_FALSE(same_bits(direct, plain));
}
#endif

TEST(ChainApi, KeysStatusesAndVersion) {
    const char* const keys[] = {"bass_boost", "treble_boost", "spatial_width", "clarity",
                                "volume_boost", "dynamic_range", "eq1", "eq2", "eq3", "eq4",
                                "eq5", "eq6", "eq7", "eq8", "eq9", "eq10"};
    // Ties the list to the header's count, so adding a value without its key here stops the build.
    static_assert(sizeof keys / sizeof keys[0] == CORVASSA_VALUE_COUNT);
    for (int i = 0; i < CORVASSA_VALUE_COUNT; ++i) {
        const std::string expected = keys[i];
        // ASSERT, because the next line compares the pointer with a std::string, which is
        // undefined for null. That comparison is by content, whereas two char pointers would
        // compare addresses.
        ASSERT_NE(corvassa_value_key(i), nullptr);
        EXPECT_EQ(corvassa_value_key(i), expected);
        EXPECT_EQ(corvassa_value_index(expected.c_str()), i);
    }
    // CORVASSA_VALUE_COUNT is the first index past the end, as the valid ones run from 0 to 15.
    for (int outside : {-1, CORVASSA_VALUE_COUNT, std::numeric_limits<int>::min()})
        EXPECT_EQ(corvassa_value_key(outside), nullptr);
    // Near misses: a band below and one above the range, a capital letter, a trailing space and a
    // key with an extra character. A lookup by prefix would take "eq1x" for eq1.
    for (const char* unknown : {"", "eq0", "eq11", "Bass_boost", "bass_boost ", "eq1x"})
        EXPECT_EQ(corvassa_value_index(unknown), -1) << unknown;
    EXPECT_EQ(corvassa_value_index(nullptr), -1);

    const std::pair<int, std::string> statuses[] = {
        {CORVASSA_OK, "ok"},
        {CORVASSA_ERROR_ARGUMENT, "invalid argument"},
        {CORVASSA_ERROR_MEMORY, "out of memory"},
        {CORVASSA_ERROR_FILE, "configuration file cannot be read"},
        {7, "unknown status"}};
    for (const auto& [status, text] : statuses) EXPECT_EQ(corvassa_status_text(status), text);
    EXPECT_STREQ(corvassa_version(), CORVASSA_EXPECTED_VERSION);

    // A NULL device text is the empty one.
    ChainPtr null_device(corvassa_chain_create(nullptr)), empty(corvassa_chain_create(""));
    // `b` is copied before any processing, so both handles start from identical input.
    std::vector<float> a = test_signal(2000, 2, 6), b = a;
    process_all(null_device.get(), a, 2, 480, 48000);
    process_all(empty.get(), b, 2, 480, 48000);
    EXPECT_TRUE(same_bits(a, b));
    // unique_ptr does not call its deleter for a null pointer, so this direct call is what
    // exercises destroying a null handle.
    corvassa_chain_destroy(nullptr);
}

}  // namespace
}  // namespace corvassa::test
