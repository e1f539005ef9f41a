package com.example.tools.audio;

/** Samples held in memory (the demo piece). */
public final class ArraySource implements SampleSource {
    private final float[] samples;
    private final int channels;
    private final int rate;
    private int position;

    public ArraySource(float[] samples, int channels, int rate) {
        this.samples = samples;
        this.channels = channels;
        this.rate = rate;
    }

    @Override
    public int channels() {
        return channels;
    }

    @Override
    public int sampleRate() {
        return rate;
    }

    @Override
    public long frames() {
        return samples.length / channels;
    }

    @Override
    public String describe() {
        return String.format("%d ch, %d Hz, float, %.2f s", channels, rate, frames() / (double) rate);
    }

    @Override
    public int read(float[] out) {
        int count = Math.min(out.length, samples.length - position) / channels * channels;
        System.arraycopy(samples, position, out, 0, count);
        position += count;
        return count / channels;
    }

    @Override
    public void close() {}
}
