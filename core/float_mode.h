#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace corvassa {

// The chain's bits assume the default floating-point mode: round to nearest,
// subnormal numbers kept. Audio hosts often flush subnormals to zero on their
// audio threads, which would change the output wherever a filter's state
// decays that far, so the plugin's run() and the C API's calls work in the
// default mode and hand the host's mode back afterwards. Reading and writing
// the control register is one instruction each: no call, no system call.
class DefaultFloatMode {
public:
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
    DefaultFloatMode() : saved_(_mm_getcsr()) { _mm_setcsr(kDefault); }
    ~DefaultFloatMode() { _mm_setcsr(saved_); }

private:
    // Every exception masked, round to nearest, no flush to zero, no
    // denormals-are-zero.
    static constexpr unsigned kDefault = 0x1F80;
    unsigned saved_;
#elif defined(__aarch64__)
    DefaultFloatMode() : saved_(__builtin_aarch64_get_fpcr64()) {
        // Round to nearest (RMode 0), no flush to zero (FZ), no default NaN
        // (DN), no half-precision flush (FZ16), none of the alternate modes
        // (FIZ, AH, NEP).
        __builtin_aarch64_set_fpcr64(saved_ & ~kModeBits);
    }
    ~DefaultFloatMode() { __builtin_aarch64_set_fpcr64(saved_); }

private:
    static constexpr uint64_t kModeBits = (uint64_t{3} << 22) | (uint64_t{1} << 24) |
                                          (uint64_t{1} << 25) | (uint64_t{1} << 19) | 0x7;
    uint64_t saved_;
#else
    DefaultFloatMode() {}
#endif
    DefaultFloatMode(const DefaultFloatMode&) = delete;
    DefaultFloatMode& operator=(const DefaultFloatMode&) = delete;
};

}  // namespace corvassa
