package com.example.tools.audio;

import java.util.Locale;

/**
 * Peak and RMS of a stream of samples, in dBFS, and how many samples lie
 * above full scale and how many a 16-bit export would clip. The chain's
 * float output can exceed full scale by far, which only shows once it is
 * converted to integers.
 */
public final class LevelMeter {
    private float peak;
    private double sumOfSquares;
    private long count;
    private long aboveFullScale;
    private long clippedAt16Bits;

    public void add(float[] samples, int count) {
        for (int k = 0; k < count; k++) {
            float x = samples[k];
            float a = Math.abs(x);
            if (a > peak) peak = a;
            sumOfSquares += (double) x * x;
            if (a > 1.0f) aboveFullScale++;
            if (SampleCodec.clipsAt16Bits(x)) clippedAt16Bits++;
        }
        this.count += count;
    }

    public double peakDb() {
        return decibels(peak);
    }

    public double rmsDb() {
        return decibels(count == 0 ? 0 : Math.sqrt(sumOfSquares / count));
    }

    long samples() {
        return count;
    }

    /** Samples whose magnitude is above 1.0 (NaN is not). */
    public long aboveFullScale() {
        return aboveFullScale;
    }

    /** Samples that 16-bit PCM cannot hold: beyond its range once rounded, and NaN. */
    public long clippedAt16Bits() {
        return clippedAt16Bits;
    }

    /** The share of part in the samples seen, as "58.1 %"; a few samples never show as "0.0 %". */
    public String share(long part) {
        double percent = count == 0 ? 0 : 100.0 * part / count;
        if (part > 0 && percent < 0.01) return "< 0.01 %";
        return String.format(Locale.ROOT, part > 0 && percent < 0.1 ? "%.2f %%" : "%.1f %%", percent);
    }

    static double decibels(double linear) {
        return 20 * Math.log10(linear);
    }

    /** "+1.23", "-inf" for silence, "+inf" for an infinite sample. */
    public static String format(double db) {
        if (Double.isInfinite(db)) return db > 0 ? "+inf" : "-inf";
        return String.format("%+.2f", db);
    }
}
