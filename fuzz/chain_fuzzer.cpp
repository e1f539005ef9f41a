// A byte stream decoded into a sequence of host calls on one processor:
// parameter updates with any float and gain lists of any length, reloads of
// arbitrary configuration files, blocks of any channel count, sample rate
// and length (partial frames too) holding NaN, infinities, denormals and huge
// values, destroy and re-create. After every block: the block kept its
// length, channels and rate, nothing outside it was written, every lasting
// state is finite, and no band keeps states for more than kMaxChannels
// channel positions. After every gain change no band state exceeds the
// equalizer's bound.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/audio_processor.h"
#include "jni/host_record.h"
#include "core/config_loader.h"
#include "effects/equalizer.h"
#include "fuzz_support.h"
#include "lasting_states.h"

namespace corvassa::fuzz {
namespace {

// Bounds that keep one input fast; huge channel counts still come with
// small blocks.
constexpr size_t kMaxBlock = 1024;
constexpr size_t kMaxSamplesPerInput = 1 << 14;
constexpr size_t kMaxOperations = 256;
constexpr size_t kGuard = 8;
constexpr uint32_t kGuardBits = 0x7fa5a5a5u;  // a signalling NaN nobody computes

float from_bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

uint32_t to_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float any_float(FuzzedDataProvider& in) {
    static const float edge_values[] = {
        std::numeric_limits<float>::quiet_NaN(),   -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),    -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::denorm_min(),  -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(),         std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),        0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 1e20f, -1e-30f};
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return from_bits(in.ConsumeIntegral<uint32_t>());
        case 1: return edge_values[in.ConsumeIntegralInRange<size_t>(0, std::size(edge_values) - 1)];
        default: return in.ConsumeFloatingPointInRange<float>(-4.0f, 4.0f);
    }
}

int32_t any_channels(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<int32_t>(1, 8);
    static const int32_t edge_values[] = {0, -1, -2, 9, 64, 4095, 4097, 1 << 20,
                                      std::numeric_limits<int32_t>::max(),
                                      std::numeric_limits<int32_t>::min()};
    if (in.ConsumeBool()) return edge_values[in.ConsumeIntegralInRange<size_t>(0, std::size(edge_values) - 1)];
    return in.ConsumeIntegral<int32_t>();
}

int32_t any_rate(FuzzedDataProvider& in) {
    static const int32_t common[] = {48000, 44100, 8000, 96000, 192000, 1, 0, -1, -48000,
                                     std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int32_t>::min()};
    if (in.ConsumeBool()) return common[in.ConsumeIntegralInRange<size_t>(0, std::size(common) - 1)];
    return in.ConsumeIntegral<int32_t>();
}

// A block: a tone, noise or silence, with a few samples taken from the input.
std::vector<float> any_samples(FuzzedDataProvider& in, size_t& budget) {
    const size_t n = std::min(in.ConsumeIntegralInRange<size_t>(0, kMaxBlock), budget);
    budget -= n;
    std::vector<float> s(n);
    const float level = any_float(in);
    uint32_t noise = in.ConsumeIntegral<uint32_t>() | 1u;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            for (size_t i = 0; i < n; ++i) s[i] = level * static_cast<float>((i * 37) % 101) / 50.0f - level;
            break;
        case 1:
            for (size_t i = 0; i < n; ++i) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                s[i] = from_bits(noise);
            }
            break;
        default:
            std::fill(s.begin(), s.end(), level);
    }
    const size_t picked = n == 0 ? 0 : in.ConsumeIntegralInRange<size_t>(0, 16);
    for (size_t k = 0; k < picked; ++k) s[in.ConsumeIntegralInRange<size_t>(0, n - 1)] = any_float(in);
    return s;
}

// The effect values and the gains as the JNI layer builds them (bands the list
// does not reach stay 2.0, entries past the tenth are ignored), or a gain
// list of any length as it stands.
AudioParams any_params(FuzzedDataProvider& in) {
    AudioParams p;
    for (float AudioParams::*field : kEffectValueFields) p.*field = any_float(in);
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, 16);
    std::vector<float> gains(length);
    for (float& g : gains) g = any_float(in);
    if (in.ConsumeBool()) {
        p.eq_gains = gains;
    } else {
        for (size_t i = 0; i < length && i < p.eq_gains.size(); ++i) p.eq_gains[i] = gains[i];
    }
    return p;
}

void check_states(const AudioProcessor& processor) {
    const std::string bad = test::non_finite_lasting_state(processor);
    FUZZ_CHECK(bad.empty(), "%s", bad.c_str());
    for (const auto& states : processor.get<Equalizer>().band_states)
        FUZZ_CHECK(states.size() <= 2 * static_cast<size_t>(kMaxChannels),
                   "band states for %zu channel positions", states.size() / 2);
}

// After a gain change no band state lies beyond the bound.
void check_states_after_gains(const AudioProcessor& processor) {
    const auto& bands = processor.get<Equalizer>().band_states;
    for (size_t j = 0; j < bands.size(); ++j)
        for (float z : bands[j])
            FUZZ_CHECK(std::fabs(z) <= Equalizer::kStateBound, "band %zu state %g", j, z);
}

// process_samples into the middle of a larger array, from the same or a
// separate input; the guards on both sides and the separate input must stay.
void process_guarded(AudioProcessor& processor, const std::vector<float>& samples,
                     int32_t channels, int32_t rate, bool in_place) {
    const size_t n = samples.size();
    std::vector<float> out(kGuard + n + kGuard, from_bits(kGuardBits));
    std::copy(samples.begin(), samples.end(), out.begin() + kGuard);
    std::vector<float> in(samples);
    const float* source = in_place ? out.data() + kGuard : in.data();
    processor.process_samples(source, out.data() + kGuard, n, channels, rate);
    for (size_t i = 0; i < kGuard; ++i) {
        FUZZ_CHECK(to_bits(out[i]) == kGuardBits, "guard %zu before the block", i);
        FUZZ_CHECK(to_bits(out[kGuard + n + i]) == kGuardBits, "guard %zu after the block", i);
    }
    if (!in_place && n > 0)
        FUZZ_CHECK(std::memcmp(in.data(), samples.data(), n * sizeof(float)) == 0,
                   "the input was written");
}

void process_buffer(AudioProcessor& processor, std::vector<float> samples, int32_t channels,
                    int32_t rate) {
    AudioBuffer buffer;
    buffer.samples = std::move(samples);
    buffer.channels = channels;
    buffer.sample_rate = rate;
    const size_t n = buffer.samples.size();
    processor.process(buffer);
    FUZZ_CHECK(buffer.samples.size() == n, "length %zu became %zu", n, buffer.samples.size());
    FUZZ_CHECK(buffer.channels == channels && buffer.sample_rate == rate, "block format changed");
}

void reload(AudioProcessor* processor, FuzzedDataProvider& in) {
    std::string path;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: path = "/nonexistent/corvassa.conf"; break;
        case 1: path = "/tmp"; break;
        default: {
            const std::string text = in.ConsumeRandomLengthString(512);
            path = scratch_file();
            write_file(path, text.data(), text.size());
        }
    }
    // With no processor only the record takes it, as for the JNI layer.
    if (load_config(processor, path) && processor != nullptr) check_states_after_gains(*processor);
    if (path == scratch_file()) std::remove(path.c_str());
}

}  // namespace
}  // namespace corvassa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvassa;
    using namespace corvassa::fuzz;
    FuzzedDataProvider in(data, size);
    current_params = AudioParams();
    auto processor = std::make_unique<AudioProcessor>(current_params, "Pixel");
    size_t budget = kMaxSamplesPerInput;

    for (size_t op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: {
                const AudioParams params = any_params(in);
                update_params(processor.get(), params);
                if (processor) check_states_after_gains(*processor);
                break;
            }
            case 1:
                reload(processor.get(), in);
                break;
            case 2:
            case 3: {
                const int32_t channels = any_channels(in);
                const int32_t rate = any_rate(in);
                const bool guarded = in.ConsumeBool();
                const bool in_place = in.ConsumeBool();
                std::vector<float> samples = any_samples(in, budget);
                if (!processor) break;
                if (guarded) {
                    process_guarded(*processor, samples, channels, rate, in_place);
                } else {
                    process_buffer(*processor, std::move(samples), channels, rate);
                }
                check_states(*processor);
                break;
            }
            case 4:
                processor.reset();
                break;
            default:
                if (!processor) {
                    const std::string device =
                        in.ConsumeBool() ? "MiPad 6" : in.ConsumeRandomLengthString(32);
                    processor = std::make_unique<AudioProcessor>(current_params, device);
                }
        }
    }
    return 0;
}
