package com.example.tools.audio;

import java.util.Arrays;

/**
 * The level of a piece over time in at most {@link #MAX_BINS} bins of equal
 * length: per bin the largest output magnitude, the samples above full scale
 * and the samples clipped inside the chain. Bins start at a tenth of a
 * second and double their length (two merged into one) whenever the piece
 * outgrows them, so a trace takes the same memory for any length.
 */
public final class LevelTrace {
    public static final int MAX_BINS = 1024;

    private final int rate;
    private long binFrames;
    private int bins;
    private float[] peak = new float[MAX_BINS];
    private long[] over = new long[MAX_BINS];
    private long[] clipped = new long[MAX_BINS];

    public LevelTrace(int rate) {
        this.rate = rate;
        this.binFrames = Math.max(1, rate / 10);
    }

    /**
     * One block of output that starts at frame start: its samples, the
     * samples above full scale among them is counted here, and the samples
     * the chain clipped inside (counted by the chain for the block as a whole,
     * set at the bin of its first frame).
     */
    public void add(long start, float[] samples, int count, int channels, long clippedInside) {
        add(start, samples, 0, count, channels, clippedInside);
    }

    /** The same for the count samples of samples from offset on. */
    public void add(long start, float[] samples, int offset, int count, int channels, long clippedInside) {
        int k = 0;
        while (k < count) {
            long frame = start + k / channels;
            int b = bin(frame);
            long toNextBin = (b + 1L) * binFrames - frame;
            int end = (int) Math.min(count, k + toNextBin * channels);
            float p = peak[b];
            long o = over[b];
            for (; k < end; k++) {
                float a = Math.abs(samples[offset + k]);
                if (a > p) p = a;
                if (a > 1.0f) o++;
            }
            peak[b] = p;
            over[b] = o;
        }
        if (clippedInside > 0) clipped[bin(start)] += clippedInside;
    }

    private int bin(long frame) {
        long b = frame / binFrames;
        while (b >= MAX_BINS) {
            halve();
            b = frame / binFrames;
        }
        if (b >= bins) bins = (int) b + 1;
        return (int) b;
    }

    private void halve() {
        for (int b = 0; b < MAX_BINS / 2; b++) {
            peak[b] = Math.max(peak[2 * b], peak[2 * b + 1]);
            over[b] = over[2 * b] + over[2 * b + 1];
            clipped[b] = clipped[2 * b] + clipped[2 * b + 1];
        }
        Arrays.fill(peak, MAX_BINS / 2, MAX_BINS, 0);
        Arrays.fill(over, MAX_BINS / 2, MAX_BINS, 0);
        Arrays.fill(clipped, MAX_BINS / 2, MAX_BINS, 0);
        bins = (bins + 1) / 2;
        binFrames *= 2;
    }

    /** The length of a bin in seconds. */
    public double binSeconds() {
        return binFrames / (double) rate;
    }

    public int bins() {
        return bins;
    }

    /** Bin b's largest output magnitude in dBFS (-inf for silence). */
    public double peakDb(int b) {
        return 20 * Math.log10(peak[b]);
    }

    public long overFullScale(int b) {
        return over[b];
    }

    public long clippedInside(int b) {
        return clipped[b];
    }
}
