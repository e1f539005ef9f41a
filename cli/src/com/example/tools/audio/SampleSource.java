package com.example.tools.audio;

import java.io.IOException;

/** Interleaved float frames, read in order: a WAV file or the demo piece. */
public interface SampleSource extends AutoCloseable {
    int channels();

    int sampleRate();

    long frames();

    String describe();

    /** Reads up to samples.length / channels() frames; returns the frames read, 0 at the end. */
    int read(float[] samples) throws IOException;

    @Override
    void close() throws IOException;
}
