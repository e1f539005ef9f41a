#include "bass_boost.h"

#include <cmath>

#include "../core/audio_params.h"

namespace corvassa {

namespace {

constexpr float kCoefficient = 0.2f;

// One sample through the low-pass and the mix. The state is updated first and
// the output uses the updated state. A state that the sample made NaN or
// infinite restarts from zero after the output is written, so one bad sample
// cannot turn every later block into full-scale DC.
inline float boost_sample(float x, float& state, float gain) {
    float d = x - state;
    d = d * kCoefficient;
    state = state + d;
    float y = x + gain * state;
    if (!std::isfinite(state)) state = 0.0f;
    return y;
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
    if (n < 1 || ch < 1) return;
    float* s = buffer.samples.data();
    const float g = gain;
    // The state lives in locals for the loop so the compiler need not assume
    // the sample stores alias it.
    float state0 = lowpass_state[0];
    float state1 = lowpass_state[1];
    if (ch == 1) {
        for (int32_t i = 0; i < n; ++i) s[i] = boost_sample(s[i], state0, g);
    } else if (ch == 2) {
        int32_t i = 0;
        for (; i + 1 < n; i += 2) {
            s[i] = boost_sample(s[i], state0, g);
            s[i + 1] = boost_sample(s[i + 1], state1, g);
        }
        if (i < n) s[i] = boost_sample(s[i], state0, g);
    } else {
        // Channel positions 2 and up have no state and pass unchanged.
        for (int64_t i = 0; i < n; i += ch) {
            s[i] = boost_sample(s[i], state0, g);
            if (i + 1 < n) s[i + 1] = boost_sample(s[i + 1], state1, g);
        }
    }
    lowpass_state[0] = state0;
    lowpass_state[1] = state1;
}

}  // namespace corvassa
