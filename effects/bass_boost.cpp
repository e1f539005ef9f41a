#include "bass_boost.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "../core/audio_params.h"
#include "../core/chunks.h"

namespace corvassa {

namespace {

// Frames of C channels (C = 1 or 2) through the filters of channels 0 .. C-1,
// chunk by chunk with the check only where a chunk needs it (run_chunk); the
// run with the check reads a copy of the chunk's input.
template <int C>
void boost_frames(float* s, int64_t frames, float* state, float gain) {
    float saved[kChunkFrames * C];
    for (int64_t start = 0; start < frames; start += kChunkFrames) {
        const int64_t count = std::min(kChunkFrames, frames - start) * C;
        float* chunk = s + start * C;
        std::copy(chunk, chunk + count, saved);
        std::array<float, C> st;
        for (int c = 0; c < C; ++c) st[c] = state[c];
        BassBoost::run_chunk(
            st, st,
            [&]() CORVASSA_INLINE_LAMBDA {
                for (int64_t i = 0; i < count; i += C)
                    for (int c = 0; c < C; ++c)
                        chunk[i + c] = BassBoost::boost_sample(chunk[i + c], st[c], gain);
            },
            [&](std::array<float, C> from) CORVASSA_INLINE_LAMBDA {
                for (int64_t i = 0; i < count; i += C)
                    for (int c = 0; c < C; ++c)
                        chunk[i + c] = BassBoost::checked_boost_sample(saved[i + c], from[c], gain);
                return from;
            });
        for (int c = 0; c < C; ++c) state[c] = st[c];
    }
}

}  // namespace

BassBoost::BassBoost(float value, const std::string& device_model)
    : gain(value), lowpass_state(2, 0.0f), device_model(device_model) {}

void BassBoost::update_param(float value) {
    gain = value + value;
    if (is_pad_device(device_model)) gain = (value + value) * 1.5f;
}

void BassBoost::process(AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    if (n < 1 || ch < 1 || ch > kMaxChannels) return;
    float* s = buffer.samples.data();
    float* state = lowpass_state.data();
    if (ch == 1) {
        boost_frames<1>(s, n, state, gain);
    } else if (ch == 2) {
        boost_frames<2>(s, n / 2, state, gain);
        // An odd last sample is a partial frame of channel 0.
        if (n % 2 != 0) boost_frames<1>(s + n - 1, 1, state, gain);
    } else {
        // Channel positions 2 and up have no state and pass unchanged.
        for (int64_t i = 0; i < n; i += ch) {
            s[i] = checked_boost_sample(s[i], state[0], gain);
            if (i + 1 < n) s[i + 1] = checked_boost_sample(s[i + 1], state[1], gain);
        }
    }
}

}  // namespace corvassa
