package com.example.bench;

import com.example.tools.fit.TargetFit;
import com.example.tools.library.ChainSettings;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Times one corvassa-fit run without the JVM's start: the example's phone
 * speaker corrected towards its target, the ten bands and the volume at
 * 48 kHz (the model fit, the headroom step and every measurement through the
 * library). The first run warms the JIT up; the best of the next five counts.
 *
 * <p>Prints {@code fit_seconds S}.
 */
public final class FitBench {
    private FitBench() {}

    public static void main(String[] args) throws Exception {
        Path examples = Path.of(args.length > 0 ? args[0] : "examples");
        String measured = Files.readString(examples.resolve("phone-speaker.txt"));
        String target = Files.readString(examples.resolve("phone-target.csv"));
        float[] base = ChainSettings.neutralValues("");
        double best = Double.MAX_VALUE;
        for (int run = 0; run < 6; run++) {
            long start = System.nanoTime();
            TargetFit.fitText("", 48000, 1, "600-16k", target, "phone-target.csv", measured, "phone-speaker.txt",
                    base);
            double seconds = (System.nanoTime() - start) / 1e9;
            if (run > 0) best = Math.min(best, seconds);
        }
        System.out.printf("fit_seconds %.3f%n", best);
    }
}
