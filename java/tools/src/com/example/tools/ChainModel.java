package com.example.tools;

/**
 * The chain's small-signal magnitude response for a centred (mono) signal,
 * computed from the effects' internal settings: the fit's model, fast enough
 * to evaluate thousands of times. The settings come from the library's own
 * mapping of the sixteen values, so the model never repeats a mapping; what
 * it repeats is each effect's filter structure in double precision:
 *
 * <ul>
 *   <li>bass boost: x + g lp, lp the one-pole low-pass 0.2 / (1 - 0.8 z^-1);</li>
 *   <li>treble boost and clarity: x + g hp, hp the one-pole high-pass whose
 *       feedback is the effect's own output, 0.2 (1 - z^-1) / (1 + 0.2 (g - 1) z^-1);
 *       the restart at every block start is left out (it moves a measured
 *       curve by far less than a hundredth of a dB);</li>
 *   <li>widener and compressor: nothing, on a centred signal below the threshold;</li>
 *   <li>volume: its gain;</li>
 *   <li>equalizer: the peaking biquads, Q 1/sqrt(2), of the bands the library
 *       runs (a factor A above 0, a centre below half the rate).</li>
 * </ul>
 */
final class ChainModel {
    private static final double COEFFICIENT = 0.2;
    private static final double BAND_Q = 1 / Math.sqrt(2);

    private final double rate;
    private final double[] cos1;
    private final double[] sin1;

    /** A model evaluated at these frequencies for this sample rate. */
    ChainModel(double[] frequencies, double rate) {
        this.rate = rate;
        cos1 = new double[frequencies.length];
        sin1 = new double[frequencies.length];
        for (int i = 0; i < frequencies.length; i++) {
            double w = 2 * Math.PI * frequencies[i] / rate;
            cos1[i] = Math.cos(w);
            sin1[i] = Math.sin(w);
        }
    }

    int size() {
        return cos1.length;
    }

    /** The response in dB at each of the model's frequencies. */
    double[] db(MappedSettings s) {
        double[] out = new double[cos1.length];
        double[] bands = bandCoefficients(s);
        for (int i = 0; i < out.length; i++) {
            double c = cos1[i];
            double sn = sin1[i];
            // |H|^2 products, one logarithm per frequency.
            double power = lowShelfPower(s.bassWeight, c, sn) * highShelfPower(s.trebleWeight, c, sn)
                    * highShelfPower(s.clarityWeight, c, sn) * (double) s.volumeGain * s.volumeGain;
            double c2 = c * c - sn * sn;
            double s2 = 2 * c * sn;
            for (int k = 0; k < bands.length; k += 5) {
                power *= biquadPower(bands[k], bands[k + 1], bands[k + 2], bands[k + 3], bands[k + 4], c, sn, c2, s2);
            }
            out[i] = 10 * Math.log10(power);
        }
        return out;
    }

    /** x + g 0.2 / (1 - 0.8 z^-1), squared magnitude at z = e^jw. */
    private static double lowShelfPower(double g, double c, double s) {
        // ((1 - 0.8 e^-jw) + 0.2 g) / (1 - 0.8 e^-jw)
        double pole = 1 - COEFFICIENT;
        double dr = 1 - pole * c;
        double di = pole * s;
        double nr = dr + COEFFICIENT * g;
        return (nr * nr + di * di) / (dr * dr + di * di);
    }

    /** ((1 + 0.2 g) - 0.2 z^-1) / (1 + 0.2 (g - 1) z^-1), squared magnitude at z = e^jw. */
    private static double highShelfPower(double g, double c, double s) {
        double n0 = 1 + COEFFICIENT * g;
        double n1 = -COEFFICIENT;
        double d1 = COEFFICIENT * (g - 1);
        double nr = n0 + n1 * c;
        double ni = -n1 * s;
        double dr = 1 + d1 * c;
        double di = -d1 * s;
        return (nr * nr + ni * ni) / (dr * dr + di * di);
    }

    /** The bands the equalizer runs, five numbers each: b0, b1, b2, a1, a2 over a0. */
    private double[] bandCoefficients(MappedSettings s) {
        double[] out = new double[5 * s.bandFactor.length];
        int n = 0;
        for (int j = 0; j < s.bandFactor.length; j++) {
            double a = s.bandFactor[j];
            double centre = s.bandCentre[j];
            if (!(a > 0) || !(centre < rate / 2)) continue;  // passed over
            double w0 = 2 * Math.PI * centre / rate;
            double alpha = Math.sin(w0) / (2 * BAND_Q);
            double a0 = 1 + alpha / a;
            out[n++] = (1 + alpha * a) / a0;
            out[n++] = -2 * Math.cos(w0) / a0;
            out[n++] = (1 - alpha * a) / a0;
            out[n++] = -2 * Math.cos(w0) / a0;
            out[n++] = (1 - alpha / a) / a0;
        }
        return java.util.Arrays.copyOf(out, n);
    }

    private static double biquadPower(double b0, double b1, double b2, double a1, double a2, double c, double s,
            double c2, double s2) {
        double nr = b0 + b1 * c + b2 * c2;
        double ni = b1 * s + b2 * s2;
        double dr = 1 + a1 * c + a2 * c2;
        double di = a1 * s + a2 * s2;
        return (nr * nr + ni * ni) / (dr * dr + di * di);
    }
}
