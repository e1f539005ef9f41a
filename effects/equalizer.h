#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../core/audio_effect.h"

namespace corvassa {

// Coefficients of one peaking band in transposed direct form II. The filter's
// b1 and a1 are equal and share k.
struct BandCoefficients {
    float b0, k, b2, a2;
};

// Ten peaking (bell) filters in cascade, one per band, in ascending band
// order. A band's gain is the filter's linear amplitude factor A, so its
// centre is lifted by A squared; Q is 1/sqrt(2). Each channel position has its
// own filter states in every band, kept from block to block.
class Equalizer : public AudioEffect {
public:
    Equalizer(const std::vector<float>& gains, const std::vector<float>& frequencies,
              const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    // Does nothing: the equalizer takes its ten gains through update_gains.
    void update_param(float value) override;
    // Takes the ten band gains: each doubled, then on a tablet x1.2 below
    // 1 kHz and x1.1 from 1 kHz up. Band states are kept, except that a
    // channel's two states in a band both restart from +0 unless both are
    // finite and at most kStateBound in magnitude.
    void update_gains(const std::vector<float>& g);

    // 2^20, about 120 dB above full scale: far beyond what any gain a user
    // keeps makes of the equalizer's input, which the clip and the
    // compressor keep within full scale.
    static constexpr float kStateBound = 1048576.0f;

    // Whether band j is passed over at sample_rate: its centre at or above
    // Nyquist, or a gain that makes the filter non-finite or unstable.
    bool band_is_bypassed(size_t j, float sample_rate) const;
    // The band's coefficients at sample_rate, rounded step by step.
    static BandCoefficients coefficients(float frequency, float gain, float sample_rate);

    std::vector<float> gains;
    std::vector<float> frequencies;
    // Per band: z1 and z2 of channel 0, then of channel 1, and so on. Grows
    // when a block has more channels than seen before.
    std::vector<std::vector<float>> band_states;
    std::string device_model;

    // The bands that take part in a block at sample_rate, in order, and their
    // coefficients (computed once per block); returns their count.
    size_t plan_block(float sample_rate, BandCoefficients* coefs, size_t* active) const;
    void ensure_channel_states(size_t channels);
    // The states of C channels from channel position first, for the active
    // bands, to and from slot order (equalizer_wavefront.h).
    template <int C>
    void load_states(size_t first, const size_t* active, size_t active_count, float* z1,
                     float* z2) const;
    template <int C>
    void store_states(size_t first, const size_t* active, size_t active_count, const float* z1,
                      const float* z2);
    // After a block: a non-finite state would poison every later block, so
    // it restarts from zero.
    void settle_states(const size_t* active, size_t active_count);

private:
    void reset_runaway_states();
    // Filters frames of C consecutive channels, starting at channel position
    // first: s[0 .. C-1], s[stride .. stride+C-1], and so on.
    template <int C>
    void filter_channels(size_t first, const BandCoefficients* coefs, const size_t* active,
                         size_t active_count, float* s, int64_t frames, int64_t stride);
};

}  // namespace corvassa
