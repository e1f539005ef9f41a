#pragma once

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "../core/audio_effect.h"
#include "../core/force_inline.h"

namespace corvassa {

// Adds a weighted one-pole low-pass of each channel to itself, raising the
// lows. The filter state of channels 0 and 1 carries from block to block;
// further channels pass unchanged.
class BassBoost : public AudioEffect {
public:
    BassBoost(float value, const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float gain;                        // weight of the low-passed signal
    std::vector<float> lowpass_state;  // channels 0 and 1
    std::string device_model;

    static constexpr float kCoefficient = 0.2f;

    // One sample through the low-pass and the mix, for one channel (float)
    // or for channels side by side (a lane vector). The state is updated
    // first and the output uses the updated state.
    template <typename T>
    static CORVASSA_FORCE_INLINE T boost_sample(T x, T& state, float gain) {
        T d = x - state;
        d = d * kCoefficient;
        state = state + d;
        return x + gain * state;
    }

    // A state that a sample made NaN or infinite restarts from zero right
    // after that sample's output, so one bad sample cannot turn every later
    // block into full-scale DC. Channels side by side each restart on their
    // own.
    template <typename T>
    static CORVASSA_FORCE_INLINE T checked_boost_sample(T x, T& state, float gain) {
        if constexpr (std::is_same_v<T, float>) {
            const float y = boost_sample(x, state, gain);
            if (!std::isfinite(state)) state = 0.0f;
            return y;
        } else {
            for (int c = 0; c < kLanes<T>; ++c) {
                float lane = state[c];
                x[c] = checked_boost_sample(x[c], lane, gain);
                state[c] = lane;
            }
            return x;
        }
    }

    // Whether every channel's state is finite.
    template <typename T>
    static CORVASSA_FORCE_INLINE bool all_finite(const T& state) {
        if constexpr (std::is_same_v<T, float>) {
            return std::isfinite(state);
        } else {
            bool finite = true;
            for (int c = 0; c < kLanes<T>; ++c) finite = finite && std::isfinite(state[c]);
            return finite;
        }
    }

    // The rule for one chunk of at most kChunkFrames frames. The check on
    // every sample would sit on the filter's critical path, but a state that
    // turns non-finite stays non-finite until the end of the run (inf - inf
    // and NaN propagate): a chunk run without the check whose states end
    // finite never needed it. Otherwise the chunk runs again, with the check,
    // from the states it started with.
    //
    // `states` holds everything the chunk's run changes, and `lowpass` (part
    // of it) the bass boost's states; run() runs the chunk without the check
    // on `states`; checked(start) runs it again with the check from `start`, a
    // copy of the states before run(), and returns the states after it.
    template <typename States, typename T, typename Run, typename Checked>
    static CORVASSA_FORCE_INLINE void run_chunk(States& states, const T& lowpass, Run&& run,
                                                Checked&& checked) {
        const States start = states;
        run();
        if (!all_finite(lowpass)) states = checked(start);
    }

    // The states of channels 0 .. C-1 as one value for a run that keeps them
    // in registers: a float (C = 1), or a lane vector with channel 0 in lane
    // 0; set_channel_states keeps them for the next block.
    template <typename T>
    CORVASSA_FORCE_INLINE T channel_states() const {
        if constexpr (std::is_same_v<T, float>) {
            return lowpass_state[0];
        } else {
            static_assert(kLanes<T> == 2, "one or two channels");
            return T{lowpass_state[0], lowpass_state[1]};
        }
    }
    template <typename T>
    CORVASSA_FORCE_INLINE void set_channel_states(const T& state) {
        if constexpr (std::is_same_v<T, float>) {
            lowpass_state[0] = state;
        } else {
            for (int c = 0; c < kLanes<T>; ++c) lowpass_state[c] = state[c];
        }
    }

private:
    // Channels of a lane vector or array of floats.
    template <typename T>
    static constexpr int kLanes = static_cast<int>(sizeof(T) / sizeof(float));
};

}  // namespace corvassa
