// The native method of com.example.tools.audio.TruePeak: the largest magnitude of
// the four-times oversampled signal over one channel's samples, in a loop
// the compiler turns into vector instructions (the Java loop stays scalar).
// Each call stands alone.

#include <jni.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kTaps = 12;

// The four phases of the interpolating filter of ITU-R BS.1770-4, Annex 2,
// each applied to the twelve latest samples, newest first. Every coefficient
// is a multiple of 2^-13, so each is exact as a float.
constexpr float kPhases[4][kTaps] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
     0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
     0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
     0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
     0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
     0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
     0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
     0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
     0.0109863281250f, 0.0017089843750f}};

// Output i of every phase over x[0, n + 11): the eleven samples before the
// first output's own, then the n samples; the largest magnitude.
float oversampled_peak(const float* __restrict x, int32_t n, std::vector<float>& y) {
    y.resize(static_cast<size_t>(n));
    float* __restrict out = y.data();
    // Eight running maxima side by side, so the compare of one output waits
    // for no other: a > m ? a : m is exactly a max instruction.
    float most[8] = {};
    for (const auto& h : kPhases) {
        // One tap at a time over all outputs, in the taps' order: each
        // output's sum is formed as h[0] s[0] + h[1] s[-1] + ... + h[11] s[-11].
        const float* own = x + kTaps - 1;  // output i's own sample is own[i]
        for (int32_t i = 0; i < n; ++i) out[i] = h[0] * own[i];
        for (int j = 1; j < kTaps; ++j) {
            const float c = h[j];
            const float* before = own - j;
            for (int32_t i = 0; i < n; ++i) out[i] = out[i] + c * before[i];
        }
        int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            for (int k = 0; k < 8; ++k) {
                const float a = std::fabs(out[i + k]);
                most[k] = a > most[k] ? a : most[k];
            }
        }
        for (; i < n; ++i) {
            const float a = std::fabs(out[i]);
            most[0] = a > most[0] ? a : most[0];
        }
    }
    float peak = 0.0f;
    for (float m : most) peak = m > peak ? m : peak;
    return peak;
}

}  // namespace

extern "C" JNIEXPORT jfloat JNICALL Java_com_example_tools_audio_TruePeak_oversampledPeak(JNIEnv* env, jclass,
                                                                                    jfloatArray window,
                                                                                    jint n) {
    if (window == nullptr || n < 1 || env->GetArrayLength(window) < n + kTaps - 1) return -1.0f;
    try {
        thread_local std::vector<float> y;
        std::vector<float> x(static_cast<size_t>(n + kTaps - 1));
        env->GetFloatArrayRegion(window, 0, n + kTaps - 1, x.data());
        if (env->ExceptionCheck()) return -1.0f;
        return oversampled_peak(x.data(), n, y);
    } catch (...) {
        return -1.0f;
    }
}
