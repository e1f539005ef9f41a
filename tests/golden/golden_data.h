#pragma once

// The stored golden data: a text header saying where it came from, then the
// output blocks of every scenario and the math-library table, as
// little-endian 32-bit words (floats by their bit patterns).

#include <string>
#include <vector>

#include "golden_scenarios.h"

namespace corvassa::golden {

struct ScenarioOutput {
    std::string name;
    std::vector<std::vector<float>> blocks;
};

struct GoldenData {
    std::string header;  // the text lines before the binary part
    std::vector<ScenarioOutput> scenarios;
    std::vector<MathCase> math;
};

// Throws std::runtime_error when the file cannot be written.
void write_golden(const std::string& path, const GoldenData& data);
// Throws std::runtime_error when the file cannot be read or is malformed.
GoldenData read_golden(const std::string& path);

}  // namespace corvassa::golden
