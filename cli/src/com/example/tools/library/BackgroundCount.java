package com.example.tools.library;

import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;

/**
 * A {@link CountingChain} counting on a thread of its own, beside the
 * library's processing of the same blocks on the caller's: each block is
 * copied into one of a few buffers and counted there in order, so the count
 * costs the caller a copy, not a second pass through the effects.
 */
public final class BackgroundCount implements AutoCloseable {
    /** The samples the buffers hold together at most, unless two blocks are more. */
    private static final long BUFFERED_SAMPLES = 1 << 23;

    private static final class Block {
        final float[] samples;
        int count;  // -1: no more blocks

        Block(int size) {
            samples = new float[size];
        }
    }

    private final CountingChain chain;
    private final int channels;
    private final int rate;
    private final int buffers;
    private final BlockingQueue<Block> free;
    private final BlockingQueue<Block> full;
    private final Thread thread;
    private volatile Throwable failure;
    private long clipped;  // in the blocks handed over, not in any the chain ran before

    public BackgroundCount(CountingChain chain, int blockSamples, int channels, int rate) {
        this.chain = chain;
        this.channels = channels;
        this.rate = rate;
        buffers = (int) Math.max(2, Math.min(16, BUFFERED_SAMPLES / Math.max(1, blockSamples)));
        free = new ArrayBlockingQueue<>(buffers);
        full = new ArrayBlockingQueue<>(buffers + 1);
        for (int b = 0; b < buffers; b++) free.add(new Block(blockSamples));
        thread = new Thread(this::countBlocks, "clip count");
        thread.setDaemon(true);
        thread.start();
    }

    private void countBlocks() {
        try {
            while (true) {
                Block b = full.take();
                if (b.count < 0) return;
                clipped += chain.count(b.samples, b.count, channels, rate);
                free.put(b);
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (RuntimeException | Error e) {
            failure = e;
            // Let the caller go on; it learns of the failure at clipped().
            free.clear();
            for (int k = 0; k < buffers; k++) free.offer(new Block(0));
        }
    }

    /** Hands the first count samples of block over for counting (as one processAudio call of them). */
    public void add(float[] block, int count) {
        if (failure != null) return;
        try {
            Block b = free.take();
            if (failure != null) return;
            System.arraycopy(block, 0, b.samples, 0, count);
            b.count = count;
            full.put(b);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException("interrupted while counting", e);
        }
    }

    /** Waits for every block handed over; the samples clipped inside the chain in all of them. */
    public long clipped() {
        try {
            Block end = new Block(0);
            end.count = -1;
            full.put(end);
            thread.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException("interrupted while counting", e);
        }
        if (failure instanceof Error) throw (Error) failure;
        if (failure != null) throw (RuntimeException) failure;
        return clipped;
    }

    /** Stops the thread (after the block it may be counting) and frees the chain. */
    @Override
    public void close() {
        thread.interrupt();
        boolean interrupted = false;
        while (thread.isAlive()) {
            try {
                thread.join();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) Thread.currentThread().interrupt();
        chain.close();
    }
}
