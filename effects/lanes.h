#pragma once

#include <cstdint>
#include <cstring>

#include "../core/force_inline.h"

namespace corvassa {

// Four float lanes in one vector register (SSE on x86, NEON on arm64; plain
// scalar code where the target has no IEEE vector unit). Lane-wise IEEE
// arithmetic gives exactly the scalar results.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
// Eight lanes: one AVX register where the code is built for it, two
// four-lane registers elsewhere.
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));
// The two channels of a stereo frame, left in lane 0.
typedef float Float2 __attribute__((vector_size(8)));

// One frame of C channels (1 or 2) in registers: a float for mono, both
// channels in the lanes of a Float2 for stereo.
template <int C>
struct FrameOf;
template <>
struct FrameOf<1> {
    using type = float;
};
template <>
struct FrameOf<2> {
    using type = Float2;
};
template <int C>
using Frame = typename FrameOf<C>::type;

template <int C>
CORVASSA_FORCE_INLINE Frame<C> load_frame(const float* s) {
    Frame<C> frame;
    std::memcpy(&frame, s, sizeof frame);
    return frame;
}

// The float and mask vectors of W lanes.
template <int W>
struct Lanes;
template <>
struct Lanes<4> {
    using Float = Float4;
    using Int = Int4;
};
template <>
struct Lanes<8> {
    using Float = Float8;
    using Int = Int8;
};

// Bitwise select: lanes of a where mask is set, else b (NaNs kept exactly).
template <typename F, typename I>
CORVASSA_FORCE_INLINE F select(const I& mask, const F& a, const F& b) {
    return reinterpret_cast<F>((reinterpret_cast<I>(a) & mask) | (reinterpret_cast<I>(b) & ~mask));
}

}  // namespace corvassa
