/*
 * Applies the boost filter in place to one interleaved block, with separate loops for one channel,
 * two channels and more. Each channel needs a run of its own, because a sample's predecessor is
 * the previous output of that same channel. Runs are started anew in each process call, so only
 * the gain and the scratch's capacity carry over between blocks.
 */
#include "high_pass_boost.h"

#include <algorithm>

#include "../core/audio_params.h"

namespace corvassa {

HighPassBoost::HighPassBoost(float value, const std::string& device_model,
                             float device_factor)
    : gain(value), device_model(device_model), device_factor_(device_factor) {}

// Unlike the constructor, which stores value as it is, this doubles it: 2.0 gives a gain of 4.0,
// or about 5.2 on a pad with factor 1.3.
void HighPassBoost::update_param(float value) {
    gain = value + value;
    if (is_pad_device(device_model)) gain = (value + value) * device_factor_;
}

void HighPassBoost::reserve_channels(int32_t channels) {
    // Blocks of one or two channels run without the scratch.
    if (channels > 2 && scratch_.size() < static_cast<size_t>(channels))
        scratch_.resize(static_cast<size_t>(channels));
}

void HighPassBoost::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    if (n < 1 || ch < 1 || ch > kMaxChannels) return;
    float* s = buffer.samples.data();
    const float g = gain;

    if (ch == 1) {
        BlockRun<float> run;
        run.start(s[0]);
        for (int32_t i = 0; i < n; ++i) s[i] = run.step(s[i], g);
        return;
    }
    if (ch == 2) {
        BlockRun<float> left, right;
        left.start(s[0]);
        right.start(n > 1 ? s[1] : 0.0f);
        int32_t i = 0;
        for (; i + 1 < n; i += 2) {
            const float l = left.step(s[i], g);
            const float r = right.step(s[i + 1], g);
            s[i] = l;
            s[i + 1] = r;
        }
        // An odd count ends in half a frame, whose one sample belongs to the left channel.
        if (i < n) s[i] = left.step(s[i], g);
        return;
    }

    // Any other channel count: only channels that hold a sample need a run,
    // so the scratch never exceeds the block.
    const int32_t used = std::min(ch, n);
    if (scratch_.size() < static_cast<size_t>(used)) scratch_.resize(used);
    BlockRun<float>* runs = scratch_.data();
    for (int32_t c = 0; c < used; ++c) {
        // The scratch still holds the last block's filter state, so each run is reset before it
        // starts.
        runs[c] = BlockRun<float>();
        runs[c].start(s[c]);
    }
    // With 64-bit indices, i + ch cannot overflow near the end of a huge block.
    for (int64_t i = 0; i < n; i += ch) {
        const int64_t end = std::min<int64_t>(i + ch, n);
        for (int64_t j = i; j < end; ++j) s[j] = runs[j - i].step(s[j], g);
    }
}

}  // namespace corvassa
