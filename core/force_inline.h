#pragma once

// CORVASSA_FORCE_INLINE marks the per-sample and per-frame steps that an
// effect's own loop and the pipelined chain share. Those loops keep every
// filter state in registers only when the steps are inlined into them, and
// GCC's size limits at -O2 would leave the larger ones (the equalizer's
// wavefront step) as calls.
#define CORVASSA_FORCE_INLINE inline __attribute__((always_inline))
