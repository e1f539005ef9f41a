package com.example.tools.audio;

import javax.sound.sampled.AudioFormat;

/**
 * Converts between a WAV file's sample bytes and the library's float samples
 * (full scale -1.0 to 1.0). Integer samples of b bits are divided by 2^(b-1),
 * so 16-bit input read and written back as 16-bit is unchanged.
 */
final class SampleCodec {
    private final int bytesPerSample;
    private final boolean bigEndian;
    private final boolean isFloat;
    private final boolean unsigned;

    private SampleCodec(int bytesPerSample, boolean bigEndian, boolean isFloat, boolean unsigned) {
        this.bytesPerSample = bytesPerSample;
        this.bigEndian = bigEndian;
        this.isFloat = isFloat;
        this.unsigned = unsigned;
    }

    /** The codec for a format, or null when the library's tools do not read it. */
    static SampleCodec forFormat(AudioFormat format) {
        int bits = format.getSampleSizeInBits();
        AudioFormat.Encoding encoding = format.getEncoding();
        boolean big = format.isBigEndian();
        if (encoding.equals(AudioFormat.Encoding.PCM_SIGNED) && (bits == 16 || bits == 24 || bits == 32)) {
            return new SampleCodec(bits / 8, big, false, false);
        }
        if (encoding.equals(AudioFormat.Encoding.PCM_UNSIGNED) && bits == 8) {
            return new SampleCodec(1, big, false, true);
        }
        if (encoding.equals(AudioFormat.Encoding.PCM_FLOAT) && bits == 32) {
            return new SampleCodec(4, big, true, false);
        }
        return null;
    }

    static AudioFormat float32(float rate, int channels) {
        return new AudioFormat(AudioFormat.Encoding.PCM_FLOAT, rate, 32, channels, 4 * channels, rate, false);
    }

    static AudioFormat pcm16(float rate, int channels) {
        return new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, rate, 16, channels, 2 * channels, rate, false);
    }

    int bytesPerSample() {
        return bytesPerSample;
    }

    /** Decodes count samples from bytes into out, starting at out[offset]. */
    void decode(byte[] bytes, float[] out, int offset, int count) {
        for (int k = 0; k < count; k++) {
            int raw = 0;
            int at = k * bytesPerSample;
            for (int b = 0; b < bytesPerSample; b++) {
                int index = bigEndian ? at + b : at + bytesPerSample - 1 - b;
                raw = (raw << 8) | (bytes[index] & 0xff);
            }
            out[offset + k] = toFloat(raw);
        }
    }

    private float toFloat(int raw) {
        if (isFloat) return Float.intBitsToFloat(raw);
        if (unsigned) return (raw - 128) / 128.0f;
        int bits = 8 * bytesPerSample;
        int signed = (raw << (32 - bits)) >> (32 - bits);
        return (float) (signed / (double) (1L << (bits - 1)));
    }

    /** Little-endian 32-bit float bytes of count samples from samples[offset]. */
    static void encodeFloat32(float[] samples, int offset, int count, byte[] out) {
        for (int k = 0; k < count; k++) {
            int bits = Float.floatToRawIntBits(samples[offset + k]);
            for (int b = 0; b < 4; b++) out[4 * k + b] = (byte) (bits >>> (8 * b));
        }
    }

    /** True when a sample, rounded to the nearest 16-bit step, lies outside the 16-bit range (and for NaN). */
    static boolean clipsAt16Bits(float sample) {
        double scaled = Math.rint(sample * 32768.0);
        return !(scaled >= -32768.0 && scaled <= 32767.0);
    }

    /**
     * Little-endian 16-bit bytes of count samples from samples[offset],
     * rounded to the nearest step; samples beyond the 16-bit range (and NaN,
     * written as 0) are clipped. Returns how many were clipped.
     */
    static int encodePcm16(float[] samples, int offset, int count, byte[] out) {
        int clipped = 0;
        for (int k = 0; k < count; k++) {
            float sample = samples[offset + k];
            double scaled = Math.rint(sample * 32768.0);
            int value;
            if (!clipsAt16Bits(sample)) {
                value = (int) scaled;
            } else {
                clipped++;
                value = Double.isNaN(scaled) ? 0 : scaled > 0 ? 32767 : -32768;
            }
            out[2 * k] = (byte) value;
            out[2 * k + 1] = (byte) (value >> 8);
        }
        return clipped;
    }
}
