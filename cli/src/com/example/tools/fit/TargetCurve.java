package com.example.tools.fit;

import java.util.Arrays;
import java.util.List;

/**
 * A level in dB over frequency, as a target or measurement file gives it:
 * a table of points (GraphicEQ, two-column text), read between its points
 * linearly in dB over log frequency, or a parametric equalizer's filters and
 * preamp, which are known at every frequency below half the rate.
 */
public final class TargetCurve {
    final String format;
    private final double[] hz;   // increasing; null for a parametric curve
    private final double[] db;
    private final double preampDb;
    private final List<CookbookFilter> filters;
    private final double rate;
    /** The named column the levels were read from, or null when the file has no choice of columns. */
    String column;
    /** Lines before the column names (or the data) that were read as a header and skipped. */
    int headerLines;

    private TargetCurve(String format, double[] hz, double[] db, double preampDb, List<CookbookFilter> filters,
            double rate) {
        this.format = format;
        this.hz = hz;
        this.db = db;
        this.preampDb = preampDb;
        this.filters = filters;
        this.rate = rate;
    }

    /** A table of points; the frequencies are increasing. */
    static TargetCurve points(String format, double[] hz, double[] db) {
        return new TargetCurve(format, hz.clone(), db.clone(), 0, null, 0);
    }

    /** The sum of the filters' magnitudes and the preamp, at a sample rate. */
    static TargetCurve parametric(double preampDb, List<CookbookFilter> filters, double rate) {
        return new TargetCurve("parametric", null, null, preampDb, List.copyOf(filters), rate);
    }

    boolean isParametric() {
        return hz == null;
    }

    /** The lowest frequency the curve is known at. */
    double low() {
        return isParametric() ? 0 : hz[0];
    }

    /** The highest frequency the curve is known at. */
    double high() {
        return isParametric() ? rate / 2 : hz[hz.length - 1];
    }

    /** How many of its points lie in [low, high]: all of them for a parametric curve. */
    int pointsBetween(double low, double high) {
        if (isParametric()) return Integer.MAX_VALUE;
        int n = 0;
        for (double f : hz) {
            if (f >= low && f <= high) n++;
        }
        return n;
    }

    /** The level at f, which lies between low() and high(). */
    public double at(double f) {
        if (isParametric()) {
            double sum = preampDb;
            for (CookbookFilter filter : filters) sum += filter.db(f);
            return sum;
        }
        if (hz.length == 1) return db[0];
        int found = Arrays.binarySearch(hz, f);
        if (found >= 0) return db[found];
        int hi = Math.max(1, Math.min(hz.length - 1, -found - 1));
        double t = Math.log(f / hz[hi - 1]) / Math.log(hz[hi] / hz[hi - 1]);
        t = Math.max(0, Math.min(1, t));
        return db[hi - 1] + t * (db[hi] - db[hi - 1]);
    }

    public double[] at(double[] frequencies) {
        double[] out = new double[frequencies.length];
        for (int i = 0; i < out.length; i++) out[i] = at(frequencies[i]);
        return out;
    }
}
