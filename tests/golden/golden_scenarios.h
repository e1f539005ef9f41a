#pragma once

// The fixed scenarios whose outputs every ABI must reproduce bit for bit, and
// the table of math-library inputs the effects depend on. Shared by the
// writer of the golden data (run on the host) and the golden test (run on
// every target).

#include <cstdint>
#include <string>
#include <vector>

#include "core/audio_params.h"

namespace corvassa::golden {

// Test signals. All are built from integers with exactly rounded float
// operations only, so the inputs are the same on every target.
enum class Signal { kSilence, kNoise, kMusic, kImpulse, kSquare, kHostile };

struct BlockSpec {
    int32_t channels;
    int32_t sample_rate;
    int32_t samples;  // count of floats, not frames
    Signal signal;
    float amplitude;
    uint32_t seed;
};

// One action on the processor. Every kProcess step yields one output block.
struct Step {
    enum Kind { kUpdateParams, kLoadConfig, kLoadMissingConfig, kProcess } kind;
    AudioParams params;        // kUpdateParams
    std::string config_text;   // kLoadConfig: written to a temporary file
    BlockSpec block{};         // kProcess
};

struct Scenario {
    std::string name;
    std::string device_model;
    AudioParams initial_params;  // current_params when the processor is built
    std::vector<Step> steps;
};

std::vector<Scenario> scenarios();

// Runs a scenario from a fresh processor and returns its output blocks.
std::vector<std::vector<float>> run(const Scenario& scenario);

// One call of a math-library function the effects use. powf takes x and y;
// sincosf returns sin in result[0] and cos in result[1].
enum class MathFunction : uint8_t { kExpf = 1, kLog10f = 2, kPowf = 3, kSincosf = 4 };

struct MathCase {
    MathFunction function;
    float x;
    float y;  // powf only
    float result[2];
};

const char* name_of(MathFunction function);

// The inputs with their results on the running target.
std::vector<MathCase> math_cases();

}  // namespace corvassa::golden
