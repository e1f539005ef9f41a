#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audio_buffer.h"
#include "audio_effect.h"
#include "audio_params.h"
#include "pipelined_chain.h"

namespace corvassa {

// The ERROR log line of a block left unprocessed for lack of memory; its one
// conversion is the block's sample count (a size_t).
extern const char* const kBlockUnprocessedMessage;

// Owns the fixed chain of seven effects and hands parameter changes to it.
class AudioProcessor {
public:
    // Builds the chain from the raw values of initial: the mappings and the
    // device factors apply only from the first apply() on.
    AudioProcessor(const AudioParams& initial, const std::string& device_model);
    ~AudioProcessor();
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;

    // Passes all sixteen values through every effect's mapping (the
    // parameter fan-out). The processor keeps no record of its own: the
    // caller owns the values.
    void apply(const AudioParams& params);

    // Runs every effect of the chain, in order, on one block: blocks of one
    // or two channels in one pipelined pass, any other block effect by effect.
    void process(AudioBuffer& buffer);

    // Grows now the per-channel states and scratch that the first block of
    // up to channels channels would grow (the equalizer's states, the
    // high-pass runs), so that processing such blocks allocates nothing. The
    // states start from zero either way: the output stays the same. May
    // throw std::bad_alloc.
    void prepare_channels(int32_t channels);

    // Reserves the reusable block for blocks of up to samples samples and
    // keeps it between calls however large (see kKeptBlockSamples), so that
    // such blocks allocate and free nothing. May throw std::bad_alloc.
    void prepare_block(size_t samples);

    // Runs one block of the host's n samples through the chain on the
    // processor's reusable block, the one way a host's samples reach it.
    // fill(float* block) copies the n samples in and returns false to give
    // up (the host's data then stays as it was); drain(const float* block)
    // copies the n results out. If the block cannot grow for lack of memory
    // the host's data stays as it was, one ERROR line goes to the log and the
    // answer is false. After a block of more than kKeptBlockSamples (or what
    // prepare_block reserved) the block's memory is given back, so a one-off
    // huge block does not stay pinned.
    template <typename Fill, typename Drain>
    bool process_host_block(size_t n, int32_t channels, int32_t sample_rate, Fill&& fill,
                            Drain&& drain) {
        bool grown = true;
        try {
            AudioBuffer& block = block_for(n, channels, sample_rate);
            if (fill(block.samples.data())) {
                process(block);
                drain(static_cast<const float*>(block.samples.data()));
            }
        } catch (const std::bad_alloc&) {
            log_unprocessed_block(n);
            grown = false;
        }
        if (n > kept_block_samples_) release_block();
        return grown;
    }

    // process_host_block from and to plain memory; out may alias in.
    bool process_samples(const float* in, float* out, size_t n, int32_t channels,
                         int32_t sample_rate);

    // 2^20 samples: larger blocks are not kept between calls.
    static constexpr size_t kKeptBlockSamples = size_t{1} << 20;

    // The one effect of type Effect (BassBoost, ..., Equalizer); a type
    // that is not in the chain does not compile.
    template <typename Effect>
    Effect& get() {
        return typed_.get<Effect>();
    }
    template <typename Effect>
    const Effect& get() const {
        return typed_.get<Effect>();
    }

    // Every effect in chain order, for code that runs them one by one.
    const std::vector<std::unique_ptr<AudioEffect>>& effects() const { return effects_; }

    std::string device_model;

private:
    // Appends an effect to the chain and returns it by type.
    template <typename Effect>
    Effect* append(std::unique_ptr<Effect> effect);
    // The reusable block resized to n samples (their values left to the
    // caller); it keeps its capacity from block to block. May throw
    // std::bad_alloc while it grows.
    AudioBuffer& block_for(size_t n, int32_t channels, int32_t sample_rate);
    void release_block();
    static void log_unprocessed_block(size_t n);

    std::vector<std::unique_ptr<AudioEffect>> effects_;  // in processing order; owns them
    ChainEffects typed_{};  // the same effects by type

    AudioBuffer block_;
    size_t kept_block_samples_ = kKeptBlockSamples;
};

}  // namespace corvassa
