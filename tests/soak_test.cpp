// One hour of stereo 48 kHz audio in 480-frame blocks, with parameter
// changes, device texts and configuration reloads interleaved at random. After
// every block: the lasting states are finite, the samples around the block
// are untouched and, while the parameters are sane and the input is finite,
// so is the output. Processing allocates nothing once a processor has seen
// its first block, and nothing stays allocated when the hour is over.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <random>

#include "core/audio_processor.h"
#include "jni/host_record.h"
#include "lasting_states.h"
#include "test_support.h"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<long> g_live_blocks{0};
}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    ++g_live_blocks;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
namespace {
void release(void* p) {
    if (p) --g_live_blocks;
    std::free(p);
}
}  // namespace
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace corvassa::test {
namespace {

constexpr int kBlocks = 360000;  // 3600 s * 48000 Hz / 480 frames
constexpr size_t kFrames = 480;
constexpr size_t kSamples = kFrames * 2;
constexpr size_t kGuard = 16;
constexpr float kGuardValue = -12345.0f;

// Resident set size in kB, from /proc.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

class Soak : public FreshParams {
protected:
    void SetUp() override {
        FreshParams::SetUp();
        char dir_template[] = "/tmp/corvassa-soak-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        write(dir_ + "/sane.conf",
              "bass_boost 1.5\ntreble_boost 0.5\r\nspatial_width 0.8\nclarity 1\n"
              "volume_boost 0.9\ndynamic_range 3\neq1 0.4\neq5 0.2 # mids down\neq10 0.5\n");
        static const char garbage[] =
            "eq11 5\nbass_boost=9\n\0\0eq-1 3\n#clarity 9\nvolume_boost abc\ndynamic_range 1e99\n";
        write(dir_ + "/garbage.conf", std::string(garbage, sizeof garbage - 1));
        configs_ = {dir_ + "/sane.conf", dir_ + "/garbage.conf", dir_ + "/missing.conf", dir_};
    }
    void TearDown() override {
        std::remove((dir_ + "/sane.conf").c_str());
        std::remove((dir_ + "/garbage.conf").c_str());
        rmdir(dir_.c_str());
        FreshParams::TearDown();
    }
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string dir_;
    std::vector<std::string> configs_;
};

TEST_F(Soak, OneHourOfStereoStaysFiniteAndAllocatesNothing) {
    std::mt19937 random(20240607);
    std::uniform_real_distribution<float> slider(0.0f, 4.0f);
    // Bands that at most keep their level: ten boosting bands in cascade
    // overflow a float, which is not what this test is about.
    std::uniform_real_distribution<float> band_slider(0.0f, 0.5f);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    const std::vector<std::string> devices = {"Pixel 7", "MiPad 6", "Pad", "", "ipad",
                                              "a device text longer than any short string"};
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(), 3.0e38f, -3.0e38f};

    // Slider values; a poisoned record has a NaN, infinite, denormal or huge
    // value in the bass and in one band.
    auto random_params = [&](bool poisoned) {
        AudioParams params;
        for (float* v : {&params.bass_boost, &params.treble_boost, &params.spatial_width,
                         &params.clarity, &params.volume_boost, &params.dynamic_range})
            *v = slider(random);
        for (float& g : params.eq_gains) g = band_slider(random);
        if (poisoned) {
            params.eq_gains[random() % kBandCount] = poison[random() % 6];
            params.bass_boost = poison[random() % 6];
        }
        return params;
    };

    // One round of everything first: the C++ library caches a few things
    // for good on first use (the number parsing facets of the locale).
    {
        AudioProcessor first(current_params, devices[0]);
        for (const std::string& path : configs_) load_config(&first, path);
        std::vector<float> samples(kSamples, 0.1f);
        first.process_samples(samples.data(), samples.data(), kSamples, 2, 48000);
    }
    current_params = random_params(false);
    std::vector<float> guarded(kGuard + kSamples + kGuard, kGuardValue);
    float* block = guarded.data() + kGuard;
    const long live_before = g_live_blocks.load();
    auto processor = std::make_unique<AudioProcessor>(current_params, devices[0]);
    bool warmed_up = false;  // the first block grows the reusable block and states
    bool sane_params = true;
    long processing_allocations = 0;
    long rss_after_warm_up = 0;
    double phase = 0.0;

    for (int b = 0; b < kBlocks; ++b) {
        const unsigned event = random() % 2048;
        if (event < 8) {
            sane_params = event != 0;
            update_params(processor.get(), random_params(!sane_params));
        } else if (event < 10) {
            const std::string& path = configs_[random() % configs_.size()];
            // The sane file names no band it could poison; the others are
            // garbage, missing or a directory.
            EXPECT_EQ(load_config(processor.get(), path), path.find(".conf") != std::string::npos &&
                                                        path.find("missing") == std::string::npos);
        } else if (event < 11) {
            processor.reset();
            processor = std::make_unique<AudioProcessor>(current_params, devices[random() % devices.size()]);
            warmed_up = false;
        }

        bool finite_input = true;
        for (size_t f = 0; f < kFrames; ++f) {
            const float tone = static_cast<float>(0.4 * std::sin(phase));
            phase += 2.0 * 3.141592653589793 * 440.0 / 48000.0;
            block[2 * f] = tone + noise(random);
            block[2 * f + 1] = noise(random) - tone;
        }
        if (random() % 1000 == 0) {
            block[random() % kSamples] = poison[random() % 6];
            finite_input = false;
        }

        const long allocations = g_allocations.load();
        processor->process_samples(block, block, kSamples, 2, 48000);
        if (warmed_up) processing_allocations += g_allocations.load() - allocations;
        warmed_up = true;

        const std::string bad_state = non_finite_lasting_state(*processor);
        ASSERT_EQ(bad_state, "") << "block " << b;
        for (size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(bits(guarded[i]), bits(kGuardValue)) << "block " << b;
            ASSERT_EQ(bits(guarded[kGuard + kSamples + i]), bits(kGuardValue)) << "block " << b;
        }
        if (sane_params && finite_input) {
            for (size_t i = 0; i < kSamples; ++i)
                ASSERT_TRUE(std::isfinite(block[i])) << "block " << b << " sample " << i;
        }
        if (b == 1000) rss_after_warm_up = resident_kb();
    }
    EXPECT_EQ(processing_allocations, 0);
    // Generous: the heap may keep freed pages; a leak per block would be
    // hundreds of megabytes.
    EXPECT_LT(resident_kb() - rss_after_warm_up, 4096);
    processor.reset();
    EXPECT_EQ(g_live_blocks.load(), live_before);
}

}  // namespace
}  // namespace corvassa::test
