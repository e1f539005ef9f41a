package com.example.tools.audio;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.file.Path;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;

/** Writes and reads the WAV files of the tests through javax.sound.sampled. */
public final class WavFiles {
    private WavFiles() {}

    /** Little-endian integer samples of the given width, or 32-bit float when bits is 0. */
    public static void write(Path file, int bits, int channels, int rate, float[] samples) throws IOException {
        int bytes = bits == 0 ? 4 : bits / 8;
        AudioFormat.Encoding encoding = bits == 0 ? AudioFormat.Encoding.PCM_FLOAT : AudioFormat.Encoding.PCM_SIGNED;
        AudioFormat format = new AudioFormat(encoding, rate, 8 * bytes, channels, bytes * channels, rate, false);
        byte[] data = new byte[samples.length * bytes];
        for (int k = 0; k < samples.length; k++) {
            long raw = bits == 0 ? Float.floatToRawIntBits(samples[k]) : Math.round(samples[k] * (double) (1L << (bits - 1)));
            for (int b = 0; b < bytes; b++) data[k * bytes + b] = (byte) (raw >>> (8 * b));
        }
        AudioInputStream stream = new AudioInputStream(new ByteArrayInputStream(data), format, samples.length / channels);
        AudioSystem.write(stream, AudioFileFormat.Type.WAVE, file.toFile());
    }

    /** The samples of a 32-bit float or 16-bit WAV file, as floats (16-bit ones as their integers). */
    public static float[] read(Path file) throws Exception {
        try (AudioInputStream stream = AudioSystem.getAudioInputStream(file.toFile())) {
            byte[] data = stream.readAllBytes();
            boolean isFloat = stream.getFormat().getEncoding().equals(AudioFormat.Encoding.PCM_FLOAT);
            int bytes = stream.getFormat().getSampleSizeInBits() / 8;
            float[] samples = new float[data.length / bytes];
            for (int k = 0; k < samples.length; k++) {
                int raw = 0;
                for (int b = bytes - 1; b >= 0; b--) raw = (raw << 8) | (data[k * bytes + b] & 0xff);
                samples[k] = isFloat ? Float.intBitsToFloat(raw) : (short) raw;
            }
            return samples;
        }
    }
}
