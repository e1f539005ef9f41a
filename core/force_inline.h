#pragma once

// CORVASSA_FORCE_INLINE marks the per-sample and per-frame steps that an
// effect's own loop and the pipelined chain share. Those loops keep every
// filter state in registers only when the steps are inlined into them, and
// GCC's size limits at -O2 would leave the larger ones (the equalizer's
// wavefront step) as calls.
#define CORVASSA_FORCE_INLINE inline __attribute__((always_inline))

// The same for a lambda, after its parameter list: the bodies that an
// effect's block rule (BassBoost::run_chunk, the compressor's chunk_targets)
// and the pipelined chain's loops call must be inlined as well.
#define CORVASSA_INLINE_LAMBDA __attribute__((always_inline))
