#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../core/audio_effect.h"
#include "../core/chunks.h"
#include "../core/force_inline.h"

namespace corvassa {

// Feed-forward peak compressor with a hard knee, linked across channels: the
// frame's peak level above the threshold is reduced by the ratio, and the
// resulting gain is smoothed by a one-pole attack/release follower.
class DynamicRangeCompressor : public AudioEffect {
public:
    explicit DynamicRangeCompressor(const std::string& device_model);
    void process(AudioBuffer& buffer) override;
    void update_param(float value) override;

    float threshold = -20.0f;   // dBFS
    float ratio = 4.0f;
    float attack_time = 0.005f;   // seconds
    float release_time = 0.05f;   // seconds
    std::vector<float> envelope;  // entry 0: the smoothed linear gain
    std::string device_model;

    // Constants and running state of one block.
    struct BlockState {
        float attack_coef, release_coef, one_minus_attack, one_minus_release;
        float quiet_bound;
        float env;
        float prev_peak = -1.0f;  // no frame yet: no peak equals it
        float prev_target = 1.0f;
        // The volume boost before the compressor clips at 1.0, so full scale
        // is by far the most common loud peak: its target is computed once.
        bool have_full_scale = false;
        float full_scale_target = 1.0f;
    };
    // Peaks and targets of a chunk: up to kChunkFrames consecutive frames.
    struct FrameChunk {
        float peaks[kChunkFrames + 1];    // peaks[0]: the frame before the chunk
        float targets[kChunkFrames + 1];  // targets[0]: the frame before the chunk
        int32_t quiet[kChunkFrames];      // the frames PeakLog lists
        int32_t loud[kChunkFrames];
        int32_t todo[kChunkFrames];       // the frames that need log10f and powf
        float levels[kChunkFrames];       // their levels
        float* frame_peaks() { return peaks + 1; }
        const float* frame_targets() const { return targets + 1; }
    };

    // Takes a chunk's peaks as they come and lists the frames at or under
    // the quiet bound (target 1) and the loud ones short of full scale; every
    // other frame is at full scale, by far the most common peak after the
    // volume boost's clip, and takes its stored target. Kept in a local
    // object so that the counts stay in registers.
    struct PeakLog {
        float* peaks;
        int32_t* quiet;
        int32_t* loud;
        float quiet_bound;
        int32_t quiet_count;
        int32_t loud_count;

        PeakLog(FrameChunk& chunk, const BlockState& block)
            : peaks(chunk.frame_peaks()), quiet(chunk.quiet), loud(chunk.loud),
              quiet_bound(block.quiet_bound) {
            restart();
        }
        // The chunk's frames are noted (again) from the first.
        void restart() {
            quiet_count = 0;
            loud_count = 0;
        }
        // Every frame writes its index at the end of each list and moves the
        // end on only where it belongs: no branch per frame. A NaN bound
        // (NaN threshold) leaves no frame quiet. A peak is never NaN (see
        // frame_peak), so full scale is exactly the bit pattern of 1.0,
        // which an integer compare tells in fewer instructions.
        CORVASSA_FORCE_INLINE void note(int64_t f, float peak) {
            peaks[f] = peak;
            const int32_t is_quiet = peak <= quiet_bound;
            quiet[quiet_count] = static_cast<int32_t>(f);
            quiet_count += is_quiet;
            uint32_t bits;
            std::memcpy(&bits, &peak, sizeof bits);
            loud[loud_count] = static_cast<int32_t>(f);
            loud_count += (is_quiet ^ 1) & static_cast<int32_t>(bits != 0x3f800000u);
        }
    };

    // The block's coefficients (once per block) and the envelope it starts
    // from; end_block keeps the envelope for the next block.
    BlockState begin_block(int32_t sample_rate) const;
    void end_block(const BlockState& block) { envelope[0] = block.env; }

    // Largest magnitude of a frame's samples; NaN never raises it. Written
    // as a > peak ? a : peak it is exactly a max instruction, NaN rule
    // included.
    static CORVASSA_FORCE_INLINE float frame_peak(const float* frame, int64_t count) {
        float peak = 0.0f;
        for (int64_t j = 0; j < count; ++j) {
            const float a = std::fabs(frame[j]);
            peak = a > peak ? a : peak;
        }
        return peak;
    }
    // The same for a frame without NaN (as the volume boost's clip leaves
    // every sample): with no NaN to pass over, the first magnitude can start
    // the max, which saves a compare and a select.
    static CORVASSA_FORCE_INLINE float clipped_frame_peak(const float* frame, int64_t count) {
        float peak = std::fabs(frame[0]);
        for (int64_t j = 1; j < count; ++j) {
            const float a = std::fabs(frame[j]);
            peak = a > peak ? a : peak;
        }
        return peak;
    }

    // The rule for a chunk of `count` frames (at most kChunkFrames): every
    // frame's peak is noted, in order, before the targets of the whole chunk
    // come at once (log10f and powf only where needed); then each frame's
    // gain is the envelope's step towards its target (smooth), in order.
    // run_to_peaks(log) runs whatever comes before the targets and notes the
    // chunk's peaks in log (log.note; log.restart starts the chunk over);
    // returns the targets, chunk.frame_targets().
    template <typename RunToPeaks>
    CORVASSA_FORCE_INLINE const float* chunk_targets(BlockState& block, FrameChunk& chunk,
                                                     int64_t count,
                                                     RunToPeaks&& run_to_peaks) const {
        PeakLog log(chunk, block);
        run_to_peaks(log);
        targets_from_peaks(block, chunk, count, log);
        return chunk.frame_targets();
    }

    // One frame's step of the envelope follower towards its target.
    static CORVASSA_FORCE_INLINE float smooth(const BlockState& b, float target, float env) {
        // (1 - coef) is the same value for every frame, so it is formed once.
        const bool attack = target < env;
        const float coef = attack ? b.attack_coef : b.release_coef;
        const float rest = attack ? b.one_minus_attack : b.one_minus_release;
        return (coef * env) + (rest * target);
    }

private:
    // The targets of the `count` frames that `log` took, in
    // chunk.frame_targets().
    void targets_from_peaks(BlockState& block, FrameChunk& chunk, int64_t count,
                            const PeakLog& log) const;
    // Consecutive frames of `count` samples each (kCount > 0 fixes count at
    // compile time).
    template <int kCount>
    void compress_frames(BlockState& block, float* s, int64_t frames, int64_t count) const;
    // The frame's target gain for a peak, at the current settings: the
    // peak's level in dB, then the gain for that level.
    float target_gain(float peak) const { return level_gain(peak_level(peak)); }
    static float peak_level(float peak) { return log10f(peak) * 20.0f; }
    float level_gain(float level) const;
    // Peaks at or below this take the target 1 without computing it.
    float quiet_peak_bound() const;
};

}  // namespace corvassa
