package com.example.tools.fit;

import com.example.tools.response.ResponseMeasurement;
import java.util.ArrayList;
import java.util.List;
import org.apache.commons.math3.complex.Complex;
import org.apache.commons.math3.transform.DftNormalization;
import org.apache.commons.math3.transform.FastFourierTransformer;
import org.apache.commons.math3.transform.TransformType;

/**
 * A fitted preset measured through the library as corvassa-response
 * measures it, against the wanted curve: the level (the mean difference, the
 * constant that minimises the rms), the rms and the largest error left once
 * the level is taken out, and the response's peak over every frequency of
 * the range (each bin of the impulse response's transform, not only the
 * report's frequencies).
 */
public final class FitMeasurement {
    /** The headroom is checked on at least this many points per octave, then refined around each maximum. */
    static final double GRID_PER_OCTAVE = 48;
    static final double REFINE_DB = 0.001;
    /** Maxima this far below the largest checking point are not refined: between points none rises as much. */
    private static final double REFINE_MARGIN = 0.05;
    private static final int MAX_REFINE_STEPS = 40;
    public final float[] values;
    final double[] frequencies;
    final double[] wanted;
    final double[] measured;   // dB at frequencies
    final double level;
    final double rms;
    final double max;
    final double maxAt;        // Hz
    final double peak;         // dB
    final double outsidePeak;  // dB, the largest gain from 20 Hz to Nyquist outside the range
    final double outsidePeakAt;

    private FitMeasurement(float[] values, double[] frequencies, double[] wanted, double[] measured, double[] peaks) {
        this.values = values.clone();
        this.frequencies = frequencies;
        this.wanted = wanted;
        this.measured = measured;
        double inside = peaks[0];
        for (double v : measured) inside = Math.max(inside, v);
        this.peak = inside;
        this.outsidePeak = peaks[1];
        this.outsidePeakAt = peaks[2];
        int n = frequencies.length;
        double sum = 0;
        for (int i = 0; i < n; i++) sum += measured[i] - wanted[i];
        level = sum / n;
        double squares = 0;
        double worst = -1;
        double at = frequencies[0];
        for (int i = 0; i < n; i++) {
            double e = error(i);
            squares += e * e;
            if (Math.abs(e) > worst) {
                worst = Math.abs(e);
                at = frequencies[i];
            }
        }
        rms = Math.sqrt(squares / n);
        max = worst;
        maxAt = at;
    }

    /** The error at frequency i once the level is taken out. */
    double error(int i) {
        return measured[i] - wanted[i] - level;
    }

    /** A fresh processor holding the values, measured at the frequencies and over the range they span. */
    static FitMeasurement of(String device, int rate, float[] values, double[] frequencies, double[] wanted) {
        float[] response = ResponseMeasurement.measure(device, values, rate);
        double[] db = ResponseMeasurement.magnitudeDb(response, frequencies, rate);
        return new FitMeasurement(values, frequencies, wanted, db,
                peaksDb(response, rate, frequencies[0], frequencies[frequencies.length - 1]));
    }

    /**
     * The largest gain in dB from low to high Hz, and the largest from 20 Hz
     * to Nyquist outside them (-infinity when there is no such bin) with its
     * frequency. Outside, the transform's bins are searched. Inside, the bins
     * and a log grid of GRID_PER_OCTAVE where the bins lie further apart are
     * searched, then each maximum within REFINE_MARGIN of the largest is
     * refined between its neighbours until it is known to REFINE_DB: a peak
     * between the checking points is found as it is.
     */
    private static double[] peaksDb(float[] response, int rate, double low, double high) {
        double[] samples = new double[Integer.highestOneBit(response.length)];
        for (int i = 0; i < samples.length; i++) samples[i] = response[i];
        Complex[] spectrum = new FastFourierTransformer(DftNormalization.STANDARD).transform(samples,
                TransformType.FORWARD);
        double binHz = (double) rate / samples.length;
        double outside = 0;
        double outsideAt = Double.NaN;
        List<double[]> inside = new ArrayList<>();  // {Hz, dB}
        for (int k = (int) Math.ceil(20 / binHz); k <= samples.length / 2; k++) {
            double f = k * binHz;
            double magnitude = spectrum[k].abs();
            if (f >= low && f <= high) {
                inside.add(new double[] {f, db(magnitude)});
            } else if (magnitude > outside) {
                outside = magnitude;
                outsideAt = f;
            }
        }
        double step = Math.pow(2, 1 / GRID_PER_OCTAVE);
        double dense = binHz / (step - 1);  // above it the bins are closer than the grid
        List<Double> grid = new ArrayList<>(List.of(low, high));
        for (double f = low * step; f < Math.min(high, dense); f *= step) grid.add(f);
        double[] gridHz = grid.stream().mapToDouble(Double::doubleValue).toArray();
        double[] gridDb = ResponseMeasurement.magnitudeDb(response, gridHz, rate);
        for (int i = 0; i < gridHz.length; i++) inside.add(new double[] {gridHz[i], gridDb[i]});
        inside.sort((x, y) -> Double.compare(x[0], y[0]));
        double largest = Double.NEGATIVE_INFINITY;
        for (double[] p : inside) largest = Math.max(largest, p[1]);
        double peak = largest;
        for (int i = 0; i < inside.size(); i++) {
            double v = inside.get(i)[1];
            boolean isMaximum = (i == 0 || v >= inside.get(i - 1)[1]) && (i == inside.size() - 1
                    || v >= inside.get(i + 1)[1]);
            if (!isMaximum || v < largest - REFINE_MARGIN) continue;
            double from = inside.get(Math.max(0, i - 1))[0];
            double to = inside.get(Math.min(inside.size() - 1, i + 1))[0];
            peak = Math.max(peak, refine(response, rate, from, to, v));
        }
        return new double[] {peak, db(outside), outsideAt};
    }

    /**
     * The largest gain between from and to Hz by golden-section search on
     * log frequency, at least known; stops once the bracket's two inner
     * values and the best differ by less than REFINE_DB.
     */
    private static double refine(float[] response, int rate, double from, double to, double known) {
        final double g = (Math.sqrt(5) - 1) / 2;
        double a = Math.log(from);
        double b = Math.log(to);
        double c = b - g * (b - a);
        double d = a + g * (b - a);
        double fc = gainDb(response, rate, Math.exp(c));
        double fd = gainDb(response, rate, Math.exp(d));
        double best = Math.max(known, Math.max(fc, fd));
        for (int i = 0; i < MAX_REFINE_STEPS && (Math.abs(fc - fd) > REFINE_DB / 10 || b - a > 1e-4); i++) {
            if (fc > fd) {
                b = d;
                d = c;
                fd = fc;
                c = b - g * (b - a);
                fc = gainDb(response, rate, Math.exp(c));
            } else {
                a = c;
                c = d;
                fc = fd;
                d = a + g * (b - a);
                fd = gainDb(response, rate, Math.exp(d));
            }
            best = Math.max(best, Math.max(fc, fd));
        }
        return best;
    }

    private static double gainDb(float[] response, int rate, double f) {
        return ResponseMeasurement.magnitudeDb(response, new double[] {f}, rate)[0];
    }

    private static double db(double magnitude) {
        return 20 * Math.log10(magnitude / ResponseMeasurement.IMPULSE);
    }
}
