package com.example.tools.measure;

import com.example.tools.audio.WavWriter;
import java.nio.file.Path;
import java.util.Random;

/**
 * Times corvassa-measure analyse without the JVM's start: the default sweep
 * (10 s, 20 Hz to 20 kHz, 48 kHz) recorded through a made-up speaker (a
 * resonance, a dip, a delay, a gain, a reflection, noise at -60 dBFS and a
 * recorder 30 ppm fast, so that the clock correction runs too), found,
 * deconvolved, gated and smoothed, with the harmonics. The first run warms
 * the JIT up; the best of the next five counts. It lives in the tools'
 * package because the analysis is not public API.
 *
 * <p>With a folder argument it also leaves sweep.wav and recording.wav
 * there, for timing the whole command. Prints {@code measure_seconds S}.
 */
public final class MeasureBench {
    private MeasureBench() {}

    public static void main(String[] args) throws Exception {
        int rate = 48000;
        SweepSignal sweep = new SweepSignal(rate, 20, SweepSignal.defaultTo(rate), 10, -12, 2, 1,
                SweepSignal.Play.BOTH);
        float[] recording = record(sweep);
        if (args.length > 0) {
            Path folder = Path.of(args[0]);
            try (java.io.OutputStream out = java.nio.file.Files.newOutputStream(folder.resolve("sweep.wav"))) {
                SweepFile.write(sweep, out);
            }
            WavWriter.write(folder.resolve("recording.wav"), recording, 1, rate, WavWriter.Format.FLOAT32);
        }
        double best = Double.MAX_VALUE;
        for (int run = 0; run < 6; run++) {
            long start = System.nanoTime();
            new SweepAnalysis(sweep, SweepAnalysis.DEFAULT_GATE_MS, 12, true).analyse(recording);
            double seconds = (System.nanoTime() - start) / 1e9;
            if (run > 0) best = Math.min(best, seconds);
        }
        System.out.printf("measure_seconds %.3f%n", best);
    }

    /** The sweep through a resonant high-pass, a dip, a reflection, a delay and noise, read 30 ppm fast. */
    private static float[] record(SweepSignal sweep) {
        double speed = 1 + 30e-6;
        int n = (int) Math.round(sweep.length() * speed);
        double[] x = new double[n];
        for (int i = 0; i < n; i++) x[i] = sweep.at(i / (sweep.rate * speed));
        biquad(x, highPass(200, 1.4, sweep.rate));
        biquad(x, peaking(7500, -8, 3, sweep.rate));
        int delay = (int) (0.0234 * sweep.rate);
        int reflection = (int) (0.012 * sweep.rate);
        Random random = new Random(5);
        float[] out = new float[n + delay];
        for (int i = 0; i < out.length; i++) {
            int j = i - delay;
            double direct = j >= 0 && j < n ? x[j] : 0;
            double reflected = j - reflection >= 0 && j - reflection < n ? x[j - reflection] : 0;
            out[i] = (float) (0.14 * (direct + 0.5 * reflected) + 0.001 * random.nextGaussian());
        }
        return out;
    }

    private static double[] highPass(double f, double q, int rate) {
        double w = 2 * Math.PI * f / rate;
        double alpha = Math.sin(w) / (2 * q);
        double c = Math.cos(w);
        return new double[] {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    }

    private static double[] peaking(double f, double db, double q, int rate) {
        double a = Math.pow(10, db / 40);
        double w = 2 * Math.PI * f / rate;
        double alpha = Math.sin(w) / (2 * q);
        double c = Math.cos(w);
        return new double[] {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
    }

    private static void biquad(double[] x, double[] k) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < x.length; i++) {
            double y = (k[0] * x[i] + k[1] * x1 + k[2] * x2 - k[4] * y1 - k[5] * y2) / k[3];
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = y;
            x[i] = y;
        }
    }
}
