package com.example.tools.library;

import com.example.tools.cli.ChainOptions;

/**
 * A chain of the tools' own native library that runs blocks exactly as
 * {@code libcorvassa.so} runs them and counts the samples the volume boost's
 * hard clip changes: those whose product gain x sample, as the clip forms it
 * after the clarity enhancer, is above 1.0, below -1.0 or NaN. The count
 * comes from the library's own effects before the volume boost, run on a
 * copy of each block, never from a model of them.
 *
 * <p>Unlike the library's one processor, any number of these run side by
 * side, one per thread. Close each (it holds native memory).
 */
public final class CountingChain implements AutoCloseable {
    static {
        System.loadLibrary("corvassa_tools");
    }

    private long handle;
    private long clipped;

    private CountingChain(long handle) {
        this.handle = handle;
    }

    /**
     * A fresh chain as initAudioProcessor builds one on the device: with
     * mapped, the sixteen values through the effects' mappings (what a config
     * file or updateAudioParams gives); else the values as construction
     * values (the raw defaults, when they are 2.0 each).
     */
    public static CountingChain open(float[] values, String device, boolean mapped) {
        if (values.length != ChainSettings.VALUE_COUNT) {
            throw new IllegalArgumentException("expected 16 values, got " + values.length);
        }
        long handle = openNative(values.clone(), device == null ? "" : device, mapped);
        if (handle == 0) throw new OutOfMemoryError("no memory for a chain");
        return new CountingChain(handle);
    }

    /** The chain of a tool's run: its config file and command-line values, mapped unless raw. */
    public static CountingChain open(ChainOptions.Run run) {
        return open(run.values, run.settings.device, !run.settings.usesRawDefaults());
    }

    /**
     * Runs the first count samples of block through the chain in place, as
     * one processAudio call of that many samples; returns how many of them
     * the volume boost clipped.
     */
    public long process(float[] block, int count, int channels, int rate) {
        return run(block, count, channels, rate, true);
    }

    /**
     * Counts the samples of a block that the volume boost clips, leaving the
     * block as it is: for a count beside libcorvassa.so's own processing of
     * the same blocks. A chain either counts or processes, never both.
     */
    public long count(float[] block, int count, int channels, int rate) {
        return run(block, count, channels, rate, false);
    }

    /** The samples clipped in every block so far. */
    public long clipped() {
        return clipped;
    }

    private long run(float[] block, int count, int channels, int rate, boolean process) {
        if (handle == 0) throw new IllegalStateException("the chain is closed");
        if (count < 0 || count > block.length) throw new IndexOutOfBoundsException("count " + count);
        long n = runNative(handle, block, count, channels, rate, process);
        if (n < 0) throw new OutOfMemoryError("no memory for a block of " + count + " samples");
        clipped += n;
        return n;
    }

    @Override
    public void close() {
        if (handle != 0) closeNative(handle);
        handle = 0;
    }

    private static native long openNative(float[] values, String device, boolean mapped);

    private static native long runNative(long handle, float[] block, int count, int channels, int rate, boolean process);

    private static native void closeNative(long handle);
}
