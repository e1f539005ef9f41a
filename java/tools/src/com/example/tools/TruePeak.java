package com.example.tools;

/**
 * True peak after ITU-R BS.1770-4, Annex 2: each channel oversampled four
 * times by the recommendation's 48-tap interpolating filter (four phases of
 * twelve taps), and the largest magnitude of the oversampled signal or of
 * the samples themselves, so it is never below the sample peak. Fed in
 * pieces of any length; it keeps twelve samples per channel. A channel that
 * holds an infinite or NaN sample has an infinite true peak.
 */
public final class TruePeak {
    /** The four phases of the filter, each applied to the twelve latest samples, newest first. */
    private static final double[][] PHASES = {
        {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
            0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250,
            -0.0083007812500},
        {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
            0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875,
            -0.0189208984375},
        {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
            0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000,
            -0.0291748046875},
        {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
            0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250,
            0.0017089843750}};
    private static final int TAPS = 12;

    private final int channels;
    // Per channel, the latest samples twice over (a ring written at k and at
    // k + TAPS), so the twelve newest always lie side by side.
    private final double[][] history;
    private int at;  // the ring's next position, the same for every channel once a frame is complete
    private int channel;
    private double peak;

    public TruePeak(int channels) {
        this.channels = channels;
        history = new double[channels][2 * TAPS];
    }

    /** The next count samples, interleaved, going on from where the last ones ended. */
    public void add(float[] samples, int count) {
        double p = peak;
        for (int k = 0; k < count; k++) {
            double x = samples[k];
            double[] h = history[channel];
            if (!Double.isFinite(x)) {
                p = Double.POSITIVE_INFINITY;
                x = 0;
            }
            // Newest first from position at: h[at + TAPS - 1 - j] for j = 0..11, written reversed.
            // The samples themselves count too: the filter's phases do not pass them exactly.
            if (Math.abs(x) > p) p = Math.abs(x);
            int slot = TAPS - 1 - at;
            h[slot] = x;
            h[slot + TAPS] = x;
            for (double[] phase : PHASES) {
                double y = 0;
                for (int j = 0; j < TAPS; j++) y += phase[j] * h[slot + j];
                double a = Math.abs(y);
                if (a > p) p = a;
            }
            if (++channel == channels) {
                channel = 0;
                at = at == TAPS - 1 ? 0 : at + 1;
            }
        }
        peak = p;
    }

    /** The largest oversampled magnitude so far (linear, 1.0 is full scale). */
    public double peak() {
        return peak;
    }

    /** The true peak in dBTP: -Infinity for silence, +Infinity after an infinite or NaN sample. */
    public double peakDb() {
        return 20 * Math.log10(peak);
    }
}
