#include "pipelined_chain.h"

// Eight-lane vectors pass only between functions inlined into the AVX2 build
// of the pass, never through a call, so the compilers' note that passing one
// would change the calling convention does not apply.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The chain one effect after the other is latency-bound: each effect runs its
// own serial recursion over the whole block, so a frame costs the sum of the
// recursions' latencies. Here the block goes through in chunks of frames, and
// each chunk through two stages:
//
//   front: bass boost, treble boost, widener, clarity, volume boost, and the
//          frame's peak for the compressor;
//   back:  the compressor's envelope and gain, then one step of the
//          equalizer's wavefront.
//
// Between the two, the compressor works out the targets of the whole chunk
// from its peaks (log10f and powf only where needed): a call inside the frame
// loop would push its states out of the registers.
//
// Overlap written into the code: the back's ten bands sit side by side in
// vector lanes, and the envelope's recursion beside them is independent of
// theirs within one step; the front's loop has three consecutive frames in
// flight, each in a different stage of the front (front_frames); and two
// chunks are in flight, the front of one running in the same loop as the
// back of the chunk before (Back, front_chunk), where that measured faster:
// mono everywhere, stereo in the AVX2 build of x86-64 desktops, whose
// eight-lane vectors leave registers for both stages.
//
// Every effect sees exactly the samples it sees in the chain, in the same
// order, through its own inlined step, and each effect's rules for a block
// (the bass boost's check, the high-pass restart, the compressor's chunks,
// the wavefront's ramps) come from its own header.
//
// The front stage is in pipelined_front.h, the back stage in
// pipelined_back.h; this file schedules them and picks the build.

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "../effects/dynamic_range_compressor.h"
#include "../effects/equalizer.h"
#include "../effects/equalizer_wavefront.h"
#include "audio_params.h"
#include "chunks.h"
#include "force_inline.h"
#include "pipelined_back.h"
#include "pipelined_front.h"

// The AVX2 build of the pass: x86-64 desktops only.
#if defined(__x86_64__) && !defined(__ANDROID__) && defined(__GNUC__)
#define CORVASSA_WIDE_PASS 1
#else
#define CORVASSA_WIDE_PASS 0
#endif

namespace corvassa {

namespace {

using namespace pipelined;

// One block of `frames` frames of C channels at s through the pass; the
// bands' states come and go in z1 and z2 (slot order).
template <int C, typename Eq, bool kWide>
CORVASSA_FORCE_INLINE void pipeline(const ChainEffects& fx, const BandCoefficients* band_coefs,
                                    float* z1, float* z2, float* s, int64_t frames,
                                    int32_t sample_rate) {
    Front<C> front;
    front.load(fx);

    Compressor& compressor = *fx.compressor;
    Compressor::BlockState block = compressor.begin_block(sample_rate);
    // Where the front runs beside the back: everywhere in mono; in stereo
    // only in the AVX2 build, which has the registers for both stages. Each
    // is the form that measured faster: scripts/bench for the AVX2 build,
    // llvm-mca's Cortex-A55 model of the arm64 loops for the four-lane ones
    // (docs/speed.md).
    Back<C, Eq, kWide || C == 1, !kWide> back;
    back.start_block(block, band_coefs, z1, z2, s, frames);

    // Two chunks in flight: the front of one runs beside the back of the
    // one before, in one loop.
    Compressor::FrameChunk chunks[2];
    Frame<C> staged[2][kChunkFrames];
    int slot = 0;
    {
        // The back has no chunk yet to run beside the first front.
        const int64_t length = std::min(kChunkFrames, frames);
        compressor.chunk_targets(block, chunks[0], length,
                                 [&](Compressor::PeakLog& log) CORVASSA_INLINE_LAMBDA {
                                     front_chunk<C>(front, log, staged[0], s, 0, length, back);
                                 });
    }
    for (int64_t base = 0; base < frames; base += kChunkFrames) {
        back.start_chunk(chunks[slot].frame_targets(), staged[slot], base,
                         std::min(kChunkFrames, frames - base));
        const int64_t next = base + kChunkFrames;
        if (next < frames) {
            const int64_t length = std::min(kChunkFrames, frames - next);
            const int other = slot ^ 1;
            // The back's last steps of its chunk run before the next chunk's
            // targets.
            compressor.chunk_targets(
                block, chunks[other], length, [&](Compressor::PeakLog& log) CORVASSA_INLINE_LAMBDA {
                    front_chunk<C>(front, log, staged[other], s, next, length, back);
                    back.finish_chunk();
                });
            slot = other;
        } else {
            back.finish_chunk();
        }
    }
    back.finish_block(block, z1, z2);
    compressor.end_block(block);
    front.keep(fx);
}

template <int C, typename Eq>
__attribute__((noinline)) void run_pipeline(const ChainEffects& fx,
                                            const BandCoefficients* band_coefs, float* z1,
                                            float* z2, float* s, int64_t frames,
                                            int32_t sample_rate) {
    pipeline<C, Eq, false>(fx, band_coefs, z1, z2, s, frames, sample_rate);
}

#if CORVASSA_WIDE_PASS
// The same pass compiled for AVX2 (without FMA, which the build forbids
// anyway), chosen at run time where the processor has it: the three-operand
// instructions save the register copies of SSE, and the equalizer's lanes fill
// eight-lane vectors, so the stereo wavefront takes three vectors a step
// instead of five and most of its states stay in the 16 registers.
template <int C, typename Eq>
__attribute__((noinline, target("avx2"))) void run_pipeline_wide(
    const ChainEffects& fx, const BandCoefficients* band_coefs, float* z1, float* z2, float* s,
    int64_t frames, int32_t sample_rate) {
    pipeline<C, Eq, true>(fx, band_coefs, z1, z2, s, frames, sample_rate);
}

std::atomic<bool> g_wide_pass_allowed{true};

bool use_wide_pass() {
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return has_avx2 && g_wide_pass_allowed.load(std::memory_order_relaxed);
}
#endif

template <int C>
void run_with_bands(const ChainEffects& fx, float* s, int64_t frames, int32_t sample_rate) {
    BandCoefficients coefs[kBandCount];
    size_t active[kBandCount];
    Equalizer& equalizer = *fx.equalizer;
    const size_t bands = equalizer.plan_block(static_cast<float>(sample_rate), coefs, active);
#if CORVASSA_WIDE_PASS
    const bool wide = use_wide_pass();
#endif
    if (bands == 0) {
#if CORVASSA_WIDE_PASS
        if (wide) {
            run_pipeline_wide<C, NoBands<C>>(fx, coefs, nullptr, nullptr, s, frames, sample_rate);
            return;
        }
#endif
        run_pipeline<C, NoBands<C>>(fx, coefs, nullptr, nullptr, s, frames, sample_rate);
        return;
    }
    equalizer.ensure_channel_states(C);
    float z1[kBandCount * C], z2[kBandCount * C];
    equalizer.load_states<C>(0, active, bands, z1, z2);
    with_band_count(bands, [&](auto count) {
        constexpr int N = decltype(count)::value;
#if CORVASSA_WIDE_PASS
        if (wide) {
            run_pipeline_wide<C, Wavefront<N, C, 8>>(fx, coefs, z1, z2, s, frames, sample_rate);
            return;
        }
#endif
        run_pipeline<C, Wavefront<N, C>>(fx, coefs, z1, z2, s, frames, sample_rate);
    });
    equalizer.store_states<C>(0, active, bands, z1, z2);
    equalizer.settle_states(active, bands);
}

}  // namespace

#if CORVASSA_WIDE_PASS
void allow_wide_pass(bool allowed) {
    g_wide_pass_allowed.store(allowed, std::memory_order_relaxed);
}
#else
void allow_wide_pass(bool) {}
#endif

bool process_pipelined(const ChainEffects& chain, AudioBuffer& buffer) {
    const int32_t n = sample_count(buffer);
    const int32_t ch = buffer.channels;
    if (n < 1 || (ch != 1 && ch != 2) || n % ch != 0 || buffer.sample_rate <= 0) return false;
    float* s = buffer.samples.data();
    if (ch == 1) run_with_bands<1>(chain, s, n, buffer.sample_rate);
    else run_with_bands<2>(chain, s, n / 2, buffer.sample_rate);
    return true;
}

}  // namespace corvassa
