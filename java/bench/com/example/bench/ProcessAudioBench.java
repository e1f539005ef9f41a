package com.example.bench;

import com.example.Corvassa;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Times processAudio through the real JVM: a 480-frame stereo block at
 * 48 kHz with the default parameters mapped, against the same call on a block
 * that the chain leaves to its volume stage alone (channels 0), which is
 * little more than the JNI round trip and the array copies.
 *
 * <p>Prints one line per measurement: {@code name ns_per_block}.
 */
public final class ProcessAudioBench {
    private ProcessAudioBench() {}

    private static double nanosPerCall(float[] block, int channels, int rounds) {
        float[] source = block.clone();
        float[] work = new float[block.length];
        double best = Double.MAX_VALUE;
        for (int repeat = 0; repeat < 7; repeat++) {
            long start = System.nanoTime();
            for (int i = 0; i < rounds; i++) {
                // Restoring the input keeps the signal the same for every call.
                System.arraycopy(source, 0, work, 0, work.length);
                Corvassa.processAudio(work, channels, 48000);
            }
            best = Math.min(best, (double) (System.nanoTime() - start) / rounds);
        }
        return best;
    }

    public static void main(String[] args) throws IOException {
        int frames = args.length > 0 ? Integer.parseInt(args[0]) : 480;
        int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 4000;
        Path config = Files.createTempFile("corvassa-bench", ".conf");
        try {
            Corvassa.initAudioProcessor(config.toString(), "phone");
        } finally {
            Files.delete(config);
        }
        float[] block = new float[frames * 2];
        for (int f = 0; f < frames; f++) {
            double t = f / 48000.0;
            block[2 * f] = (float) (0.3 * Math.sin(2 * Math.PI * 55 * t) + 0.1 * Math.sin(2 * Math.PI * 440 * t));
            block[2 * f + 1] = (float) (0.3 * Math.sin(2 * Math.PI * 55 * t) + 0.1 * Math.sin(2 * Math.PI * 660 * t));
        }
        float[] copy = new float[block.length];
        double copies = Double.MAX_VALUE;
        for (int repeat = 0; repeat < 7; repeat++) {
            long start = System.nanoTime();
            for (int i = 0; i < rounds; i++) System.arraycopy(block, 0, copy, 0, copy.length);
            copies = Math.min(copies, (double) (System.nanoTime() - start) / rounds);
        }
        nanosPerCall(block, 2, rounds);  // warm-up: JIT and the chain's states
        double full = nanosPerCall(block, 2, rounds) - copies;
        double trip = nanosPerCall(block, 0, rounds) - copies;
        System.out.printf("java_process_stereo_%d %.0f%n", frames, full);
        System.out.printf("java_round_trip_%d %.0f%n", frames, trip);
        Corvassa.destroyAudioProcessor();
        if (Arrays.hashCode(copy) == 42) System.out.println();  // keep the copies alive
    }
}
