package com.example.tools.measure;

import org.apache.commons.math3.transform.DftNormalization;
import org.apache.commons.math3.transform.FastFourierTransformer;
import org.apache.commons.math3.transform.TransformType;

/**
 * Transforms of real signals through Commons Math's FFT, two at a time: one
 * complex transform of a + i b gives the spectra of both real signals a and
 * b, and the inverse of a product of such spectra gives two real results in
 * its real and imaginary parts.
 */
final class PairedTransforms {
    private PairedTransforms() {}

    static int powerOfTwoAtLeast(long n) {
        int size = 1;
        while (size < n) size <<= 1;
        return size;
    }

    /** A complex array of n points: [0] real parts, [1] imaginary parts; a and b (either may be null) copied in. */
    static double[][] pair(int n, double[] a, double[] b) {
        double[][] z = new double[2][n];
        if (a != null) System.arraycopy(a, 0, z[0], 0, Math.min(n, a.length));
        if (b != null) System.arraycopy(b, 0, z[1], 0, Math.min(n, b.length));
        return z;
    }

    static void forward(double[][] z) {
        FastFourierTransformer.transformInPlace(z, DftNormalization.STANDARD, TransformType.FORWARD);
    }

    /** The inverse transform, divided by the length. */
    static void inverse(double[][] z) {
        FastFourierTransformer.transformInPlace(z, DftNormalization.STANDARD, TransformType.INVERSE);
    }

    /**
     * Splits the transform of a + i b (a, b real) into the spectra of a and
     * b: A[k] = (Z[k] + conj Z[-k]) / 2, B[k] = (Z[k] - conj Z[-k]) / 2i.
     * Returns {A, B}, each complex.
     */
    static double[][][] split(double[][] z) {
        int n = z[0].length;
        double[][] a = new double[2][n];
        double[][] b = new double[2][n];
        for (int k = 0; k < n; k++) {
            int m = (n - k) & (n - 1);
            double re = z[0][k];
            double im = z[1][k];
            double reM = z[0][m];
            double imM = z[1][m];
            a[0][k] = (re + reM) / 2;
            a[1][k] = (im - imM) / 2;
            b[0][k] = (im + imM) / 2;
            b[1][k] = (reM - re) / 2;
        }
        return new double[][][] {a, b};
    }
}
