package com.example.tuner;

import com.example.tools.WavWriter;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;

/** A whole WAV file in memory, written as the render tool writes its files. */
final class WavBytes {
    private WavBytes() {}

    static byte[] of(float[] samples, int channels, int rate, WavWriter.Format format) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(samples.length * format.bytesPerSample() + 80);
        try (WavWriter writer = WavWriter.toStream(out, format, channels, rate, samples.length / channels)) {
            writer.write(samples, samples.length);
            writer.finish();
        } catch (IOException e) {
            throw new UncheckedIOException(e);  // writing to memory does not fail
        }
        return out.toByteArray();
    }
}
