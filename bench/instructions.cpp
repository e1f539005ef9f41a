// Processes a fixed number of blocks so that valgrind --tool=callgrind can
// count instructions. Two runs with different block counts give the cost of
// one block without the set-up.
//   corvassa_instructions library|literal|plain CHANNELS RATE FRAMES BLOCKS [music|clipped|silence]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/audio_processor.h"
#include "plain_chain.h"
#include "reference/reference_effects.h"
#include "signals.h"

using namespace corvassa;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s library|literal|plain CHANNELS RATE FRAMES BLOCKS [SIGNAL]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int channels = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    const size_t frames = std::strtoul(argv[4], nullptr, 10);
    const long blocks = std::atol(argv[5]);
    const std::string signal_arg = argc > 6 ? argv[6] : "music";
    const bench::Signal signal = signal_arg == "clipped" ? bench::Signal::kClipped
                                 : signal_arg == "silence" ? bench::Signal::kSilenceAfterLoud
                                                           : bench::Signal::kMusic;

    AudioProcessor processor(current_params, "phone");
    processor.apply(AudioParams());
    reference::Chain chain(AudioParams(), "phone");
    chain.update_params(AudioParams());
    bench::PlainChain plain(processor);
    auto process = [&](std::vector<float>& block) {
        if (mode == "literal") {
            chain.process(block, channels, rate);
        } else if (mode == "plain") {
            plain.process(block, channels, rate);
        } else {
            processor.process_samples(block.data(), block.data(), block.size(), channels, rate);
        }
    };
    // Loud blocks before silence, so the filters decay into subnormals.
    if (signal == bench::Signal::kSilenceAfterLoud) {
        const std::vector<float> loud = bench::make_signal(bench::Signal::kMusic, frames, channels, rate, 7);
        for (int i = 0; i < 20; ++i) {
            std::vector<float> block = loud;
            process(block);
        }
    }
    const std::vector<float> input = bench::make_signal(signal, frames, channels, rate);
    std::vector<float> block;
    double checksum = 0;
    for (long b = 0; b < blocks; ++b) {
        block = input;
        process(block);
        checksum += block[b % block.size()];
    }
    std::printf("%g\n", checksum);
    return 0;
}
