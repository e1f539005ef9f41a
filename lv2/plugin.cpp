#include "plugin.h"

#include <cstring>

#include "../core/float_mode.h"

namespace corvassa::lv2 {

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

Plugin::Plugin(int channels, double sample_rate, const LV2_Feature* const* features)
    : channels_(channels),
      sample_rate_(static_cast<int32_t>(sample_rate)),
      pool_(channels) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0)
            schedule_ = static_cast<const LV2_Worker_Schedule*>(features[i]->data);
    }
    line_.samples.reserve(static_cast<size_t>(kMaxBlock * channels));
    line_.channels = channels;
    line_.sample_rate = sample_rate_;
    // The pool's chains were prepared, which also ran the core's first block
    // in the process (see Chain::prepare_states), so run() never does.
    activate();
}

void Plugin::connect_port(uint32_t port, void* data) {
    if (port < kLatencyPort) {
        controls_[port] = static_cast<const float*>(data);
    } else if (port == kLatencyPort) {
        latency_ = static_cast<float*>(data);
    } else if (port < port_count(channels_)) {
        const int index = static_cast<int>(port - kFirstAudioPort);
        if (index < channels_) inputs_[index] = static_cast<const float*>(data);
        else outputs_[index - channels_] = static_cast<float*>(data);
    }
}

void Plugin::activate() {
    // A new start: a fresh chain at the first block, an empty delay line.
    running_ = nullptr;
    pool_.renew_used();
    started_ = false;
    position_ = 0;
    values_applied_ = false;
}

float Plugin::control(uint32_t port, float fallback) const {
    return controls_[port] != nullptr ? *controls_[port] : fallback;
}

int32_t Plugin::block_setting() const {
    const float v = control(kBlockPort, static_cast<float>(kDefaultBlock));
    if (!(v >= static_cast<float>(kMinBlock))) return v != v ? kDefaultBlock : kMinBlock;
    if (v >= static_cast<float>(kMaxBlock)) return kMaxBlock;
    return static_cast<int32_t>(v + 0.5f);
}

void Plugin::run(uint32_t frames) {
    DefaultFloatMode mode;
    if (!started_) {
        // The first block's length; the line's storage is reserved for the
        // largest, so resizing allocates nothing.
        block_frames_ = block_setting();
        line_.samples.assign(static_cast<size_t>(block_frames_ * channels_), 0.0f);
        started_ = true;
    }
    const int ch = channels_;
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t room = static_cast<uint32_t>(block_frames_ - position_);
        const uint32_t n = frames - done < room ? frames - done : room;
        float* slot = line_.samples.data() + static_cast<size_t>(position_) * ch;
        if (ch == 1) {
            const float* in = inputs_[0] + done;
            float* out = outputs_[0] + done;
            for (uint32_t f = 0; f < n; ++f) {
                const float x = in[f];
                out[f] = slot[f];
                slot[f] = x;
            }
        } else {
            const float* in_l = inputs_[0] + done;
            const float* in_r = inputs_[1] + done;
            float* out_l = outputs_[0] + done;
            float* out_r = outputs_[1] + done;
            // Both inputs are read before either output is written: a host
            // may hand the same buffer for an input and an output.
            for (uint32_t f = 0; f < n; ++f) {
                const float l = in_l[f];
                const float r = in_r[f];
                out_l[f] = slot[2 * f];
                out_r[f] = slot[2 * f + 1];
                slot[2 * f] = l;
                slot[2 * f + 1] = r;
            }
        }
        done += n;
        position_ += static_cast<int32_t>(n);
        if (position_ == block_frames_) end_block();
    }
    if (latency_ != nullptr) *latency_ = static_cast<float>(block_frames_);
}

void Plugin::end_block() {
    const int device = control(kPadPort, 0.0f) > 0.5f ? 1 : 0;
    const int32_t next_frames = block_setting();
    if (running_ == nullptr || running_->device != device || next_frames != block_frames_)
        pick_chain(device);
    if (running_ != nullptr) {
        apply_values_if_changed();
        if (control(kEnabledPort, 1.0f) > 0.5f) running_->chain->process(line_);
    }
    if (next_frames != block_frames_) {
        // Within the reserved storage: a longer line starts its new frames
        // as silence, a shorter one drops the frames beyond its end.
        line_.samples.resize(static_cast<size_t>(next_frames * channels_), 0.0f);
        block_frames_ = next_frames;
    }
    position_ = 0;
    schedule_rebuilds();
}

void Plugin::pick_chain(int device) {
    ChainPool::Slot* next = pool_.fresh(device);
    if (next == nullptr) {
        // No fresh chain yet (a host without a worker, or the worker still
        // busy): the chain of this device text that ran last goes on with
        // the states it has; a new block size alone keeps the running one.
        if (running_ != nullptr && running_->device == device) return;
        next = pool_.latest_used(device);
        if (next == nullptr) {
            // Every chain of this device text is in the worker's hands: the
            // blocks pass through, delayed, until one comes back. Never the
            // other device text's chain.
            running_ = nullptr;
            return;
        }
    }
    pool_.take(next);
    running_ = next;
    values_applied_ = false;
}

void Plugin::apply_values_if_changed() {
    // The record holds its ten band gains already: writing them in place
    // allocates nothing.
    bool changed = !values_applied_;
    for (uint32_t i = 0; i < kValuePortCount; ++i) {
        const float v = control(kFirstValuePort + i, kValuePorts[i].default_value);
        float& field = config_field(values_, static_cast<int>(i));
        changed = changed || !same_bits(v, field);
        field = v;
    }
    if (!changed) return;
    running_->chain->set_values(values_);
    values_applied_ = true;
}

void Plugin::schedule_rebuilds() {
    if (schedule_ == nullptr) return;
    int slot;
    while ((slot = pool_.claim_for_rebuild(running_)) >= 0) {
        const Rebuild request{slot, 0};
        if (schedule_->schedule_work(schedule_->handle, sizeof request, &request) !=
            LV2_WORKER_SUCCESS) {
            pool_.unclaim(slot);  // tried again after the next block
            return;
        }
    }
}

LV2_Worker_Status Plugin::work(LV2_Worker_Respond_Function respond,
                               LV2_Worker_Respond_Handle handle, uint32_t size,
                               const void* data) {
    if (size != sizeof(Rebuild)) return LV2_WORKER_ERR_UNKNOWN;
    Rebuild answer;
    std::memcpy(&answer, data, sizeof answer);
    answer.built = pool_.rebuild(answer.slot) ? 1 : 0;
    return respond(handle, sizeof answer, &answer);
}

LV2_Worker_Status Plugin::work_response(uint32_t size, const void* data) {
    if (size != sizeof(Rebuild)) return LV2_WORKER_ERR_UNKNOWN;
    Rebuild answer;
    std::memcpy(&answer, data, sizeof answer);
    if (answer.built != 0) pool_.rebuilt(answer.slot);
    else pool_.unclaim(answer.slot);
    return LV2_WORKER_SUCCESS;
}

}  // namespace corvassa::lv2
