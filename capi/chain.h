#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../core/audio_params.h"
#include "../core/audio_processor.h"
#include "../core/config_loader.h"

namespace corvassa {

// One chain with values of its own: the processor, the sixteen values it was
// last given (set or read from a file, before mapping) and the block bounds
// prepare reserved. What the JNI path does with its process-wide record,
// this does with its own, so any number of chains live side by side. Used by
// one thread at a time.
class Chain {
public:
    // The raw defaults: every value 2.0, unmapped, as a processor whose
    // configuration file did not open. May throw std::bad_alloc.
    explicit Chain(const std::string& device_text);
    // The raw values of initial, as a processor built from a record that
    // holds them: the mappings apply only from the first set_values or
    // load_config on.
    Chain(const std::string& device_text, const AudioParams& initial);
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // As loadConfig: keys the file does not name keep their values, then all
    // sixteen pass through the mappings. False, with the library's log line
    // and nothing applied, when the file cannot be read. May throw
    // std::bad_alloc, and then nothing is applied either.
    bool load_config(const std::string& path);

    // As updateAudioParams: all sixteen values (in config_field order) are
    // stored and pass through the mappings. Allocates nothing.
    void set_values(const float values[kConfigFieldCount]);
    void set_values(const AudioParams& values);
    void get_values(float values[kConfigFieldCount]) const;

    // Grows the per-channel states for blocks of up to channels channels
    // (see AudioProcessor::prepare_channels) and runs, once in the process,
    // what the core sets up on its first block: for hosts that run their own
    // block through process(AudioBuffer&). May throw std::bad_alloc.
    void prepare_states(int32_t channels);

    // Reserves the states and the block for up to channels channels and
    // max_frames frames (both at least 1); from then on accepts() holds to
    // these bounds. May throw std::bad_alloc, and then the bounds stay.
    void prepare(int32_t channels, int32_t max_frames);
    // Whether a block fits what prepare reserved (any block without it).
    bool accepts(int32_t frames, int32_t channels) const;

    // One block of n interleaved samples in place, as processAudio runs an
    // array of n samples. False, with the samples as they were and the log
    // line written, when the processor's block could not grow.
    bool process(float* samples, size_t n, int32_t channels, int32_t sample_rate);
    // The host's own block, in place, without a copy.
    void process(AudioBuffer& block) { processor_.process(block); }

    AudioProcessor& processor() { return processor_; }
    const AudioParams& values() const { return values_; }

private:
    AudioParams values_;
    AudioProcessor processor_;
    bool prepared_ = false;
    int32_t prepared_channels_ = 0;
    int32_t prepared_frames_ = 0;
};

}  // namespace corvassa
