#include "dynamic_range_compressor.h"

#include <algorithm>
#include <cmath>

#include "../core/audio_params.h"

namespace corvassa {

DynamicRangeCompressor::DynamicRangeCompressor(const std::string& device_model)
    : envelope(2, 0.0f), device_model(device_model) {}

void DynamicRangeCompressor::update_param(float value) {
    const float base = value - 10.0f;
    if (is_pad_device(device_model)) {
        threshold = base - 5.0f;
        ratio = 10.0f;
    } else {
        threshold = base;
        ratio = 8.0f;
    }
}

void DynamicRangeCompressor::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    // A negative rate gives coefficients above 1, and the envelope would
    // diverge.
    if (n < 1 || ch < 1 || buffer.sample_rate < 0) return;
    const float sr = static_cast<float>(buffer.sample_rate);
    const float attack_coef = expf(-1.0f / (attack_time * sr));
    const float release_coef = expf(-1.0f / (release_time * sr));
    const float thr = threshold;
    const float rat = ratio;
    float env = envelope[0];
    float* s = buffer.samples.data();

    for (int64_t i = 0; i < n; i += ch) {
        // A partial last frame is a shorter frame.
        const int64_t end = std::min<int64_t>(i + ch, n);
        float peak = 0.0f;
        for (int64_t j = i; j < end; ++j) {
            const float a = std::fabs(s[j]);
            if (peak < a) peak = a;  // NaN never raises the peak
        }
        const float level = log10f(peak) * 20.0f;
        float reduction = 0.0f;
        if (level > thr) {
            const float over = level - thr;
            reduction = over - (over / rat);
        }
        float target = powf(10.0f, reduction / -20.0f);
        // Only an infinite threshold or peak makes the target NaN; a NaN
        // would stay in the envelope for good.
        if (std::isnan(target)) target = 0.0f;
        const float coef = target < env ? attack_coef : release_coef;
        env = (coef * env) + ((1.0f - coef) * target);
        for (int64_t j = i; j < end; ++j) s[j] = s[j] * env;
    }
    envelope[0] = env;
}

}  // namespace corvassa
