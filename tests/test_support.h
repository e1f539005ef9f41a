#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "core/audio_params.h"

namespace corvassa::test {

inline uint32_t bits(float value) {
    uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

inline float from_bits(uint32_t b) {
    float value;
    std::memcpy(&value, &b, sizeof value);
    return value;
}

// Equal bit patterns, with every NaN equal to every other: which NaN an
// operation passes on (sign, payload) depends on operand order, which the
// compiler may swap, and on the processor (x86 makes negative NaNs, ARM
// positive ones).
inline bool same_value_bits(float a, float b) {
    return bits(a) == bits(b) || (a != a && b != b);
}

// Bit-for-bit comparison of two sample sequences, naming the first mismatch.
inline ::testing::AssertionResult same_bits(const std::vector<float>& actual,
                                            const std::vector<float>& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.size() << " != " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i) {
        if (!same_value_bits(actual[i], expected[i]))
            return ::testing::AssertionFailure()
                   << "sample " << i << ": " << actual[i] << " (0x" << std::hex
                   << bits(actual[i]) << ") != " << expected[i] << " (0x" << bits(expected[i])
                   << ")";
    }
    return ::testing::AssertionSuccess();
}

inline AudioBuffer make_buffer(std::vector<float> samples, int32_t channels,
                               int32_t sample_rate = 48000) {
    AudioBuffer buffer;
    buffer.samples = std::move(samples);
    buffer.channels = channels;
    buffer.sample_rate = sample_rate;
    return buffer;
}

// Runs one effect on a block and returns the result.
template <typename Effect>
std::vector<float> run(Effect& effect, std::vector<float> samples, int32_t channels,
                       int32_t sample_rate = 48000) {
    AudioBuffer buffer = make_buffer(std::move(samples), channels, sample_rate);
    effect.process(buffer);
    return buffer.samples;
}

// Every test that builds a processor starts from the default record.
class FreshParams : public ::testing::Test {
protected:
    void SetUp() override { current_params = AudioParams(); }
    void TearDown() override { current_params = AudioParams(); }
};

// Runs call on a thread of its own and returns its result. A call still
// running after the deadline ends the test binary at once, so a regression
// that blocks fails the run instead of hanging it.
template <typename Call>
auto within_seconds(int seconds, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: a call did not return within %d s\n", seconds);
        std::_Exit(1);
    }
    return result.get();
}

}  // namespace corvassa::test
