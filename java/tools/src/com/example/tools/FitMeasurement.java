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

    private FitMeasurement(float[] values, double[] frequencies, double[] wanted, double[] measured, double peak) {
        this.values = values.clone();
        this.frequencies = frequencies;
        this.wanted = wanted;
        this.measured = measured;
        this.peak = peak;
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
        float[] response = ResponseMeasurement.measure(device, PresetFit.params(values), PresetFit.bands(values), rate);
        double[] db = ResponseMeasurement.magnitudeDb(response, frequencies, rate);
        double peak = peakDb(response, rate, frequencies[0], frequencies[frequencies.length - 1]);
        for (double v : db) peak = Math.max(peak, v);
        return new FitMeasurement(values, frequencies, wanted, db, peak);
    }

    /** The largest gain in dB at the transform's bins from low to high Hz. */
    private static double peakDb(float[] response, int rate, double low, double high) {
        double[] samples = new double[Integer.highestOneBit(response.length)];
        for (int i = 0; i < samples.length; i++) samples[i] = response[i];
        Complex[] spectrum = new FastFourierTransformer(DftNormalization.STANDARD).transform(samples,
                TransformType.FORWARD);
        double binHz = (double) rate / samples.length;
        double best = 0;
        for (int k = (int) Math.ceil(low / binHz); k * binHz <= high && k < samples.length / 2; k++) {
            best = Math.max(best, spectrum[k].abs());
        }
        return 20 * Math.log10(best / ResponseMeasurement.IMPULSE);
    }
}
