package com.example.tools;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;

/** A whole WAV file in memory, with the samples encoded as the render tool encodes them. */
final class WavBytes {
    private WavBytes() {}

    /** 32-bit float samples. */
    static byte[] float32(float[] samples, int channels, int rate) {
        byte[] data = new byte[samples.length * 4];
        SampleCodec.encodeFloat32(samples, samples.length, data);
        return wav(data, SampleCodec.float32(rate, channels));
    }

    /** 16-bit samples, clipped where they exceed the range. */
    static byte[] pcm16(float[] samples, int channels, int rate) {
        byte[] data = new byte[samples.length * 2];
        SampleCodec.encodePcm16(samples, samples.length, data);
        return wav(data, SampleCodec.pcm16(rate, channels));
    }

    private static byte[] wav(byte[] data, AudioFormat format) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(data.length + 64);
        long frames = data.length / format.getFrameSize();
        try {
            AudioSystem.write(new AudioInputStream(new ByteArrayInputStream(data), format, frames),
                    AudioFileFormat.Type.WAVE, out);
        } catch (IOException e) {
            throw new UncheckedIOException(e);  // writing to memory does not fail
        }
        return out.toByteArray();
    }
}
