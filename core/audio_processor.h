#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "audio_buffer.h"
#include "audio_effect.h"
#include "audio_params.h"
#include "pipelined_chain.h"

namespace corvassa {

class Equalizer;

// Owns the fixed chain of seven effects and hands parameter changes to it.
class AudioProcessor {
public:
    // Builds the chain from the raw values of current_params.
    explicit AudioProcessor(const std::string& device_model);
    ~AudioProcessor();
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;

    // Makes params the current parameters and passes them through every
    // effect's mapping.
    void update_params(const AudioParams& params);

    // Reads the configuration file into current_params and, when it could be
    // opened, fans all parameters out to the chain. False when it cannot be
    // opened.
    bool load_config(const std::string& path);

    // Runs every effect of the chain, in order, on one block: blocks of one
    // or two channels in one pipelined pass, any other block effect by effect.
    void process(AudioBuffer& buffer);

    // The processor's reusable block, holding n samples (their values are
    // left to the caller to fill). Reusing it keeps steady-state processing
    // free of allocations. May throw std::bad_alloc while it grows.
    AudioBuffer& block_for(size_t n, int32_t channels, int32_t sample_rate);

    // Copies n samples into the reusable block, runs the chain and writes the
    // result to out (which may alias in). On std::bad_alloc out is untouched.
    void process_samples(const float* in, float* out, size_t n, int32_t channels,
                         int32_t sample_rate);

    std::vector<std::unique_ptr<AudioEffect>> effects;  // in processing order
    Equalizer* equalizer = nullptr;  // the last entry of effects
    std::string device_model;

private:
    void fan_out(const AudioParams& params);
    // Appends an effect to the chain and returns it by type.
    template <typename Effect>
    Effect* append(std::unique_ptr<Effect> effect);

    ChainEffects typed_{};  // the same effects by type, for the pipelined pass

    AudioBuffer block_;
};

}  // namespace corvassa
