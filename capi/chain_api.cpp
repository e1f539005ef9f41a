// The C API over corvassa::Chain. Every entry point checks its arguments
// before it changes anything, works in the floating-point mode the chain's
// bits assume (the caller's mode comes back on return) and catches every
// exception: none crosses into C.

#include "corvassa/chain.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "../core/float_mode.h"
#include "../core/value_schema.h"
#include "chain.h"

// The handle C callers hold. A null device_text becomes an empty string, because std::string must
// not be built from null.
struct corvassa_chain {
    explicit corvassa_chain(const char* device_text)
        : chain(device_text != nullptr ? device_text : "") {}
    corvassa::Chain chain;
};

namespace {

// Chain reads and writes kConfigFieldCount floats through the caller's pointer, so a smaller count
// here would let it run past the caller's array.
static_assert(CORVASSA_VALUE_COUNT == corvassa::kConfigFieldCount,
              "the C API's values are the configuration file's");

static_assert(CORVASSA_VALUE_COUNT == static_cast<int>(corvassa::kValueTable.size),
              "a value of the table is a value of the C API (and a new one its new major version)");

// A block the processor can walk: its sample count fits the signed 32-bit
// count the effects use.
bool block_fits(int32_t frames, int32_t channels) {
    // Widened before multiplying: 65536 frames of 32768 channels are 2147483648, one above
    // INT32_MAX, and would overflow in 32 bits.
    return static_cast<int64_t>(frames) * static_cast<int64_t>(channels) <= INT32_MAX;
}

// Runs body in the chain's floating-point mode; out of memory (or anything
// else thrown, which only allocation does) becomes a status.
template <typename Body>
int guarded(Body&& body) {
    try {
        // A local inside the try, so it is destroyed on a normal return and also when body throws,
        // before the handler runs.
        corvassa::DefaultFloatMode mode;
        return body();
    } catch (...) {
        return CORVASSA_ERROR_MEMORY;
    }
}

}  // namespace

extern "C" {

corvassa_chain* corvassa_chain_create(const char* device_text) {
    try {
        corvassa::DefaultFloatMode mode;
        // If the constructor throws, new frees the memory itself, so returning null leaks nothing.
        return new corvassa_chain(device_text);
    } catch (...) {
        return nullptr;
    }
}

// Deleting null does nothing, so a failed create may be passed here.
void corvassa_chain_destroy(corvassa_chain* chain) { delete chain; }

int corvassa_chain_load_config(corvassa_chain* chain, const char* path) {
    // strnlen stops after PATH_MAX bytes, so an unterminated path is not read further. The longest
    // path accepted has PATH_MAX - 1 characters.
    if (chain == nullptr || path == nullptr || strnlen(path, PATH_MAX) >= PATH_MAX)
        return CORVASSA_ERROR_ARGUMENT;
    return guarded(
        [&] { return chain->chain.load_config(path) ? CORVASSA_OK : CORVASSA_ERROR_FILE; });
}

int corvassa_chain_set_values(corvassa_chain* chain, const float values[CORVASSA_VALUE_COUNT]) {
    if (chain == nullptr || values == nullptr) return CORVASSA_ERROR_ARGUMENT;
    return guarded([&] {
        chain->chain.set_values(values);
        return CORVASSA_OK;
    });
}

int corvassa_chain_get_values(const corvassa_chain* chain, float values[CORVASSA_VALUE_COUNT]) {
    if (chain == nullptr || values == nullptr) return CORVASSA_ERROR_ARGUMENT;
    // Only copies stored floats: nothing here can throw or depends on the floating-point mode, so
    // guarded is not needed.
    chain->chain.get_values(values);
    return CORVASSA_OK;
}

int corvassa_chain_prepare(corvassa_chain* chain, int32_t channels, int32_t max_frames) {
    if (chain == nullptr || channels < 1 || max_frames < 1 || !block_fits(max_frames, channels))
        return CORVASSA_ERROR_ARGUMENT;
    return guarded([&] {
        // Chain records the new bounds last, so after CORVASSA_ERROR_MEMORY the earlier ones still
        // hold.
        chain->chain.prepare(channels, max_frames);
        return CORVASSA_OK;
    });
}

int corvassa_chain_process(corvassa_chain* chain, float* samples, int32_t frames, int32_t channels,
                           int32_t sample_rate) {
    // The null check comes first because accepts dereferences chain. Null samples pass only with 0
    // frames. After prepare, frames and channels are bounded separately: with 2 channels and 480
    // frames reserved, 960 mono frames are refused although the sample count is equal.
    if (chain == nullptr || (samples == nullptr && frames > 0) || channels < 1 || frames < 0 ||
        sample_rate < 1 || !block_fits(frames, channels) || !chain->chain.accepts(frames, channels))
        return CORVASSA_ERROR_ARGUMENT;
    // Neither factor can be negative after the checks, so the casts keep their values.
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    return guarded([&] {
        // A block that could not grow returns false rather than throwing; both ways end in the
        // same status.
        return chain->chain.process(samples, n, channels, sample_rate) ? CORVASSA_OK
                                                                       : CORVASSA_ERROR_MEMORY;
    });
}

const char* corvassa_value_key(int index) {
    return index >= 0 && index < CORVASSA_VALUE_COUNT ? corvassa::kValueTable[static_cast<size_t>(index)].key
                                                      : nullptr;
}

// The inverse of corvassa_value_key, by exact, case-sensitive comparison; null and unknown keys
// give -1.
int corvassa_value_index(const char* key) {
    if (key == nullptr) return -1;
    for (int i = 0; i < CORVASSA_VALUE_COUNT; ++i)
        if (std::strcmp(key, corvassa_value_key(i)) == 0) return i;
    return -1;
}

// Accepts any integer and returns string literals, which the caller must not free.
const char* corvassa_status_text(int status) {
    switch (status) {
        case CORVASSA_OK: return "ok";
        case CORVASSA_ERROR_ARGUMENT: return "invalid argument";
        case CORVASSA_ERROR_MEMORY: return "out of memory";
        case CORVASSA_ERROR_FILE: return "configuration file cannot be read";
        default: return "unknown status";
    }
}

const char* corvassa_version(void) { return CORVASSA_VERSION; }

}  // extern "C"
