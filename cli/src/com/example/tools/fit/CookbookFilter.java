package com.example.tools.fit;

/**
 * One filter of a parametric equalizer file, as the audio-EQ cookbook's
 * biquad at a sample rate: peaking, low and high shelf (gain in dB, Q), low-
 * and high-pass (Q, no gain). Only its magnitude is needed.
 */
final class CookbookFilter {
    enum Type {
        PEAKING, LOW_SHELF, HIGH_SHELF, LOW_PASS, HIGH_PASS;

        boolean hasGain() {
            return this != LOW_PASS && this != HIGH_PASS;
        }
    }

    final Type type;
    final double frequency;
    final double gainDb;
    final double q;
    private final double rate;
    // b0, b1, b2 over a0, a1, a2: normalising by a0 would not change the magnitude.
    private final double[] b = new double[3];
    private final double[] a = new double[3];

    CookbookFilter(Type type, double frequency, double gainDb, double q, double rate) {
        this.type = type;
        this.frequency = frequency;
        this.gainDb = gainDb;
        this.q = q;
        this.rate = rate;
        double w0 = 2 * Math.PI * frequency / rate;
        double cos = Math.cos(w0);
        double alpha = Math.sin(w0) / (2 * q);
        double amp = Math.pow(10, gainDb / 40);
        double root = 2 * Math.sqrt(amp) * alpha;
        switch (type) {
            case PEAKING:
                set(b, 1 + alpha * amp, -2 * cos, 1 - alpha * amp);
                set(a, 1 + alpha / amp, -2 * cos, 1 - alpha / amp);
                break;
            case LOW_SHELF:
                set(b, amp * ((amp + 1) - (amp - 1) * cos + root), 2 * amp * ((amp - 1) - (amp + 1) * cos),
                        amp * ((amp + 1) - (amp - 1) * cos - root));
                set(a, (amp + 1) + (amp - 1) * cos + root, -2 * ((amp - 1) + (amp + 1) * cos),
                        (amp + 1) + (amp - 1) * cos - root);
                break;
            case HIGH_SHELF:
                set(b, amp * ((amp + 1) + (amp - 1) * cos + root), -2 * amp * ((amp - 1) + (amp + 1) * cos),
                        amp * ((amp + 1) + (amp - 1) * cos - root));
                set(a, (amp + 1) - (amp - 1) * cos + root, 2 * ((amp - 1) - (amp + 1) * cos),
                        (amp + 1) - (amp - 1) * cos - root);
                break;
            case LOW_PASS:
                set(b, (1 - cos) / 2, 1 - cos, (1 - cos) / 2);
                set(a, 1 + alpha, -2 * cos, 1 - alpha);
                break;
            case HIGH_PASS:
                set(b, (1 + cos) / 2, -(1 + cos), (1 + cos) / 2);
                set(a, 1 + alpha, -2 * cos, 1 - alpha);
                break;
            default:
                throw new AssertionError(type);
        }
    }

    private static void set(double[] c, double c0, double c1, double c2) {
        c[0] = c0;
        c[1] = c1;
        c[2] = c2;
    }

    /** The magnitude in dB at frequency f (Hz). */
    double db(double f) {
        double w = 2 * Math.PI * f / rate;
        return 20 * Math.log10(magnitude(b, w) / magnitude(a, w));
    }

    /** |c0 + c1 e^-jw + c2 e^-2jw|. */
    private static double magnitude(double[] c, double w) {
        double re = c[0] + c[1] * Math.cos(w) + c[2] * Math.cos(2 * w);
        double im = c[1] * Math.sin(w) + c[2] * Math.sin(2 * w);
        return Math.hypot(re, im);
    }
}
