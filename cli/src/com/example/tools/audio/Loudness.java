package com.example.tools.audio;

import java.util.Arrays;

/**
 * Integrated loudness after ITU-R BS.1770-4, in LUFS: K-weighting (a high
 * shelf for the head, then a high-pass), mean square per channel in 400 ms
 * blocks that overlap by 75 %, an absolute gate at -70 LUFS and a relative
 * gate 10 LU below the loudness of the blocks that passed the first gate.
 *
 * <p>The meter takes the samples as they come, in pieces of any length, and
 * keeps one number per 400 ms block (every 100 ms): an hour of audio holds
 * 288 KB whatever its channels and rate. The tuner and corvassa-check share it.
 *
 * <p>The two K-weighting filters are built for any sample rate from their
 * analogue prototypes through the bilinear transform with prewarping; at
 * 48 kHz this gives the coefficients the recommendation tabulates.
 */
public final class Loudness {
    private static final double BLOCK_SECONDS = 0.4;
    private static final int STEPS_PER_BLOCK = 4;  // 75 % overlap
    private static final double ABSOLUTE_GATE = -70.0;
    private static final double RELATIVE_GATE = -10.0;
    private static final double OFFSET = -0.691;

    private final int channels;
    private final double gain;
    private final int step;  // frames in a quarter block; 0: the rate is too low for any block
    private final double[] weights;
    private final Biquad[] shelves;
    private final Biquad[] highPasses;
    private final double[] sums;  // each channel's weighted square sum in the current step
    private final double[] lastSteps = new double[STEPS_PER_BLOCK];
    private int stepFrame;  // frames of the current step so far
    private int channel;    // the channel of the next sample (samples may come in any counts)
    private long steps;
    private double[] blockPowers = new double[64];
    private int blocks;

    /**
     * A meter for interleaved samples of channels at rate, fed in pieces of
     * any length; it keeps one number per 100 ms of audio.
     */
    public Loudness(int channels, int rate) {
        this(channels, rate, 1);
    }

    /** The same for the samples played at a gain: each scaled and rounded to a float first, as a player's output is. */
    public Loudness(int channels, int rate, double gain) {
        this.channels = channels;
        this.gain = gain;
        this.step = (int) Math.max(0, Math.round(BLOCK_SECONDS * rate / STEPS_PER_BLOCK));
        weights = new double[channels];
        shelves = new Biquad[channels];
        highPasses = new Biquad[channels];
        sums = new double[channels];
        for (int c = 0; c < channels; c++) {
            weights[c] = channelWeight(c, channels);
            shelves[c] = Biquad.headShelf(rate);
            highPasses[c] = Biquad.highPass(rate);
        }
    }

    /** Integrated loudness of interleaved samples; -Infinity when every block is gated out (or none fits). */
    public static double integrated(float[] samples, int channels, int rate) {
        return integrated(samples, channels, rate, 1);
    }

    /** The loudness of the samples played at a gain (see the constructor), without a copy. */
    public static double integrated(float[] samples, int channels, int rate, double gain) {
        Loudness meter = new Loudness(channels, rate, gain);
        meter.add(samples, samples.length - samples.length % channels);
        return meter.integrated();
    }

    /** The next count samples, interleaved, going on from where the last ones ended. */
    public void add(float[] samples, int count) {
        if (step < 1) return;
        for (int k = 0; k < count; k++) {
            int c = channel;
            if (weights[c] != 0) {
                double y = highPasses[c].next(shelves[c].next((float) (samples[k] * gain)));
                sums[c] += y * y;
            }
            if (++channel == channels) {
                channel = 0;
                if (++stepFrame == step) endStep();
            }
        }
    }

    /** A quarter block is complete: its power, summed over the channels, and the block it completes. */
    private void endStep() {
        double power = 0;
        for (int c = 0; c < channels; c++) {
            if (weights[c] == 0) continue;
            power += weights[c] * sums[c] / step;
            sums[c] = 0;
        }
        stepFrame = 0;
        lastSteps[(int) (steps % STEPS_PER_BLOCK)] = power;
        steps++;
        if (steps < STEPS_PER_BLOCK) return;
        double sum = 0;
        for (long s = steps - STEPS_PER_BLOCK; s < steps; s++) sum += lastSteps[(int) (s % STEPS_PER_BLOCK)];
        if (blocks == blockPowers.length) blockPowers = Arrays.copyOf(blockPowers, blocks * 2);
        blockPowers[blocks++] = sum / STEPS_PER_BLOCK;
    }

    /** The integrated loudness of everything added so far, in LUFS; -Infinity when every block is gated out. */
    public double integrated() {
        double[] blockPower = Arrays.copyOf(blockPowers, blocks);
        double absoluteMean = gatedMean(blockPower, powerOf(ABSOLUTE_GATE));
        if (Double.isNaN(absoluteMean)) return Double.NEGATIVE_INFINITY;
        double relativeGate = Math.max(powerOf(loudnessOf(absoluteMean) + RELATIVE_GATE), powerOf(ABSOLUTE_GATE));
        double mean = gatedMean(blockPower, relativeGate);
        return Double.isNaN(mean) ? Double.NEGATIVE_INFINITY : loudnessOf(mean);
    }

    /** Mean of the block powers above the gate; NaN when none is. */
    private static double gatedMean(double[] blockPower, double gate) {
        double sum = 0;
        int count = 0;
        for (double p : blockPower) {
            if (p > gate) {
                sum += p;
                count++;
            }
        }
        return count == 0 ? Double.NaN : sum / count;
    }

    private static double loudnessOf(double power) {
        return OFFSET + 10 * Math.log10(power);
    }

    private static double powerOf(double loudness) {
        return Math.pow(10, (loudness - OFFSET) / 10);
    }

    /**
     * The surround channels of a 5.0 or 5.1 layout (L, R, C, [LFE,] Ls, Rs)
     * count 1.41 times, the LFE not at all; every other channel once.
     */
    private static double channelWeight(int channel, int channels) {
        if (channels == 6) return channel == 3 ? 0 : channel >= 4 ? 1.41 : 1;
        if (channels == 5) return channel >= 3 ? 1.41 : 1;
        return 1;
    }

    /** A second-order section in direct form I, in double precision. */
    private static final class Biquad {
        private final double b0, b1, b2, a1, a2;
        private double x1, x2, y1, y2;

        private Biquad(double b0, double b1, double b2, double a1, double a2) {
            this.b0 = b0;
            this.b1 = b1;
            this.b2 = b2;
            this.a1 = a1;
            this.a2 = a2;
        }

        /** The first stage: a high shelf of about +4 dB above 1.5 kHz (the head's effect). */
        static Biquad headShelf(int rate) {
            double f0 = 1681.974450955533;
            double gainDb = 3.999843853973347;
            double q = 0.7071752369554196;
            double k = Math.tan(Math.PI * f0 / rate);
            double vh = Math.pow(10, gainDb / 20);
            double vb = Math.pow(vh, 0.4996667741545416);
            double a0 = 1 + k / q + k * k;
            return new Biquad((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                    2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0);
        }

        /** The second stage: the revised low-frequency B-curve, a high-pass near 38 Hz. */
        static Biquad highPass(int rate) {
            double f0 = 38.13547087602444;
            double q = 0.5003270373238773;
            double k = Math.tan(Math.PI * f0 / rate);
            double a0 = 1 + k / q + k * k;
            return new Biquad(1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0);
        }

        double next(double x) {
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    }
}
