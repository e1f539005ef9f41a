#pragma once

#include <string>
#include <vector>

#include "../core/audio_effect.h"
#include "../core/force_inline.h"

namespace corvassa {

// Shared processing of TrebleBoost and ClarityEnhancer: adds a weighted
// one-pole high-pass of each channel to itself. The filter restarts in every
// block, with the first frame as its own predecessor, and the predecessor of
// later frames is the previous *output*.
class HighPassBoost : public AudioEffect {
public:
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float gain;  // weight of the high-passed signal
    std::string device_model;

    static constexpr float kCoefficient = 0.2f;

    // Grows the runs a block of more than two channels needs now, so that
    // such blocks allocate nothing.
    void reserve_channels(int32_t channels);

    // One sample of one channel (float) or of channels side by side (a lane
    // vector): x is the input, prev the predecessor's output, h the
    // channel's high-pass value. Each step is rounded on its own, in this
    // grouping.
    template <typename T>
    static CORVASSA_FORCE_INLINE T boost_sample(T x, T prev, T& h, float gain) {
        T t = x + h;
        t = t - prev;
        t = t * kCoefficient;
        h = t;
        return x + t * gain;
    }

    // One block's run of the filter over one channel (float) or channels side
    // by side (a lane vector). It restarts in every block: the high-pass
    // values from zero, and the block's first frame is its own predecessor
    // (start); every later frame's predecessor is the previous output.
    template <typename T>
    struct BlockRun {
        T h{};     // the high-pass values
        T prev{};  // the predecessor's output

        CORVASSA_FORCE_INLINE void start(T first) { prev = first; }
        CORVASSA_FORCE_INLINE T step(T x, float gain) {
            prev = boost_sample(x, prev, h, gain);
            return prev;
        }
    };

protected:
    HighPassBoost(float value, const std::string& device_model, float device_factor);

private:
    float device_factor_;
    // The runs of the current block, one per channel that holds a sample;
    // kept between calls so steady-state processing does not allocate.
    std::vector<BlockRun<float>> scratch_;
};

}  // namespace corvassa
