#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/audio_buffer.h"
#include "core/audio_params.h"
#include "core/audio_processor.h"
#include "capi/chain.h"

namespace corvassa::tools {

// A processor that runs blocks as libcorvassa.so runs them and counts the
// samples the volume boost's hard clip changes. The count comes from a second
// copy of the effects before the volume boost (bass, treble, widener,
// clarity), run effect by effect on a copy of each block: the product
// gain x sample is what the clip sees, and a product above 1.0, below -1.0 or
// NaN is a sample it changes. Those four effects depend on nothing after
// them, so the copy sees exactly the samples the volume boost sees in the
// whole chain. One thread at a time per chain; chains are independent.
class CountingChain {
public:
    // A processor as initAudioProcessor builds one (from the default record),
    // then the values through the mappings when mapped; raw, the values are
    // the construction values themselves.
    CountingChain(const AudioParams& values, const std::string& device, bool mapped);

    // The block's clip count; with process, samples[0, n) go through the whole
    // chain in place as processAudio takes them. May throw std::bad_alloc.
    int64_t run(float* samples, size_t n, int32_t channels, int32_t sample_rate, bool process);

private:
    Chain whole_;  // the seven effects, as libcorvassa.so runs them
    Chain front_;  // only its effects before the volume boost run
    AudioBuffer block_;     // the front's copy of a block, kept from block to block
};

}  // namespace corvassa::tools
