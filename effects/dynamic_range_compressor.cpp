#include "dynamic_range_compressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

float DynamicRangeCompressor::level_gain(float level) const {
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

// The target depends only on the peak: a frame at or under the quiet bound
// takes 1, full scale takes its stored target, a peak equal to the previous
// frame's takes that frame's target, and only the other frames need log10f
// and powf.
void DynamicRangeCompressor::targets_from_peaks(BlockState& b, FrameChunk& c, int64_t count,
                                                const PeakLog& log) const {
    c.peaks[0] = b.prev_peak;
    c.targets[0] = b.prev_target;
    if (log.quiet_count + log.loud_count < count && !b.have_full_scale) {
        b.full_scale_target = target_gain(1.0f);
        b.have_full_scale = true;
    }
    std::fill(c.targets + 1, c.targets + 1 + count, b.full_scale_target);
    for (int32_t k = 0; k < log.quiet_count; ++k) c.targets[c.quiet[k] + 1] = 1.0f;
    // A loud peak equal to the frame before's follows a run of equal peaks
    // that starts at a computed frame (its targets are set after the
    // logarithms and powers below) or at the frame before the chunk. Every
    // loud frame is listed in todo, and only a new peak moves the end on.
    int32_t todo_count = 0;
    for (int32_t k = 0; k < log.loud_count; ++k) {
        const int32_t f = c.loud[k] + 1;
        c.targets[f] = b.prev_target;
        c.todo[todo_count] = f;
        todo_count += c.peaks[f] != c.peaks[f - 1];
    }
    // All the logarithms, then all the powers: the calls of one loop do not
    // depend on each other and overlap in the core, where a frame's power
    // would wait for its logarithm.
    for (int32_t k = 0; k < todo_count; ++k) c.levels[k] = peak_level(c.peaks[c.todo[k]]);
    for (int32_t k = 0; k < todo_count; ++k) {
        const int32_t f = c.todo[k];
        const float target = level_gain(c.levels[k]);
        c.targets[f] = target;
        for (int32_t g = f + 1; g <= count && c.peaks[g] == c.peaks[f]; ++g) c.targets[g] = target;
    }
    b.prev_peak = c.peaks[count];
    b.prev_target = c.targets[count];
}

template <int kCount>
void DynamicRangeCompressor::compress_frames(BlockState& b, float* s, int64_t frames,
                                             int64_t count) const {
    const int64_t n = kCount > 0 ? kCount : count;
    FrameChunk chunk;
    for (int64_t start = 0; start < frames; start += kChunkFrames) {
        const int64_t chunk_frames = std::min(kChunkFrames, frames - start);
        float* first = s + start * n;
        const float* targets =
            chunk_targets(b, chunk, chunk_frames, [&](PeakLog& log) CORVASSA_INLINE_LAMBDA {
                for (int64_t f = 0; f < chunk_frames; ++f)
                    log.note(f, frame_peak(first + f * n, n));
            });
        float env = b.env;
        for (int64_t f = 0; f < chunk_frames; ++f) {
            env = smooth(b, targets[f], env);
            float* frame = first + f * n;
            for (int64_t j = 0; j < n; ++j) frame[j] = frame[j] * env;
        }
        b.env = env;
    }
}

DynamicRangeCompressor::BlockState DynamicRangeCompressor::begin_block(int32_t sample_rate) const {
    const float sr = static_cast<float>(sample_rate);
    BlockState b;
    b.attack_coef = expf(-1.0f / (attack_time * sr));
    b.release_coef = expf(-1.0f / (release_time * sr));
    b.one_minus_attack = 1.0f - b.attack_coef;
    b.one_minus_release = 1.0f - b.release_coef;
    b.quiet_bound = quiet_peak_bound();
    b.env = envelope[0];
    return b;
}

void DynamicRangeCompressor::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    // A negative rate gives coefficients above 1, and the envelope would
    // diverge.
    if (n < 1 || ch < 1 || ch > kMaxChannels || buffer.sample_rate < 0) return;
    BlockState b = begin_block(buffer.sample_rate);
    float* s = buffer.samples.data();
    const int64_t frames = n / ch;
    if (ch == 1) {
        compress_frames<1>(b, s, frames, 1);
    } else if (ch == 2) {
        compress_frames<2>(b, s, frames, 2);
    } else {
        compress_frames<0>(b, s, frames, ch);
    }
    // A partial last frame is a shorter frame.
    const int64_t tail = frames * ch;
    if (tail < n) compress_frames<0>(b, s + tail, 1, n - tail);
    end_block(b);
}

}  // namespace corvassa
