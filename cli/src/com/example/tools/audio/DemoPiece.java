package com.example.tools.audio;

import java.util.Random;

/**
 * A ten-second stereo test piece at 48 kHz, synthesised the same way on every
 * machine (StrictMath and a seeded Random): six seconds of a band (bass line,
 * chords, kick, snare, hi-hat), two seconds of the chords 40 dB quieter, then
 * a logarithmic sine sweep from 20 Hz to 20 kHz.
 */
public final class DemoPiece {
    public static final int RATE = 48000;
    public static final int CHANNELS = 2;
    static final double SECONDS = 10.0;

    private static final double BEAT = 0.5;  // 120 beats per minute
    private static final double[] BASS_NOTES = {55.0, 55.0, 65.41, 73.42, 49.0, 49.0, 61.74, 73.42};
    private static final double[][] CHORDS = {
        {220.0, 261.63, 329.63}, {196.0, 246.94, 293.66}, {174.61, 220.0, 261.63}, {196.0, 246.94, 329.63}
    };

    private DemoPiece() {}

    /** Interleaved stereo samples. */
    public static float[] samples() {
        int frames = (int) (SECONDS * RATE);
        double[] left = new double[frames];
        double[] right = new double[frames];
        int bandEnd = 6 * RATE;
        int quietEnd = 8 * RATE;
        Random noise = new Random(20240601L);
        double previousNoise = 0;
        for (int f = 0; f < frames; f++) {
            double t = (double) f / RATE;
            if (f < bandEnd) {
                // The difference of successive noise samples leans to the highs.
                double white = noise.nextGaussian();
                double hat = hiHat(t, white - previousNoise);
                previousNoise = white;
                double snare = snare(t, noise.nextGaussian());
                double common = bass(t) + kick(t) + snare;
                left[f] = common + chords(t, 0.0) * 0.8 + hat * 0.6;
                right[f] = common + chords(t, 0.3) * 0.8 + hat;
            } else if (f < quietEnd) {
                left[f] = chords(t, 0.0) * 0.01;
                right[f] = chords(t, 0.3) * 0.01;
            } else {
                left[f] = right[f] = sweep(t - 8.0, 2.0) * 0.25;
            }
        }
        float[] out = new float[frames * CHANNELS];
        for (int f = 0; f < frames; f++) {
            out[2 * f] = (float) (left[f] * 0.5);
            out[2 * f + 1] = (float) (right[f] * 0.5);
        }
        return out;
    }

    private static double bass(double t) {
        double eighth = BEAT / 2;
        int step = (int) (t / eighth);
        double local = t - step * eighth;
        double f = BASS_NOTES[step % BASS_NOTES.length];
        double env = StrictMath.exp(-local * 6) * Math.min(1, local * 200);
        double phase = 2 * Math.PI * f * local;
        return 0.35 * env * (StrictMath.sin(phase) + 0.3 * StrictMath.sin(2 * phase));
    }

    /** One triad per bar of four beats; spread shifts the phases of one side. */
    private static double chords(double t, double spread) {
        int bar = (int) (t / (4 * BEAT));
        double local = t - bar * 4 * BEAT;
        double env = Math.min(1, local * 20) * StrictMath.exp(-local * 0.8);
        double sum = 0;
        for (double f : CHORDS[bar % CHORDS.length]) {
            sum += StrictMath.sin(2 * Math.PI * f * t + spread) + 0.25 * StrictMath.sin(4 * Math.PI * f * t);
        }
        return 0.08 * env * sum;
    }

    private static double kick(double t) {
        double local = t % BEAT;
        double phase = 2 * Math.PI * (45 * local + 55 * (1 - StrictMath.exp(-local * 30)) / 30);
        return 0.6 * StrictMath.exp(-local * 12) * StrictMath.sin(phase);
    }

    /** Noise and a 180 Hz tone on beats two and four. */
    private static double snare(double t, double gaussian) {
        double local = t % (2 * BEAT) - BEAT;
        if (local < 0) return 0;
        double env = StrictMath.exp(-local * 25);
        return env * (0.2 * gaussian + 0.25 * StrictMath.sin(2 * Math.PI * 180 * local));
    }

    /** Short bursts of bright noise on every eighth note; the last of every bar rings longer. */
    private static double hiHat(double t, double brightNoise) {
        double eighth = BEAT / 2;
        int step = (int) (t / eighth);
        double local = t - step * eighth;
        double decay = step % 8 == 7 ? 8 : 60;
        return 0.05 * StrictMath.exp(-local * decay) * brightNoise;
    }

    /** Logarithmic sweep from 20 Hz to 20 kHz over the given length. */
    private static double sweep(double t, double length) {
        double ratio = StrictMath.log(20000.0 / 20.0);
        double phase = 2 * Math.PI * 20 * length / ratio * (StrictMath.exp(t / length * ratio) - 1);
        double fade = Math.min(1, Math.min(t, length - t) * 50);
        return fade * StrictMath.sin(phase);
    }
}
