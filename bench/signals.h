#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace corvassa::bench {

enum class Signal { kMusic, kClipped, kSilenceAfterLoud };

inline const char* signal_name(Signal s) {
    switch (s) {
        case Signal::kMusic: return "music";
        case Signal::kClipped: return "clipped";
        case Signal::kSilenceAfterLoud: return "silence";
    }
    return "?";
}

// Deterministic test signals, interleaved: a music-like mix (bass line,
// chords, a noisy top, slow level changes), a full-scale square-ish clip, and
// plain zeros (fed after loud blocks, so the filters decay into subnormals).
inline std::vector<float> make_signal(Signal signal, size_t frames, int channels, int rate,
                                      uint32_t seed = 1) {
    std::vector<float> s(frames * channels);
    if (signal == Signal::kSilenceAfterLoud) return s;
    uint32_t noise = seed * 2654435761u + 1;
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        for (int c = 0; c < channels; ++c) {
            double x;
            if (signal == Signal::kClipped) {
                x = std::sin(2 * M_PI * 220.0 * t + c) > 0 ? 1.0 : -1.0;
            } else {
                noise = noise * 1664525u + 1013904223u;
                const double white = (static_cast<double>(noise >> 8) / (1u << 24)) - 0.5;
                const double level = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
                x = level * (0.30 * std::sin(2 * M_PI * 55.0 * t) +
                             0.15 * std::sin(2 * M_PI * 261.6 * t + c) +
                             0.10 * std::sin(2 * M_PI * 329.6 * t) +
                             0.08 * std::sin(2 * M_PI * 392.0 * t + 2 * c) + 0.05 * white);
            }
            s[f * channels + c] = static_cast<float>(x);
        }
    }
    return s;
}

}  // namespace corvassa::bench
