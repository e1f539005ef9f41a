#pragma once

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <cstdint>

#include "../core/audio_buffer.h"
#include "../core/audio_params.h"
#include "chain_pool.h"
#include "ports.h"

namespace corvassa::lv2 {

// One instance of the chain as a plugin. The host's frames, in whatever
// counts run() gets them, are gathered into blocks of `block` frames; each
// complete block goes through the chain at once, as a phone's audio callback
// hands it to processAudio, and comes out during the next block, so the
// output is the chain's output delayed by exactly one block.
//
// The delay line is the block itself: each frame of output is read from the
// slot that the same frame of input then takes, and when the block is full it
// is processed in place. Its storage is reserved for the largest block at
// instantiation.
//
// Controls are read when a block is complete and apply to that block: the
// sixteen values pass through the chain's mappings (all of them, whenever one
// changed), a new pad setting or block size brings in a fresh chain (see
// ChainPool), bypass leaves the block dry, and a new block size sets the
// length of the next one.
class Plugin {
public:
    Plugin(int channels, double sample_rate, const LV2_Feature* const* features);

    void connect_port(uint32_t port, void* data);
    void activate();
    void run(uint32_t frames);

    // The worker: builds a fresh chain in place of a used one.
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                           uint32_t size, const void* data);
    LV2_Worker_Status work_response(uint32_t size, const void* data);

private:
    struct Rebuild {
        int32_t slot;
        int32_t built;  // in the answer: 1 when the slot holds a fresh chain
    };

    // The end of one block is the start of the next.
    void end_block();
    void pick_chain(int device);
    void apply_values_if_changed();
    void schedule_rebuilds();
    int32_t block_setting() const;
    float control(uint32_t port, float fallback) const;

    const int channels_;
    const int32_t sample_rate_;
    const LV2_Worker_Schedule* schedule_ = nullptr;

    const float* controls_[kLatencyPort] = {};
    float* latency_ = nullptr;
    const float* inputs_[2] = {};
    float* outputs_[2] = {};

    AudioBuffer line_;         // one block of interleaved frames
    int32_t block_frames_ = kDefaultBlock;
    int32_t position_ = 0;     // frames of the block gathered so far
    bool started_ = false;     // whether the first block's length was read

    ChainPool pool_;
    ChainPool::Slot* running_ = nullptr;
    AudioParams values_;       // as last read from the ports
    bool values_applied_ = false;
};

}  // namespace corvassa::lv2
