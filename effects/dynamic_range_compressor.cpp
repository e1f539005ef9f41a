#include "dynamic_range_compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// Largest peak of a frame; NaN never raises it. Written as a > peak ? a :
// peak it is exactly a max instruction, NaN rule included.
inline float frame_peak(const float* s, int64_t count) {
    float peak = 0.0f;
    for (int64_t j = 0; j < count; ++j) {
        const float a = std::fabs(s[j]);
        peak = a > peak ? a : peak;
    }
    return peak;
}

}  // namespace

float DynamicRangeCompressor::target_gain(float peak) const {
    const float level = log10f(peak) * 20.0f;
    float reduction = 0.0f;
    if (level > threshold) {
        const float over = level - threshold;
        reduction = over - (over / ratio);
    }
    const float target = powf(10.0f, reduction / -20.0f);
    // Only an infinite threshold or peak makes the target NaN; a NaN would
    // stay in the envelope for good.
    return std::isnan(target) ? 0.0f : target;
}

float DynamicRangeCompressor::quiet_peak_bound() const {
    // Below the threshold the reduction is 0 and the target is exactly
    // powf(10, -0) = 1, so the logarithm and the power can be skipped for
    // peaks that provably stay below it. A peak 0.1 % under the exact
    // threshold level lies 4.3e-4 under it in log10, more than a hundred ulps
    // of log10f's result anywhere in the float range: no log10f that is
    // accurate to a few ulps can round it over. The bound stays finite so an
    // infinite peak always takes the full path; a NaN threshold gives a NaN
    // bound, which no peak passes.
    double bound = std::pow(10.0, static_cast<double>(threshold) / 20.0) * 0.999;
    bound = std::min(bound, static_cast<double>(std::numeric_limits<float>::max()));
    // The largest float not above the bound, so the test can stay in floats.
    float rounded = static_cast<float>(bound);
    if (static_cast<double>(rounded) > bound) rounded = std::nextafter(rounded, 0.0f);
    return rounded;
}

// Per-block constants and the running state of one block.
struct DynamicRangeCompressor::BlockState {
    float attack_coef, release_coef, one_minus_attack, one_minus_release;
    float quiet_bound;
    float env;
    float prev_peak = -1.0f;  // no frame yet: no peak equals it
    float prev_target = 1.0f;
    // The volume boost before the compressor clips at 1.0, so full scale is
    // by far the most common loud peak: its target is computed once.
    bool have_full_scale = false;
    float full_scale_target = 1.0f;
};

// Frames of `count` samples each, `stride` apart (kCount > 0 fixes count at
// compile time). The target depends only on the peak, so a peak equal to the
// previous frame's takes the previous target, full scale takes its stored
// target, and a peak provably below the threshold takes 1; only the other
// frames need log10f and powf. The frames are sorted out first, in vector
// lanes, and only the ones that need it are computed.
template <int kCount>
void DynamicRangeCompressor::compress_frames(BlockState& b, float* s, int64_t frames, int64_t stride,
                                             int64_t count) const {
    const int64_t c = kCount > 0 ? kCount : count;
    constexpr int64_t kChunk = 256;
    float peaks[kChunk + 1];  // peaks[0]: the frame before the chunk
    float targets[kChunk];
    int32_t repeats[kChunk], needed[kChunk], todo[kChunk];
    for (int64_t start = 0; start < frames; start += kChunk) {
        const int64_t chunk = std::min(kChunk, frames - start);
        float* first = s + start * stride;
        peaks[0] = b.prev_peak;
        for (int64_t f = 0; f < chunk; ++f) peaks[f + 1] = frame_peak(first + f * stride, c);

        // Branch-free, so it runs in vector lanes.
        for (int64_t f = 0; f < chunk; ++f) {
            const float peak = peaks[f + 1];
            const int32_t repeat = peak == peaks[f];
            const int32_t quiet = peak <= b.quiet_bound;
            repeats[f] = repeat;
            needed[f] = (repeat | quiet) ^ 1;
            targets[f] = 1.0f;
        }
        int32_t todo_count = 0;
        for (int64_t f = 0; f < chunk; ++f) {
            todo[todo_count] = static_cast<int32_t>(f);
            todo_count += needed[f];
        }
        for (int32_t k = 0; k < todo_count; ++k) {
            const float peak = peaks[todo[k] + 1];
            if (peak == 1.0f) {
                if (!b.have_full_scale) {
                    b.full_scale_target = target_gain(1.0f);
                    b.have_full_scale = true;
                }
                targets[todo[k]] = b.full_scale_target;
            } else {
                targets[todo[k]] = target_gain(peak);
            }
        }
        b.prev_peak = peaks[chunk];

        float env = b.env;
        float prev_target = b.prev_target;
        for (int64_t f = 0; f < chunk; ++f) {
            const float target = repeats[f] ? prev_target : targets[f];
            prev_target = target;
            // (1 - coef) is the same value for every frame, so it is formed once.
            const bool attack = target < env;
            const float coef = attack ? b.attack_coef : b.release_coef;
            const float rest = attack ? b.one_minus_attack : b.one_minus_release;
            env = (coef * env) + (rest * target);
            float* frame = first + f * stride;
            for (int64_t j = 0; j < c; ++j) frame[j] = frame[j] * env;
        }
        b.env = env;
        b.prev_target = prev_target;
    }
}

void DynamicRangeCompressor::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    // A negative rate gives coefficients above 1, and the envelope would
    // diverge.
    if (n < 1 || ch < 1 || ch > kMaxChannels || buffer.sample_rate < 0) return;
    const float sr = static_cast<float>(buffer.sample_rate);
    BlockState b;
    b.attack_coef = expf(-1.0f / (attack_time * sr));
    b.release_coef = expf(-1.0f / (release_time * sr));
    b.one_minus_attack = 1.0f - b.attack_coef;
    b.one_minus_release = 1.0f - b.release_coef;
    b.quiet_bound = quiet_peak_bound();
    b.env = envelope[0];
    float* s = buffer.samples.data();

    const int64_t frames = n / ch;
    if (ch == 1) {
        compress_frames<1>(b, s, frames, 1, 1);
    } else if (ch == 2) {
        compress_frames<2>(b, s, frames, 2, 2);
    } else {
        compress_frames<0>(b, s, frames, ch, ch);
    }
    // A partial last frame is a shorter frame.
    const int64_t tail = frames * ch;
    if (tail < n) compress_frames<0>(b, s + tail, 1, 0, n - tail);
    envelope[0] = b.env;
}

}  // namespace corvassa
