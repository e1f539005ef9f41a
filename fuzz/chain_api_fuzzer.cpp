// A byte stream decoded into C API calls on up to three handles, in any
// order and with any arguments: create and destroy, configuration files of
// any bytes (and NULL, missing or overlong paths), values of any floats,
// prepare and process with any counts, rates and NULL pointers. A model of
// each handle predicts every status (what is refused, what fails to read)
// and the values get_values must return; a refused call must leave the
// block and the values as they were, and no call writes outside its block.

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/config_loader.h"
#include "corvassa/chain.h"
#include "fuzz_support.h"

namespace corvassa::fuzz {
namespace {

constexpr int kHandles = 3;
constexpr size_t kMaxBlockSamples = 4096;
constexpr size_t kMaxOperations = 128;
constexpr size_t kGuard = 8;
constexpr uint32_t kGuardBits = 0x7fa5a5a5u;

// Floats are compared by their bits throughout: as numbers, a NaN would differ from itself and
// -0.0 would pass for 0.0.
uint32_t to_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float any_float(FuzzedDataProvider& in) {
    static const float edge_values[] = {std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        std::numeric_limits<float>::denorm_min(),
                                        std::numeric_limits<float>::max(),
                                        0.0f,
                                        -0.0f,
                                        2.0f,
                                        0.5f};
    if (in.ConsumeBool())
        return edge_values[in.ConsumeIntegralInRange<size_t>(0, std::size(edge_values) - 1)];
    return in.ConsumeFloatingPointInRange<float>(-4.0f, 4.0f);
}

// Draws either a plausible count or an edge value. Two edge values can meet in one call: 65536
// frames of 65536 channels make 2^32 samples, which a 32-bit product would wrap to 0.
int32_t any_count(FuzzedDataProvider& in, int32_t usual_max) {
    static const int32_t edge_values[] = {0,
                                          -1,
                                          1,
                                          2,
                                          33,
                                          1 << 16,
                                          std::numeric_limits<int32_t>::max(),
                                          std::numeric_limits<int32_t>::min()};
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<int32_t>(0, usual_max);
    return edge_values[in.ConsumeIntegralInRange<size_t>(0, std::size(edge_values) - 1)];
}

// What a handle holds, as the C API promises it.
struct Model {
    corvassa_chain* chain = nullptr;
    // Unset until create fills them, so they may be read only while chain is not null.
    float values[CORVASSA_VALUE_COUNT];
    bool prepared = false;
    // The bounds of the last accepted prepare; they mean something only while prepared is true.
    int32_t channels = 0, frames = 0;
};

// The product is taken in 64 bits. Zero and negative counts pass this test, so callers check the
// signs themselves.
bool fits(int32_t frames, int32_t channels) {
    return static_cast<int64_t>(frames) * channels <= INT32_MAX;
}

// Runs after every operation, so a refused call that changed a value shows up at once, not only
// after a successful set or load.
void check_values(const Model& m) {
    if (m.chain == nullptr) return;
    float got[CORVASSA_VALUE_COUNT];
    FUZZ_CHECK(corvassa_chain_get_values(m.chain, got) == CORVASSA_OK, "get_values");
    for (int i = 0; i < CORVASSA_VALUE_COUNT; ++i)
        FUZZ_CHECK(to_bits(got[i]) == to_bits(m.values[i]), "value %d: %08x, expected %08x", i,
                   to_bits(got[i]), to_bits(m.values[i]));
}

// Replaces whatever the handle held. A null device, a fixed one and arbitrary text must all yield
// a chain whose values start at 2.0 and which has no prepared bounds.
void create(Model& m, FuzzedDataProvider& in) {
    corvassa_chain_destroy(m.chain);
    const int kind = in.ConsumeIntegralInRange<int>(0, 2);
    const std::string text = in.ConsumeRandomLengthString(64);
    m.chain = corvassa_chain_create(kind == 0 ? nullptr : kind == 1 ? "Pad" : text.c_str());
    FUZZ_CHECK(m.chain != nullptr, "create");
    for (float& v : m.values) v = 2.0f;
    m.prepared = false;
}

// Kind 0 passes a null path, 1 an overlong one, 2 a missing file; 3 and 4 both write the random
// bytes to the scratch file, so real loads come up more often. Whatever the bytes are, a readable
// file must load with CORVASSA_OK.
void load_config(Model& m, FuzzedDataProvider& in) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 4);
    const std::string contents = in.ConsumeRandomLengthString(512);
    std::string path;
    const char* given = nullptr;
    int expected = CORVASSA_ERROR_ARGUMENT;
    if (kind == 0) {
        given = nullptr;
    } else if (kind == 1) {
        // PATH_MAX characters plus the terminating NUL are one more than a path of that limit can
        // hold.
        path.assign(PATH_MAX, 'a');
        given = path.c_str();
    } else if (kind == 2) {
        given = "/nonexistent/corvassa.conf";
        expected = CORVASSA_ERROR_FILE;
    } else {
        write_file(scratch_file(), contents.data(), contents.size());
        given = scratch_file().c_str();
        expected = CORVASSA_OK;
    }
    // A null handle outranks the state of the path: even a missing file must then report the
    // argument error, not the file error.
    if (m.chain == nullptr) expected = CORVASSA_ERROR_ARGUMENT;
    const int status = corvassa_chain_load_config(m.chain, given);
    FUZZ_CHECK(status == expected, "load_config: %d, expected %d", status, expected);
    if (status == CORVASSA_OK) {
        // The model reads the file as the loader does, over its own values.
        AudioParams params;
        // Field f of the configuration and value f of the API have to be the same setting, since
        // both copies go by index alone.
        for (int f = 0; f < kConfigFieldCount; ++f) config_field(params, f) = m.values[f];
        FUZZ_CHECK(read_config_file(scratch_file(), params), "the model's read");
        for (int f = 0; f < kConfigFieldCount; ++f) m.values[f] = config_field(params, f);
    }
    std::remove(scratch_file().c_str());
}

void set_values(Model& m, FuzzedDataProvider& in) {
    float values[CORVASSA_VALUE_COUNT];
    for (float& v : values) v = any_float(in);
    const bool null_values = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    // A null array or a null handle is the only ground for refusal; NaN, infinities and
    // out-of-range numbers must be accepted and come back with the same bits.
    const int expected = m.chain == nullptr || null_values ? CORVASSA_ERROR_ARGUMENT : CORVASSA_OK;
    const int status = corvassa_chain_set_values(m.chain, null_values ? nullptr : values);
    FUZZ_CHECK(status == expected, "set_values: %d, expected %d", status, expected);
    if (status == CORVASSA_OK) std::memcpy(m.values, values, sizeof values);
}

void prepare(Model& m, FuzzedDataProvider& in) {
    const int32_t channels = any_count(in, 8);
    const int32_t frames = any_count(in, 512);
    // Valid requests that would reserve more than the fuzzer wants to hold.
    if (channels >= 1 && frames >= 1 && static_cast<int64_t>(channels) * frames > 1 << 16) return;
    const bool valid = m.chain != nullptr && channels >= 1 && frames >= 1 && fits(frames, channels);
    const int status = corvassa_chain_prepare(m.chain, channels, frames);
    FUZZ_CHECK(status == (valid ? CORVASSA_OK : CORVASSA_ERROR_ARGUMENT), "prepare(%d, %d): %d",
               channels, frames, status);
    // After a refused prepare the model keeps its earlier bounds, and later process calls are
    // judged by those.
    if (valid) {
        m.prepared = true;
        m.channels = channels;
        m.frames = frames;
    }
}

void process(Model& m, FuzzedDataProvider& in) {
    const int32_t channels = any_count(in, 8);
    const int32_t frames = any_count(in, 600);
    static const int32_t rates[] = {
        48000, 44100, 8000, 1, 0, -1, std::numeric_limits<int32_t>::max()};
    const int32_t rate = in.ConsumeBool()
                             ? rates[in.ConsumeIntegralInRange<size_t>(0, std::size(rates) - 1)]
                             : in.ConsumeIntegral<int32_t>();
    const bool null_samples = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const bool valid_shape = channels >= 1 && frames >= 0 && rate >= 1 && fits(frames, channels);
    // A malformed shape counts as zero samples, so the buffer is then nothing but its two guards.
    const size_t n = valid_shape ? static_cast<size_t>(frames) * static_cast<size_t>(channels) : 0;
    // A block the fuzzer cannot hold is only sent when it is refused anyway.
    const bool refused_by_bounds = m.prepared && (frames > m.frames || channels > m.channels);
    // For example, 8 channels of 600 frames are 4800 samples, over the limit of 4096. The call
    // goes ahead only if a null handle, null samples or the prepared bounds must refuse it,
    // because a chain that accepted it would run past the buffer.
    if (n > kMaxBlockSamples && m.chain != nullptr && !refused_by_bounds &&
        !(null_samples && frames > 0))
        return;
    // Null samples are fine for a block of zero frames; the rate must be positive even then.
    const bool valid =
        m.chain != nullptr && !(null_samples && frames > 0) && valid_shape && !refused_by_bounds;
    // Layout is guard, block, guard: for 6 samples, 22 floats with the block at 8 to 13 and the
    // rear guard at 14 to 21.
    std::vector<float> memory(std::min(n, kMaxBlockSamples) + 2 * kGuard);
    float* block = memory.data() + kGuard;
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = i < kGuard || i >= memory.size() - kGuard ? 0.0f : any_float(in);
    for (size_t i = 0; i < kGuard; ++i) {
        std::memcpy(&memory[i], &kGuardBits, sizeof kGuardBits);
        std::memcpy(&memory[memory.size() - 1 - i], &kGuardBits, sizeof kGuardBits);
    }
    // Copied after the guards are in place, so the comparison for refused calls covers the whole
    // buffer.
    const std::vector<float> before = memory;
    const int status =
        corvassa_chain_process(m.chain, null_samples ? nullptr : block, frames, channels, rate);
    FUZZ_CHECK(status == (valid ? CORVASSA_OK : CORVASSA_ERROR_ARGUMENT),
               "process(%d frames, %d channels, %d Hz, prepared %d x %d): %d", frames, channels,
               rate, m.prepared ? m.channels : 0, m.prepared ? m.frames : 0, status);
    // Checked for accepted and refused calls alike, walking inwards from both ends at once.
    for (size_t i = 0; i < kGuard; ++i) {
        FUZZ_CHECK(to_bits(memory[i]) == kGuardBits &&
                       to_bits(memory[memory.size() - 1 - i]) == kGuardBits,
                   "written outside the block");
    }
    if (!valid)
        FUZZ_CHECK(std::memcmp(before.data(), memory.data(), memory.size() * sizeof(float)) == 0,
                   "a refused block was written");
}

void tables(FuzzedDataProvider& in) {
    // The remainder keeps the sign of the dividend, so indices run from -19 to 19 and negative
    // ones are tried too.
    const int index = in.ConsumeIntegral<int>() % 20;
    const char* key = corvassa_value_key(index);
    FUZZ_CHECK((key != nullptr) == (index >= 0 && index < CORVASSA_VALUE_COUNT), "value_key(%d)",
               index);
    if (key != nullptr) FUZZ_CHECK(corvassa_value_index(key) == index, "value_index(%s)", key);
    const std::string text = in.ConsumeRandomLengthString(16);
    const int found = corvassa_value_index(text.c_str());
    // The test for -1 must come first: an unknown text has no key, and strcmp would be handed a
    // null pointer.
    FUZZ_CHECK(found == -1 || std::strcmp(text.c_str(), corvassa_value_key(found)) == 0,
               "value_index(%s)", text.c_str());
    FUZZ_CHECK(corvassa_status_text(in.ConsumeIntegral<int>()) != nullptr, "status_text");
    float values[CORVASSA_VALUE_COUNT];
    FUZZ_CHECK(corvassa_chain_get_values(nullptr, values) == CORVASSA_ERROR_ARGUMENT,
               "get_values(NULL)");
}

}  // namespace
}  // namespace corvassa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvassa::fuzz;
    FuzzedDataProvider in(data, size);
    // The handles are local, so each input starts from three empty ones and a failure can be
    // replayed from its bytes alone.
    Model handles[kHandles];
    for (size_t op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
        Model& m = handles[in.ConsumeIntegralInRange<int>(0, kHandles - 1)];
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
            case 0: create(m, in); break;
            case 1:
                corvassa_chain_destroy(m.chain);
                // From here on the operations pass a null handle, which the model expects to be
                // refused, until create fills it again.
                m.chain = nullptr;
                break;
            case 2: load_config(m, in); break;
            case 3: set_values(m, in); break;
            case 4: prepare(m, in); break;
            case 5: process(m, in); break;
            default: tables(in);
        }
        check_values(m);
    }
    // Chains still alive are released here, so none leaks from one input into the next.
    for (Model& m : handles) corvassa_chain_destroy(m.chain);
    return 0;
}
