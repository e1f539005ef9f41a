// Every target must reproduce the golden data, written once by the host
// build, to the bit: the outputs of the whole chain and the math-library
// results the effects depend on.
//
// CORVASSA_KNOWN_LIBM_DIVERGENCE names math-library functions that are known
// to round differently on the target than on the host (comma-separated;
// empty for a strict run). Their differing results are printed instead of
// failing, and so are the chain outputs, which then cannot match; a listed
// function that matches after all fails the test, so the list cannot go
// stale.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "golden/golden_data.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

using namespace corvassa::golden;

// The bit pattern in hex, then the value.
std::string describe(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%08" PRIx32 " (%.9g)", bits(value),
                  static_cast<double>(value));
    return text;
}

bool known_divergent(MathFunction function) {
    const std::string list = std::string(",") + CORVASSA_KNOWN_LIBM_DIVERGENCE + ",";
    return list.find(std::string(",") + name_of(function) + ",") != std::string::npos;
}

bool any_known_divergence() {
    for (MathFunction f : {MathFunction::kExpf, MathFunction::kLog10f, MathFunction::kPowf,
                           MathFunction::kSincosf})
        if (known_divergent(f)) return true;
    return false;
}

const GoldenData& stored() {
    static const GoldenData data = read_golden(CORVASSA_GOLDEN_DATA);
    return data;
}

TEST(GoldenTest, ScenariosAreTheStoredOnes) {
    const std::vector<Scenario> list = scenarios();
    ASSERT_EQ(stored().scenarios.size(), list.size()) << "regenerate the golden data";
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(stored().scenarios[i].name, list[i].name);
}

TEST(GoldenTest, EveryOutputSampleMatchesBitForBit) {
    const std::vector<Scenario> list = scenarios();
    ASSERT_EQ(stored().scenarios.size(), list.size());
    std::vector<std::string> mismatches;  // the first few of each block, then its count
    size_t compared = 0, differing = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::vector<std::vector<float>> actual = run(list[i]);
        const std::vector<std::vector<float>>& expected = stored().scenarios[i].blocks;
        const std::string& name = list[i].name;
        ASSERT_EQ(actual.size(), expected.size()) << name;
        for (size_t b = 0; b < actual.size(); ++b) {
            ASSERT_EQ(actual[b].size(), expected[b].size()) << name << " block " << b;
            size_t in_block = 0;
            for (size_t s = 0; s < actual[b].size(); ++s) {
                if (bits(actual[b][s]) == bits(expected[b][s])) continue;
                if (++in_block <= 3)
                    mismatches.push_back("scenario " + name + ", block " + std::to_string(b) +
                                         ", sample " + std::to_string(s) + ": " +
                                         describe(actual[b][s]) + " here, " +
                                         describe(expected[b][s]) + " stored");
            }
            if (in_block > 3)
                mismatches.push_back("scenario " + name + ", block " + std::to_string(b) + ": " +
                                     std::to_string(in_block) + " of " +
                                     std::to_string(actual[b].size()) + " samples differ");
            compared += actual[b].size();
            differing += in_block;
        }
    }
    std::printf("%zu of %zu samples of %zu scenarios differ\n", differing, compared, list.size());
    if (differing > 0 && any_known_divergence()) {
        for (size_t m = 0; m < mismatches.size() && m < 20; ++m)
            std::printf("known divergence: %s\n", mismatches[m].c_str());
        GTEST_SKIP() << "outputs differ, as they must while " << CORVASSA_KNOWN_LIBM_DIVERGENCE
                     << " differs from the host";
    }
    for (const std::string& m : mismatches) ADD_FAILURE() << m;
}

// A difference here is the target's C library, not the effects; it shows
// which function and input to look at when the outputs above differ.
TEST(GoldenTest, MathLibraryMatchesTheHost) {
    const std::vector<MathCase> actual = math_cases();
    const std::vector<MathCase>& expected = stored().math;
    ASSERT_EQ(actual.size(), expected.size()) << "regenerate the golden data";
    size_t known[5] = {};
    for (size_t i = 0; i < actual.size(); ++i) {
        const MathCase& a = actual[i];
        const MathCase& e = expected[i];
        ASSERT_TRUE(a.function == e.function && bits(a.x) == bits(e.x) && bits(a.y) == bits(e.y))
            << "case " << i << ": inputs differ, regenerate the golden data";
        const int results = a.function == MathFunction::kSincosf ? 2 : 1;
        for (int r = 0; r < results; ++r) {
            if (bits(a.result[r]) == bits(e.result[r])) continue;
            std::string call = std::string(name_of(a.function)) + "(" + describe(a.x);
            if (a.function == MathFunction::kPowf) call += ", " + describe(a.y);
            call += ")";
            if (a.function == MathFunction::kSincosf) call += r == 0 ? " sin" : " cos";
            const std::string line = call + " = " + describe(a.result[r]) + " here, " +
                                     describe(e.result[r]) + " on the host";
            if (known_divergent(a.function)) {
                std::printf("known divergence: %s\n", line.c_str());
                ++known[static_cast<int>(a.function)];
            } else {
                ADD_FAILURE() << line;
            }
        }
    }
    for (MathFunction f : {MathFunction::kExpf, MathFunction::kLog10f, MathFunction::kPowf,
                           MathFunction::kSincosf}) {
        if (!known_divergent(f)) continue;
        const size_t cases = known[static_cast<int>(f)];
        std::printf("known divergence: %s differs from the host on %zu inputs\n", name_of(f), cases);
        EXPECT_GT(cases, 0u) << name_of(f) << " matches the host: drop it from the known list";
    }
}

}  // namespace
}  // namespace corvassa::test
