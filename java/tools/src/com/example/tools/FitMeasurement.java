package com.example.tools;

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
final class FitMeasurement {
    final float[] values;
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
     * The largest gain in dB at the transform's bins from low to high Hz;
     * the largest from 20 Hz to Nyquist outside them (-infinity when there
     * is no such bin) and its frequency.
     */
    private static double[] peaksDb(float[] response, int rate, double low, double high) {
        double[] samples = new double[Integer.highestOneBit(response.length)];
        for (int i = 0; i < samples.length; i++) samples[i] = response[i];
        Complex[] spectrum = new FastFourierTransformer(DftNormalization.STANDARD).transform(samples,
                TransformType.FORWARD);
        double binHz = (double) rate / samples.length;
        double inside = 0;
        double outside = 0;
        double outsideAt = Double.NaN;
        for (int k = (int) Math.ceil(20 / binHz); k <= samples.length / 2; k++) {
            double f = k * binHz;
            double magnitude = spectrum[k].abs();
            if (f >= low && f <= high) {
                inside = Math.max(inside, magnitude);
            } else if (magnitude > outside) {
                outside = magnitude;
                outsideAt = f;
            }
        }
        return new double[] {db(inside), db(outside), outsideAt};
    }

    private static double db(double magnitude) {
        return 20 * Math.log10(magnitude / ResponseMeasurement.IMPULSE);
    }
}
