package com.example.tools.fit;

import com.example.tools.library.ChainSettings;

/**
 * The chain's small-signal response for a centred (mono) signal at a fixed
 * set of frequencies, from the library's own settings: the model of
 * {@link ChainSettings.AtRate#gainDb} (the one-pole filters' weights and
 * coefficients, the volume gain, the bands the library runs at the rate,
 * each band's A and centre), evaluated with each frequency's sines and
 * cosines computed once, because the fit evaluates it thousands of times.
 *
 * <p>One difference, on purpose: each band's peaking biquad is computed in
 * double precision from its A, centre and Q, where the equalizer rounds its
 * coefficients to floats. That rounding moves the lowest bands' skirts by up
 * to a few hundredths of a dB, in steps that jump about as A changes by an
 * ulp; the optimiser's finite differences would take those steps for slopes.
 * The measurement through the library, which decides every printed figure,
 * has them.
 */
final class ChainModel {
    private final double[] w;
    private final double[] cos1;
    private final double[] sin1;
    private final double[] cos2;
    private final double[] sin2;
    private final int rate;

    /** A model evaluated at these frequencies for this sample rate. */
    ChainModel(double[] frequencies, int rate) {
        this.rate = rate;
        int n = frequencies.length;
        w = new double[n];
        cos1 = new double[n];
        sin1 = new double[n];
        cos2 = new double[n];
        sin2 = new double[n];
        for (int i = 0; i < n; i++) {
            w[i] = 2 * Math.PI * frequencies[i] / rate;
            cos1[i] = Math.cos(w[i]);
            sin1[i] = Math.sin(w[i]);
            cos2[i] = Math.cos(2 * w[i]);
            sin2[i] = Math.sin(2 * w[i]);
        }
    }

    /**
     * The response in dB at each of the model's frequencies; atRate (the
     * settings at the model's rate) tells which bands the library passes
     * over. The treble and clarity weights must be stable.
     */
    double[] db(ChainSettings settings, ChainSettings.AtRate atRate) {
        ChainSettings.WeightedFilter[] filters = {settings.bass(), settings.treble(), settings.clarity()};
        double[] bands = new double[4 * ChainSettings.BAND_COUNT];
        int n = 0;
        for (int b = 0; b < ChainSettings.BAND_COUNT; b++) {
            if (atRate.band(b) == null) continue;  // passed over
            double a = settings.band(b).gain();
            double w0 = 2 * Math.PI * settings.band(b).frequency() / rate;
            double alpha = Math.sin(w0) / (2 * ChainSettings.BAND_Q);
            double a0 = 1 + alpha / a;
            bands[n++] = (1 + alpha * a) / a0;   // b0
            bands[n++] = -2 * Math.cos(w0) / a0; // b1 = a1
            bands[n++] = (1 - alpha * a) / a0;   // b2
            bands[n++] = (1 - alpha / a) / a0;   // a2
        }
        double volume = Math.abs((double) settings.volumeGain());
        double[] out = new double[w.length];
        for (int i = 0; i < w.length; i++) {
            double h = volume;
            for (ChainSettings.WeightedFilter f : filters) h *= f.magnitude(w[i]);
            double power = h * h;
            for (int k = 0; k < n; k += 4) power *= bandPower(bands[k], bands[k + 1], bands[k + 2], bands[k + 3], i);
            out[i] = 10 * Math.log10(power);
        }
        return out;
    }

    /** |H|^2 of (b0 + k z^-1 + b2 z^-2) / (1 + k z^-1 + a2 z^-2) at frequency i. */
    private double bandPower(double b0, double k, double b2, double a2, int i) {
        double nr = b0 + k * cos1[i] + b2 * cos2[i];
        double ni = k * sin1[i] + b2 * sin2[i];
        double dr = 1 + k * cos1[i] + a2 * cos2[i];
        double di = k * sin1[i] + a2 * sin2[i];
        return (nr * nr + ni * ni) / (dr * dr + di * di);
    }
}
