#include "high_pass_boost.h"

#include <algorithm>

#include "../core/audio_params.h"

namespace corvassa {

HighPassBoost::HighPassBoost(float value, const std::string& device_model,
                             float device_factor)
    : gain(value), device_model(device_model), device_factor_(device_factor) {}

void HighPassBoost::update_param(float value) {
    gain = value + value;
    if (is_pad_device(device_model)) gain = (value + value) * device_factor_;
}

void HighPassBoost::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    if (n < 1 || ch < 1 || ch > kMaxChannels) return;
    float* s = buffer.samples.data();
    const float g = gain;

    if (ch == 1) {
        float h = 0.0f;
        float prev = s[0];
        for (int32_t i = 0; i < n; ++i) {
            prev = boost_sample(s[i], prev, h, g);
            s[i] = prev;
        }
        return;
    }
    if (ch == 2) {
        float h0 = 0.0f, h1 = 0.0f;
        float prev0 = s[0], prev1 = n > 1 ? s[1] : 0.0f;
        int32_t i = 0;
        for (; i + 1 < n; i += 2) {
            prev0 = boost_sample(s[i], prev0, h0, g);
            prev1 = boost_sample(s[i + 1], prev1, h1, g);
            s[i] = prev0;
            s[i + 1] = prev1;
        }
        if (i < n) s[i] = boost_sample(s[i], prev0, h0, g);
        return;
    }

    // Any other channel count: only channels that hold a sample need a
    // high-pass value, so the scratch never exceeds the block.
    const int32_t used = std::min(ch, n);
    if (scratch_.size() < static_cast<size_t>(used)) scratch_.resize(used);
    float* h = scratch_.data();
    std::fill(h, h + used, 0.0f);
    for (int64_t i = 0; i < n; i += ch) {
        const int64_t p = i == 0 ? 0 : i - ch;
        const int64_t end = std::min<int64_t>(i + ch, n);
        for (int64_t j = i; j < end; ++j) {
            s[j] = boost_sample(s[j], s[p + (j - i)], h[j - i], g);
        }
    }
}

}  // namespace corvassa
