#pragma once

#include <cstdint>

namespace corvassa {

// Four float lanes in one vector register (SSE on x86, NEON on arm64; plain
// scalar code where the target has no IEEE vector unit). Lane-wise IEEE
// arithmetic gives exactly the scalar results.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
// The two channels of a stereo frame, left in lane 0.
typedef float Float2 __attribute__((vector_size(8)));

// Bitwise select: lanes of a where mask is set, else b (NaNs kept exactly).
inline Float4 select(Int4 mask, Float4 a, Float4 b) {
    return reinterpret_cast<Float4>((reinterpret_cast<Int4>(a) & mask) |
                                    (reinterpret_cast<Int4>(b) & ~mask));
}

}  // namespace corvassa
