package com.example.tools;

/** Peak and RMS of a stream of samples, in dBFS. */
final class LevelMeter {
    private float peak;
    private double sumOfSquares;
    private long count;

    void add(float[] samples, int count) {
        for (int k = 0; k < count; k++) {
            float a = Math.abs(samples[k]);
            if (a > peak) peak = a;
            sumOfSquares += (double) samples[k] * samples[k];
        }
        this.count += count;
    }

    double peakDb() {
        return decibels(peak);
    }

    double rmsDb() {
        return decibels(count == 0 ? 0 : Math.sqrt(sumOfSquares / count));
    }

    static double decibels(double linear) {
        return 20 * Math.log10(linear);
    }

    static String format(double db) {
        return Double.isInfinite(db) ? "-inf" : String.format("%+.2f", db);
    }
}
