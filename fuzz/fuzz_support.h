#pragma once

// Shared by the fuzz targets: a failed invariant aborts with a message, so
// libFuzzer keeps the input that broke it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#define FUZZ_CHECK(condition, ...)                                             \
    do {                                                                       \
        if (!(condition)) {                                                    \
            std::fprintf(stderr, "invariant failed: %s: ", #condition);        \
            std::fprintf(stderr, __VA_ARGS__);                                 \
            std::fprintf(stderr, "\n");                                        \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

namespace corvassa::fuzz {

// The scratch file of this process (libFuzzer's -jobs runs several); each
// input removes it again, since libFuzzer ends without running exit handlers.
inline const std::string& scratch_file() {
    static const std::string path = "/tmp/corvassa-fuzz-" + std::to_string(getpid());
    return path;
}

inline void write_file(const std::string& path, const void* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace corvassa::fuzz
