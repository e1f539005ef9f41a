package com.example.tools.audio;

/**
 * True peak after ITU-R BS.1770-4, Annex 2: each channel oversampled four
 * times by the recommendation's 48-tap interpolating filter (four phases of
 * twelve taps), and the largest magnitude of the oversampled signal or of
 * the samples themselves, so it is never below the sample peak. Fed in
 * pieces of any length. A channel that
 * holds an infinite or NaN sample has an infinite true peak.
 */
public final class TruePeak {
    static {
        System.loadLibrary("corvassa_tools");
    }

    private static final int TAPS = 12;
    /**
     * The largest sum of a phase's tap magnitudes (phase 1 and 2 of the
     * recommendation's filter), with a margin far above any rounding of the
     * float sums: no output can pass it times the largest input magnitude.
     */
    private static final double BOUND = 2.0228271484375 * (1 + 1e-5);

    private final int channels;
    // Per channel the eleven samples before the next one, oldest first, then
    // room for the samples of one add call: the filter runs in the tools'
    // native library, where it runs as vector instructions.
    private final float[][] window;
    private int channel;  // the channel of the next sample (samples may come in any counts)
    private double peak;

    public TruePeak(int channels) {
        this.channels = channels;
        window = new float[channels][TAPS - 1];
    }

    /** The next count samples, interleaved, going on from where the last ones ended. */
    public void add(float[] samples, int count) {
        double p = peak;
        for (int c = 0; c < channels; c++) {
            // This channel's samples among the count, from its first one on.
            int first = Math.floorMod(c - channel, channels);
            if (first >= count) continue;
            int n = (count - first + channels - 1) / channels;
            float[] x = window[c];
            if (x.length < TAPS - 1 + n) {
                x = java.util.Arrays.copyOf(x, TAPS - 1 + n);
                window[c] = x;
            }
            double largest = 0;
            for (int i = 0; i < TAPS - 1; i++) largest = Math.max(largest, Math.abs(x[i]));
            for (int i = 0; i < n; i++) {
                float v = samples[first + i * channels];
                if (!Float.isFinite(v)) {
                    p = Double.POSITIVE_INFINITY;
                    v = 0;
                }
                // The samples themselves count too: the filter's phases do not pass them exactly.
                double a = Math.abs(v);
                if (a > p) p = a;
                if (a > largest) largest = a;
                x[TAPS - 1 + i] = v;
            }
            // No output of these samples can pass the largest tap sum times their largest magnitude:
            // when that stays below the peak so far (with room for rounding), the filter would not raise it.
            if (largest * BOUND <= p) {
                System.arraycopy(x, n, x, 0, TAPS - 1);
                continue;
            }
            float oversampled = oversampledPeak(x, n);
            if (oversampled < 0) throw new OutOfMemoryError("no memory for the true peak");
            if (oversampled > p) p = oversampled;
            System.arraycopy(x, n, x, 0, TAPS - 1);
        }
        channel = (int) ((channel + (long) count) % channels);
        peak = p;
    }

    /**
     * The largest magnitude of the four phases' outputs for the last n
     * samples of window (of n + 11: the eleven before them first); -1
     * without memory.
     */
    private static native float oversampledPeak(float[] window, int n);

    /** The largest oversampled magnitude so far (linear, 1.0 is full scale). */
    public double peak() {
        return peak;
    }

    /** The true peak in dBTP: -Infinity for silence, +Infinity after an infinite or NaN sample. */
    public double peakDb() {
        return 20 * Math.log10(peak);
    }
}
