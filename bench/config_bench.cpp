// Time of one configuration load of a file at the size limit, the longest a
// loadConfig can hold the class lock: short lines as a real file has them,
// and the shapes that are slowest per byte.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/audio_processor.h"
#include "jni/host_record.h"
#include "core/config_loader.h"

namespace corvassa::bench {
namespace {

// Lines repeated up to exactly kMaxConfigBytes.
std::string fill_to_limit(const std::string& line) {
    std::string text;
    while (text.size() + line.size() <= kMaxConfigBytes) text += line;
    text.resize(kMaxConfigBytes, '\n');
    return text;
}

std::string contents(int shape) {
    switch (shape) {
        case 0: return fill_to_limit("bass_boost 3.0\neq10 1.5\nclarity 1.2\n");
        case 1: return fill_to_limit("eq1 1\n");  // the most lines
        case 2: return "clarity 0." + std::string(kMaxConfigBytes - 11, '7');  // one huge number
        case 3: return fill_to_limit("x\n");  // the most lines of all, none a key
        default: return fill_to_limit("eq3 " + std::string(40, '9') + "e-40\n");  // long numbers
    }
}

void BM_LoadConfig(benchmark::State& state) {
    const std::string path = "/tmp/corvassa-bench-" + std::to_string(getpid()) + ".conf";
    std::ofstream(path, std::ios::binary) << contents(static_cast<int>(state.range(0)));
    current_params = AudioParams();
    AudioProcessor processor(current_params, "phone");
    for (auto _ : state) {
        if (!load_config(&processor, path)) state.SkipWithError("the file did not load");
    }
    std::remove(path.c_str());
    current_params = AudioParams();
    static const char* names[] = {"short-lines", "eq1-lines", "one-long-number", "x-lines",
                                  "long-numbers"};
    state.SetLabel(names[state.range(0)]);
}

BENCHMARK(BM_LoadConfig)->ArgName("shape")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvassa::bench
