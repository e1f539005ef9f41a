package com.example.tools.cli;

import com.example.tools.audio.SampleSource;
import java.io.IOException;
import java.util.Arrays;
import java.util.Locale;
import picocli.CommandLine.Option;

/**
 * --warm-up SECONDS: before the pass that counts, the input's first seconds
 * (the whole input when it is shorter) run once through the processor in
 * the same blocks and their output is discarded. A fresh chain fades in (its
 * compressor's gain and the filters' state start from rest); after a warm-up
 * the pass sounds as a device that was already playing. Without the option
 * the chain starts fresh, exactly as an app's first call. A tool takes it as
 * a mixin and calls {@link #run} (or, from worker threads, {@link #feed}) on
 * a source opened for the warm-up only.
 */
public final class WarmUp {
    @Option(names = "--warm-up", order = 14, paramLabel = "SECONDS",
            description = "Run the input's first SECONDS (all of it when it is shorter) through the chain once and"
                    + " discard that output before the real pass, so the chain no longer starts from rest. Needs a"
                    + " file (standard input cannot be read twice). Default: none, the chain's exact fresh start.")
    Double seconds;

    /** The frames the warm-up ran, once it has run. */
    private long frames = -1;
    private boolean wholeInput;
    private int rate;

    public boolean requested() {
        return seconds != null;
    }

    /** Why the option cannot be used on this run, or null. */
    String problem(boolean standardInput) {
        if (seconds == null) return null;
        if (!(seconds > 0) || seconds.isInfinite()) return "--warm-up takes a number of seconds above 0";
        if (standardInput) {
            return "--warm-up reads the input twice, and standard input can be read only once; give a file";
        }
        return null;
    }

    /** Where the warm-up's blocks go: one processAudio call of the whole array each. */
    @FunctionalInterface
    public interface Processor {
        void process(float[] samples, int channels, int rate);
    }

    /**
     * Feeds the first seconds of source (opened for this alone) through
     * processor in blocks of blockFrames frames, as the real pass will, and
     * drops the output; the summary's line describes this run.
     */
    void run(SampleSource source, int blockFrames, Processor processor) throws IOException {
        rate = source.sampleRate();
        long wanted = wantedFrames(rate);
        frames = feed(source, blockFrames, processor);
        wholeInput = frames < wanted || source.read(new float[source.channels()]) == 0;
    }

    /**
     * Feeds the first seconds of source through processor in blocks of
     * blockFrames frames and returns the frames fed; keeps nothing, so that
     * threads may warm up chains of their own at once.
     */
    public long feed(SampleSource source, int blockFrames, Processor processor) throws IOException {
        int channels = source.channels();
        int rate = source.sampleRate();
        long wanted = wantedFrames(rate);
        float[] block = new float[blockFrames * channels];
        long fed = 0;
        while (fed < wanted) {
            int asked = (int) Math.min(blockFrames, wanted - fed);
            float[] part = asked == blockFrames ? block : new float[asked * channels];
            int got = source.read(part);
            if (got == 0) break;
            // processAudio works on the whole array: a short block gets its own.
            float[] samples = got == asked ? part : Arrays.copyOf(part, got * channels);
            processor.process(samples, channels, rate);
            fed += got;
        }
        return fed;
    }

    private long wantedFrames(int rate) {
        return Math.max(1, Math.round(seconds * rate));
    }

    /** The summary's line for the warm-up that ran. */
    String describe() {
        String length = String.format(Locale.ROOT, "%.2f s", frames / (double) rate);
        return (wholeInput ? "the whole input (" + length + ")" : "the first " + length)
                + " ran through the chain once before this pass; that output was discarded";
    }
}
