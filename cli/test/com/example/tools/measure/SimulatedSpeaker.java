package com.example.tools.measure;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/**
 * A made-up speaker, room and recorder for the measurement's tests: a
 * polynomial nonlinearity, biquads (the audio EQ cookbook's, in double), a
 * gain, one reflection, a delay, white noise, and a recorder whose clock may
 * run at another speed than the player's. Its true response is known
 * exactly from its filters.
 */
public final class SimulatedSpeaker {
    private final int rate;
    private final List<double[]> biquads = new ArrayList<>();  // b0 b1 b2 a1 a2, a0 = 1
    public double gainDb;
    double delaySeconds;
    public double reflectionMs;
    public double reflectionDb = Double.NEGATIVE_INFINITY;
    public double noiseDbfs = Double.NEGATIVE_INFINITY;
    public double clockPpm;
    public double square;   // y = x + square x^2 + cube x^3
    public double cube;

    public SimulatedSpeaker(int rate) {
        this.rate = rate;
    }

    /** A phone-like speaker: a resonance at 200 Hz below which it falls, a presence peak, a dip, a top roll-off. */
    public static SimulatedSpeaker phone(int rate) {
        SimulatedSpeaker s = new SimulatedSpeaker(rate);
        s.highPass(200, 1.4);
        s.peaking(3000, 6, 2);
        s.peaking(7500, -8, 3);
        s.lowPass(15000, 0.8);
        s.gainDb = -17;
        s.delaySeconds = 0.0234;
        s.noiseDbfs = -60;
        return s;
    }

    SimulatedSpeaker peaking(double f, double db, double q) {
        double a = Math.pow(10, db / 40);
        double w = 2 * Math.PI * f / rate;
        double alpha = Math.sin(w) / (2 * q);
        return add(1 + alpha * a, -2 * Math.cos(w), 1 - alpha * a, 1 + alpha / a, -2 * Math.cos(w), 1 - alpha / a);
    }

    SimulatedSpeaker highPass(double f, double q) {
        double w = 2 * Math.PI * f / rate;
        double alpha = Math.sin(w) / (2 * q);
        double c = Math.cos(w);
        return add((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    SimulatedSpeaker lowPass(double f, double q) {
        double w = 2 * Math.PI * f / rate;
        double alpha = Math.sin(w) / (2 * q);
        double c = Math.cos(w);
        return add((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    private SimulatedSpeaker add(double b0, double b1, double b2, double a0, double a1, double a2) {
        biquads.add(new double[] {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0});
        return this;
    }

    /** The filters' gain in dB at f (without the reflection, the delay and the overall gain). */
    public double filtersDb(double f) {
        double w = 2 * Math.PI * f / rate;
        double db = 0;
        for (double[] c : biquads) {
            double nRe = c[0] + c[1] * Math.cos(w) + c[2] * Math.cos(2 * w);
            double nIm = -c[1] * Math.sin(w) - c[2] * Math.sin(2 * w);
            double dRe = 1 + c[3] * Math.cos(w) + c[4] * Math.cos(2 * w);
            double dIm = -c[3] * Math.sin(w) - c[4] * Math.sin(2 * w);
            db += 10 * Math.log10((nRe * nRe + nIm * nIm) / (dRe * dRe + dIm * dIm));
        }
        return db;
    }

    /** The recording of a played signal (one channel), with the recorder's clock on time. */
    public float[] record(double[] played) {
        if (clockPpm != 0) throw new IllegalStateException("a recorder off the player's clock records a SweepSignal");
        return path(played);
    }

    /** The recording of the sweep as the player makes it of the file, read on the recorder's clock. */
    public float[] record(SweepSignal sweep) {
        double speed = 1 + clockPpm * 1e-6;
        int n = (int) Math.round(sweep.length() * speed);
        double[] played = new double[n];
        for (int i = 0; i < n; i++) played[i] = sweep.at(i / (sweep.rate * speed));
        return path(played);
    }

    private float[] path(double[] played) {
        int delay = (int) Math.round(delaySeconds * rate);
        int reflection = (int) Math.round(reflectionMs / 1000 * rate);
        double reflectionGain = Math.pow(10, reflectionDb / 20);
        double gain = Math.pow(10, gainDb / 20);
        double[] x = new double[played.length];
        for (int i = 0; i < x.length; i++) {
            double v = played[i];
            x[i] = v + square * v * v + cube * v * v * v;
        }
        for (double[] c : biquads) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (int i = 0; i < x.length; i++) {
                double y = c[0] * x[i] + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
                x2 = x1;
                x1 = x[i];
                y2 = y1;
                y1 = y;
                x[i] = y;
            }
        }
        Random random = new Random(28);
        double noise = Math.pow(10, noiseDbfs / 20);
        float[] out = new float[x.length + delay];
        for (int i = 0; i < out.length; i++) {
            int j = i - delay;
            double direct = j >= 0 && j < x.length ? x[j] : 0;
            double reflected = j - reflection >= 0 && j - reflection < x.length ? x[j - reflection] : 0;
            out[i] = (float) (gain * (direct + reflectionGain * reflected) + noise * random.nextGaussian());
        }
        return out;
    }
}
