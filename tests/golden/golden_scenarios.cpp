/*
 * Builds a fixed list of scenarios and a table of math calls, and computes the outputs for both.
 * Small helpers assemble the Steps, scenarios() collects them per device model, and run() plays
 * one scenario on a new AudioProcessor, creating each input block from its BlockSpec at that
 * moment. Signals and math inputs come from seeded integer sequences, so they repeat from run to
 * run. run() works through the shared current_params, so two runs must not overlap. math_cases()
 * stands apart from the processor and calls the math library directly.
 */
#include "golden_scenarios.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/audio_processor.h"
#include "jni/host_record.h"

namespace corvassa::golden {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// memcpy takes over the pattern as it is, which lets callers name one exact NaN, subnormal or
// signed value.
float from_bits(uint32_t b) {
    float value;
    std::memcpy(&value, &b, sizeof value);
    return value;
}

// xorshift32: the same integer sequence everywhere.
class Random {
public:
    // A state of zero would stay zero through all the shifts and xors, so seed 0 is replaced by a
    // nonzero constant.
    explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1): a 24-bit integer scaled by a power of two (exact).
    float symmetric() { return static_cast<float>(static_cast<int32_t>(next()) >> 8) * 0x1p-23f; }
    // Uniform in [lo, hi].
    float between(float lo, float hi) {
        // The factor lies in [0, 1), yet rounding in the sum can reach hi: from 1 to 2, the
        // largest factor, 1 - 2^-24, gives 2.
        return lo + (hi - lo) * (static_cast<float>(next() >> 8) * 0x1p-24f);
    }

private:
    uint32_t state_;
};

// A triangle wave in [-1, 1] with the given period in frames.
float triangle(int64_t frame, int64_t period) {
    // Needs a frame that is not negative and a positive period, so that t stays in [0, 1). The
    // result is -1 at t = 0, 0 at 0.25 and 1 at 0.5, so each period begins at the bottom.
    const float t = static_cast<float>(frame % period) / static_cast<float>(period);
    return 1.0f - 4.0f * std::fabs(t - 0.5f);
}

// Values a host may hand over: NaNs of either sign and with a payload,
// infinities, subnormals, signed zero and the largest floats.
const float kHostileValues[] = {
    kNaN,           from_bits(0xFFC00000u), from_bits(0x7FC12345u), kInf,
    -kInf,          from_bits(0x00000001u), from_bits(0x807FFFFFu), from_bits(0x00800000u),
    -0.0f,          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
    from_bits(0x00400000u)};

std::vector<float> make_signal(const BlockSpec& shape) {
    std::vector<float> s(static_cast<size_t>(shape.samples), 0.0f);
    // Channel counts of zero and below are test cases, so their signal is laid out as mono to keep
    // the division and remainder below valid.
    const int64_t ch = shape.channels > 0 ? shape.channels : 1;
    Random random(shape.seed);
    for (size_t i = 0; i < s.size(); ++i) {
        const int64_t frame = static_cast<int64_t>(i) / ch;
        const int64_t channel = static_cast<int64_t>(i) % ch;
        float v = 0.0f;
        switch (shape.signal) {
            case Signal::kSilence:
                break;
            case Signal::kNoise:
                v = random.symmetric();
                break;
            case Signal::kImpulse:
                v = frame == 0 ? 1.0f : 0.0f;
                break;
            case Signal::kSquare:
                // Flips every 48 frames, which makes a period of 96 frames: 500 Hz at 48000.
                v = (frame / 48) % 2 == 0 ? 1.0f : -1.0f;
                break;
            case Signal::kMusic:
            case Signal::kHostile:
                // A low and a high partial, different per channel, over a
                // little noise.
                v = 0.6f * triangle(frame, 331 + 17 * channel) +
                    0.25f * triangle(frame + 5 * channel, 13) + 0.05f * random.symmetric();
                break;
        }
        s[i] = v * shape.amplitude;
        // Replaces after scaling, so the table values arrive bit for bit. Sample 5 gets the first
        // entry, 42 the second, and 449 starts the twelve entries again, so a block of 512 samples
        // meets the whole table. The odd step of 37 makes the replaced samples alternate between
        // the two channels in stereo.
        if (shape.signal == Signal::kHostile && i % 37 == 5)
            s[i] = kHostileValues[(i / 37) % (sizeof kHostileValues / sizeof kHostileValues[0])];
    }
    return s;
}

// A configuration file that lives as long as the object.
class TemporaryConfig {
public:
    explicit TemporaryConfig(const std::string& text) {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/corvassa-golden-XXXXXX";
        // mkstemp writes the chosen name over the X characters in place, so name holds the real
        // path only after this call.
        int fd = mkstemp(name.data());
        if (fd < 0) throw std::runtime_error("cannot create " + name);
        path_ = name;
        // The outcome is kept until the descriptor is closed, so success and failure both close
        // it. A short write counts as failure.
        const bool complete = write(fd, text.data(), text.size()) ==
                              static_cast<ssize_t>(text.size());
        close(fd);
        if (!complete) throw std::runtime_error("cannot write " + path_);
    }
    ~TemporaryConfig() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// --- Building blocks of the scenarios ----------------------------------------

Step update(const AudioParams& params) { return Step{Step::kUpdateParams, params, "", {}}; }

// run() reads only the member that belongs to the step's kind, here config_text, so the others
// stay empty.
Step config(const std::string& text) { return Step{Step::kLoadConfig, {}, text, {}}; }

Step missing_config() { return Step{Step::kLoadMissingConfig, {}, "", {}}; }

// A block of the given number of samples (not frames).
Step samples(int32_t channels, int32_t sample_rate, int32_t count, Signal signal,
             float amplitude, uint32_t seed) {
    return Step{Step::kProcess, {}, "", {channels, sample_rate, count, signal, amplitude, seed}};
}

// Converts frames to interleaved samples: 384 stereo frames become 768 samples. Bad blocks go
// through samples() instead, because their channel counts can be zero, negative or too large for
// this product.
Step frames(int32_t channels, int32_t sample_rate, int32_t count, Signal signal, float amplitude,
            uint32_t seed) {
    return samples(channels, sample_rate, count * channels, signal, amplitude, seed);
}

AudioParams with_gains(AudioParams p, std::vector<float> gains) {
    p.eq_gains = std::move(gains);
    return p;
}

// Also serves as the ordinary set around the bad blocks and after the bad parameters, so a changed
// value here changes the output of those scenarios too.
AudioParams gentle() {
    AudioParams p;
    p.name = "gentle";
    p.bass_boost = 1.0f;
    p.treble_boost = 0.5f;
    p.spatial_width = 0.6f;
    p.clarity = 0.8f;
    p.volume_boost = 0.7f;
    p.dynamic_range = 2.5f;
    return with_gains(p, {1.0f, 1.1f, 0.9f, 1.0f, 0.8f, 1.0f, 1.2f, 1.0f, 0.9f, 0.7f});
}

AudioParams strong() {
    AudioParams p;
    p.name = "strong";
    p.bass_boost = 3.0f;
    p.treble_boost = 1.5f;
    p.spatial_width = 1.5f;
    p.clarity = 2.5f;
    p.volume_boost = 2.0f;
    p.dynamic_range = -6.0f;
    return with_gains(p, {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.8f, 1.2f, 2.0f, 3.0f, 1.5f});
}

AudioParams soft() {
    AudioParams p;
    p.name = "soft";
    p.bass_boost = 0.25f;
    p.treble_boost = 0.1f;
    p.spatial_width = 0.0f;
    p.clarity = 0.3f;
    p.volume_boost = 0.3f;
    p.dynamic_range = 12.0f;
    return with_gains(p, {0.3f, 0.5f, 0.7f, 0.9f, 0.6f, 0.4f, 0.5f, 0.8f, 0.35f, 0.25f});
}

const char* const kExampleConfig =
    "bass_boost 3.0\ntreble_boost 1.5\nspatial_width 0.6\nclarity 1.2\nvolume_boost 1\n"
    "dynamic_range 2.5\neq1 4\neq10 1.5\n";
// Mixes several forms of setting: CR LF line ends, a trailing comment, a commented-out line, = and
// tab as separators, and a last line with no newline. run() throws when load_config refuses the
// text.
const char* const kPartialConfig =
    "eq3 0.5\r\nvolume_boost 0.8 # quieter\r\n# bass_boost 9\r\nbass_boost=1\r\neq7\t1.75";

// One parameter (or band gain) set to a value the host should not send.
struct BadParam {
    const char* name;
    float AudioParams::*field;  // nullptr: every band gain gets value
    float value;
};

const BadParam kBadParams[] = {
    {"bass-nan", &AudioParams::bass_boost, kNaN},
    {"bass-inf", &AudioParams::bass_boost, kInf},
    {"treble-inf", &AudioParams::treble_boost, kInf},
    {"treble-negative", &AudioParams::treble_boost, -2.0f},
    {"width-neg-inf", &AudioParams::spatial_width, -kInf},
    {"clarity-zero", &AudioParams::clarity, 0.0f},
    {"clarity-nan", &AudioParams::clarity, kNaN},
    {"volume-nan", &AudioParams::volume_boost, kNaN},
    {"volume-zero", &AudioParams::volume_boost, 0.0f},
    {"volume-negative", &AudioParams::volume_boost, -1.5f},
    {"range-nan", &AudioParams::dynamic_range, kNaN},
    {"range-inf", &AudioParams::dynamic_range, kInf},
    {"range-neg-inf", &AudioParams::dynamic_range, -kInf},
    {"range-zero", &AudioParams::dynamic_range, 0.0f},
    {"gains-nan", nullptr, kNaN},
    {"gains-zero", nullptr, 0.0f},
    {"gains-negative", nullptr, -1.0f},
};

// Band gains that are each bad in their own way, next to usable ones.
const std::vector<float> kMixedBadGains = {
    kNaN, kInf, 0.0f, -1.0f, -kInf, 1e30f, from_bits(0x00000001u), 2.0f, 0.5f, -0.0f};

// A block the effects must survive.
struct BadBlock {
    const char* name;
    int32_t channels;
    int32_t sample_rate;
    int32_t samples;
    Signal signal;
    float amplitude;
};

// Five samples for seven channels do not fill one frame, and 255 stereo samples end in half a
// frame. The last entry scales noise by 2^-130, below the smallest normal float 2^-126, so its
// samples are all subnormal or zero.
const BadBlock kBadBlocks[] = {
    {"channels-0", 0, 48000, 256, Signal::kMusic, 0.5f},
    {"channels-minus-1", -1, 48000, 256, Signal::kMusic, 0.5f},
    {"channels-3", 3, 48000, 3 * 128, Signal::kMusic, 0.5f},
    {"channels-above-block", 7, 48000, 5, Signal::kMusic, 0.5f},
    {"channels-huge", 1 << 30, 48000, 64, Signal::kMusic, 0.5f},
    {"stereo-odd-length", 2, 48000, 255, Signal::kMusic, 0.5f},
    {"stereo-empty", 2, 48000, 0, Signal::kMusic, 0.5f},
    {"mono-rate-0", 1, 0, 256, Signal::kMusic, 0.5f},
    {"stereo-rate-0", 2, 0, 256, Signal::kMusic, 0.5f},
    {"stereo-rate-negative", 2, -48000, 256, Signal::kMusic, 0.5f},
    {"mono-rate-negative", 1, -1, 256, Signal::kMusic, 0.5f},
    {"stereo-hostile-samples", 2, 48000, 512, Signal::kHostile, 0.5f},
    {"mono-hostile-samples", 1, 44100, 512, Signal::kHostile, 0.5f},
    {"stereo-subnormal-samples", 2, 48000, 256, Signal::kNoise, 0x1p-130f},
};

// Appends the same set of scenarios for one device model, with tag in front of each name so that
// the results of different models stay apart. sets and set_names are indexed together and must
// keep the same order.
void add_device_scenarios(std::vector<Scenario>& out, const std::string& tag,
                          const std::string& device) {
    auto add = [&](const std::string& name, std::vector<Step> steps,
                   AudioParams initial = AudioParams()) {
        out.push_back(Scenario{tag + "/" + name, device, std::move(initial), std::move(steps)});
    };
    const AudioParams sets[] = {AudioParams(), gentle(), strong(), soft()};
    const char* const set_names[] = {"defaults", "gentle", "strong", "soft"};
    const int32_t rates[] = {22050, 44100, 48000, 96000};

    // A chain that was never updated runs on the raw values.
    add("raw-values", {frames(1, 48000, 384, Signal::kMusic, 0.5f, 1),
                       frames(1, 48000, 384, Signal::kMusic, 0.5f, 2)},
        gentle());

    // Every rate with both layouts, the parameter set rotating so each set
    // meets both layouts.
    for (int r = 0; r < 4; ++r) {
        for (int32_t ch = 1; ch <= 2; ++ch) {
            // Adding r and ch moves the set on by one for each rate and again from mono to stereo.
            // As the rate rises, mono meets gentle, strong, soft, defaults, and stereo meets
            // strong, soft, defaults, gentle. The first name is therefore tag/22050/mono/gentle.
            const int set = (r + ch) % 4;
            add(std::to_string(rates[r]) + "/" + (ch == 1 ? "mono/" : "stereo/") +
                    set_names[set],
                {update(sets[set]), frames(ch, rates[r], 384, Signal::kMusic, 0.5f, 10 + r),
                 frames(ch, rates[r], 384, Signal::kNoise, 0.3f, 20 + r),
                 frames(ch, rates[r], 384, Signal::kMusic, 0.9f, 30 + r)});
        }
    }

    AudioParams new_gains = strong();
    new_gains.eq_gains = {0.5f, 0.5f, 1.0f, 2.0f, 3.0f, 3.0f, 2.0f, 1.0f, 0.5f, 0.25f};
    add("param-changes",
        {update(gentle()), frames(2, 44100, 256, Signal::kMusic, 0.5f, 40), update(strong()),
         frames(2, 44100, 256, Signal::kMusic, 0.5f, 41), update(new_gains),
         frames(2, 44100, 256, Signal::kMusic, 0.5f, 42), update(AudioParams()),
         frames(2, 44100, 256, Signal::kMusic, 0.5f, 43)});

    // The partial text is loaded once after the example text and once after gentle(), so the
    // output records what becomes of settings it does not name. The block after the missing file
    // records which parameters apply once a load has failed.
    add("config-reloads",
        {config(kExampleConfig), frames(2, 48000, 256, Signal::kMusic, 0.5f, 50),
         config(kPartialConfig), frames(2, 48000, 256, Signal::kMusic, 0.5f, 51),
         missing_config(), frames(2, 48000, 256, Signal::kMusic, 0.5f, 52), update(gentle()),
         config(kPartialConfig), frames(2, 48000, 256, Signal::kMusic, 0.5f, 53)});

    // Filter tails decaying through the subnormal range and the compressor
    // releasing.
    add("silence-after-loud/stereo-48000",
        {update(strong()), frames(2, 48000, 768, Signal::kSquare, 1.0f, 60),
         frames(2, 48000, 768, Signal::kSilence, 0.0f, 0),
         frames(2, 48000, 768, Signal::kSilence, 0.0f, 0),
         frames(2, 48000, 768, Signal::kSilence, 0.0f, 0)});
    add("silence-after-loud/mono-96000",
        {update(AudioParams()), frames(1, 96000, 1024, Signal::kNoise, 4.0f, 61),
         frames(1, 96000, 1024, Signal::kSilence, 0.0f, 0),
         frames(1, 96000, 1024, Signal::kSilence, 0.0f, 0)});

    // All five blocks pass through one processor, so state carried over a switch of channel count
    // or rate can show in the next block.
    add("layout-and-rate-changes",
        {update(strong()), frames(2, 48000, 256, Signal::kMusic, 0.5f, 70),
         frames(1, 48000, 256, Signal::kMusic, 0.5f, 71),
         frames(3, 44100, 128, Signal::kMusic, 0.5f, 72),
         frames(2, 22050, 256, Signal::kMusic, 0.5f, 73),
         frames(2, 96000, 256, Signal::kImpulse, 1.0f, 74)});

    // Each bad block between two good ones: the good block after it shows
    // the state it left behind.
    for (const BadBlock& bad : kBadBlocks) {
        add(std::string("bad-block/") + bad.name,
            {update(gentle()), frames(2, 48000, 128, Signal::kMusic, 0.5f, 80),
             samples(bad.channels, bad.sample_rate, bad.samples, bad.signal, bad.amplitude, 81),
             frames(2, 48000, 128, Signal::kMusic, 0.5f, 82)});
    }

    for (const BadParam& bad : kBadParams) {
        // Starting from gentle() leaves one field, or the band gains, as the only difference from
        // a known set.
        AudioParams p = gentle();
        if (bad.field)
            p.*bad.field = bad.value;
        else
            p.eq_gains.assign(kBandCount, bad.value);
        // Two layouts run under the bad value. Then gentle() returns, and the last block shows
        // whether the bad value has a lasting effect.
        add(std::string("bad-param/") + bad.name,
            {update(p), frames(2, 48000, 128, Signal::kMusic, 0.5f, 90),
             frames(1, 44100, 128, Signal::kMusic, 0.5f, 91), update(gentle()),
             frames(2, 48000, 128, Signal::kMusic, 0.5f, 92)});
    }
    add("bad-param/mixed-gains",
        {update(with_gains(gentle(), kMixedBadGains)),
         frames(2, 48000, 256, Signal::kMusic, 0.5f, 95),
         frames(1, 22050, 256, Signal::kMusic, 0.5f, 96)});
}

}  // namespace

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    add_device_scenarios(list, "phone", "Pixel 7");
    add_device_scenarios(list, "pad", "MiPad 6");
    return list;
}

// Plays the steps in order on one processor and returns one entry per kProcess step; the other
// kinds add none. The start values go into current_params before the processor is built from them,
// so a scenario does not inherit parameters from the one before.
std::vector<std::vector<float>> run(const Scenario& scenario) {
    current_params = scenario.initial_params;
    AudioProcessor processor(current_params, scenario.device_model);
    std::vector<std::vector<float>> outputs;
    for (const Step& step : scenario.steps) {
        switch (step.kind) {
            case Step::kUpdateParams:
                update_params(&processor, step.params);
                break;
            case Step::kLoadConfig: {
                // The file is removed when this case ends, so it exists only for the load itself
                // and the error message.
                TemporaryConfig file(step.config_text);
                if (!load_config(&processor, file.path()))
                    throw std::runtime_error("cannot load " + file.path());
                break;
            }
            case Step::kLoadMissingConfig:
                if (load_config(&processor, "/nonexistent/corvassa-golden.conf"))
                    throw std::runtime_error("a missing configuration file loaded");
                break;
            case Step::kProcess: {
                AudioBuffer buffer;
                buffer.samples = make_signal(step.block);
                buffer.channels = step.block.channels;
                buffer.sample_rate = step.block.sample_rate;
                processor.process(buffer);
                // process() works in place, so the buffer that held the input now holds the output
                // and can be moved out.
                outputs.push_back(std::move(buffer.samples));
                break;
            }
        }
    }
    current_params = AudioParams();
    return outputs;
}

const char* name_of(MathFunction function) {
    switch (function) {
        case MathFunction::kExpf: return "expf";
        case MathFunction::kLog10f: return "log10f";
        case MathFunction::kPowf: return "powf";
        case MathFunction::kSincosf: return "sincosf";
    }
    // Reached only for a number outside the enum, which can come from read_golden because it casts
    // the stored word as it is.
    return "?";
}

// Collects all the inputs first and computes the results in one loop at the end. Only powf uses y,
// and only sincosf fills result[1]; elsewhere they keep the zeros set by add.
std::vector<MathCase> math_cases() {
    std::vector<MathCase> cases;
    auto add = [&](MathFunction f, float x, float y = 0.0f) {
        cases.push_back(MathCase{f, x, y, {0.0f, 0.0f}});
    };
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNaN, from_bits(0x00000001u),
                              from_bits(0x00800000u), 1.0f, -1.0f};
    const int32_t rates[] = {1,     8000,  11025, 16000, 22050,  24000,  32000,
                             44100, 48000, 88200, 96000, 176400, 192000, 384000};
    const float band_frequencies[] = {32.0f,   64.0f,   125.0f,  250.0f,  500.0f,
                                      1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
    // All random inputs come from this one generator, so adding, removing or moving a loop that
    // draws from it changes the inputs of the loops after it, and with them the table.
    Random random(0xC0FFEEu);

    // expf: the compressor's coefficients exp(-1 / (time * rate)), then the
    // range they come from.
    for (int32_t rate : rates) {
        // A time of 0.005 at rate 48000 gives exp(-1/240). Rate 1 gives about exp(-200), which
        // underflows to zero.
        for (float time : {0.005f, 0.05f}) add(MathFunction::kExpf, -1.0f / (time * rate));
    }
    for (int i = 0; i < 1500; ++i) add(MathFunction::kExpf, random.between(-1.0f, 0.0f));
    // Below about -87.3 the result is subnormal, so this wider range covers gradual underflow as
    // well.
    for (int i = 0; i < 500; ++i) add(MathFunction::kExpf, random.between(-100.0f, 0.0f));

    // log10f: frame peaks, every binade from 2^-40 to 2^4 with random
    // mantissas.
    for (int i = 0; i < 2000; ++i) {
        // Gives exponent fields 87 to 130, which mean 2^-40 to 2^3 after the bias of 127. The
        // separate statement fixes the order of the two next() calls; inside one expression the
        // compiler could choose either order.
        const uint32_t exponent = 87 + random.next() % 44;
        add(MathFunction::kLog10f, from_bits((exponent << 23) | (random.next() >> 9)));
    }

    // powf(10, -reduction / 20): the compressor's gain for a reduction in dB.
    for (int i = 0; i < 2000; ++i)
        add(MathFunction::kPowf, 10.0f, random.between(0.0f, 150.0f) / -20.0f);
    // powf gets its own special exponents here, because the loop over specials below leaves it
    // out.
    for (float y : {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, kInf, -kInf, kNaN})
        add(MathFunction::kPowf, 10.0f, y);

    // sincosf: the equalizer's centre angles at every rate that keeps the
    // band, then the range 0 .. pi they fall in.
    for (int32_t rate : rates) {
        for (float f : band_frequencies) {
            // Drops bands at or above half the rate: at 8000 the 4000 band goes, since 2 * 4000 >=
            // 8000, and at rate 1 no band is left.
            if (2.0f * f >= static_cast<float>(rate)) continue;
            // Works in double and rounds to float once at the end; a different order of operations
            // could change the last bit of the input.
            add(MathFunction::kSincosf,
                static_cast<float>(static_cast<double>(f) * 6.283185307179586 /
                                   static_cast<double>(static_cast<float>(rate))));
        }
    }
    for (int i = 0; i < 2000; ++i) add(MathFunction::kSincosf, random.between(0.0f, 3.1415927f));

    // Infinities are left out of sincosf: the equalizer never passes them (it
    // needs a positive rate), and the NaN they give is the processor's
    // default NaN, whose sign differs (x86 0xffc00000, ARM 0x7fc00000).
    for (float x : specials) {
        add(MathFunction::kExpf, x);
        add(MathFunction::kLog10f, x);
        if (!std::isinf(x)) add(MathFunction::kSincosf, x);
    }

    for (MathCase& c : cases) {
        switch (c.function) {
            case MathFunction::kExpf: c.result[0] = expf(c.x); break;
            case MathFunction::kLog10f: c.result[0] = log10f(c.x); break;
            case MathFunction::kPowf: c.result[0] = powf(c.x, c.y); break;
            // The sine goes to result[0] and the cosine to result[1].
            case MathFunction::kSincosf: sincosf(c.x, &c.result[0], &c.result[1]); break;
        }
    }
    return cases;
}

}  // namespace corvassa::golden
