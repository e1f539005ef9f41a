package com.example.tools.audio;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.concurrent.TimeUnit;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The WAV files the tools write, read back by javax.sound.sampled, by sox and by the tools' own reader. */
class WavWriterTest {
    @TempDir Path dir;

    /** Values beyond full scale, signed zeros, subnormals: float files must keep every bit. */
    private static float[] samples(int frames, int channels) {
        float[] s = new float[frames * channels];
        for (int k = 0; k < s.length; k++) s[k] = (float) (3.0 * Math.sin(k * 0.37)) * (k % 7 == 0 ? -1 : 1);
        s[1] = -0.0f;
        s[2] = Float.MIN_VALUE;
        return s;
    }

    /** What the file holds, as the format's integers or float bits. */
    private static int[] expected(float[] s, WavWriter.Format format) {
        int[] v = new int[s.length];
        for (int k = 0; k < s.length; k++) {
            v[k] = format == WavWriter.Format.FLOAT32 ? Float.floatToRawIntBits(s[k])
                    : (int) Math.max(-32768, Math.min(32767, Math.rint(s[k] * 32768.0)));
        }
        return v;
    }

    private static int[] decode(byte[] data, WavWriter.Format format) {
        ByteBuffer b = ByteBuffer.wrap(data).order(ByteOrder.LITTLE_ENDIAN);
        int[] v = new int[data.length / format.bytesPerSample()];
        for (int k = 0; k < v.length; k++) v[k] = format == WavWriter.Format.FLOAT32 ? b.getInt() : b.getShort();
        return v;
    }

    @ParameterizedTest
    @CsvSource({"FLOAT32, 1", "FLOAT32, 2", "FLOAT32, 6", "PCM16, 1", "PCM16, 2", "PCM16, 3"})
    void javaSoundReadsTheHeaderAndEverySample(WavWriter.Format format, int channels) throws Exception {
        Path file = dir.resolve("out.wav");
        float[] s = samples(1001, channels);
        WavWriter.write(file, s, channels, 44100, format);

        AudioFileFormat read = AudioSystem.getAudioFileFormat(file.toFile());
        AudioFormat f = read.getFormat();
        assertEquals(format == WavWriter.Format.FLOAT32 ? AudioFormat.Encoding.PCM_FLOAT
                : AudioFormat.Encoding.PCM_SIGNED, f.getEncoding());
        assertEquals(channels, f.getChannels());
        assertEquals(44100f, f.getSampleRate());
        assertEquals(format.bits, f.getSampleSizeInBits());
        assertEquals(1001, read.getFrameLength());
        try (var stream = AudioSystem.getAudioInputStream(file.toFile())) {
            assertArrayEquals(expected(s, format), decode(stream.readAllBytes(), format));
        }
    }

    /** The layout common tools expect: fmt of 18 bytes and a fact chunk for float, extensible with a mask above two channels. */
    @ParameterizedTest
    @CsvSource({
        "FLOAT32, 2, 3, 18, true, 0",
        "PCM16, 2, 1, 16, false, 0",
        "FLOAT32, 6, 65534, 40, true, 63",
        "PCM16, 4, 65534, 40, false, 263",
    })
    void headerChunks(WavWriter.Format format, int channels, int tag, int fmtSize, boolean fact, int mask) {
        ByteBuffer h = ByteBuffer.wrap(WavWriter.header(format, channels, 48000, 10)).order(ByteOrder.LITTLE_ENDIAN);
        assertEquals("fmt ", tag(h, 12));
        assertEquals(fmtSize, h.getInt(16));
        assertEquals(tag, h.getShort(20) & 0xffff);
        if (fmtSize == 40) {
            assertEquals(22, h.getShort(36));
            assertEquals(mask, h.getInt(40));
            assertEquals(format.tag, h.getShort(44));
        }
        int next = 20 + fmtSize;
        if (fact) {
            assertEquals("fact", tag(h, next));
            assertEquals(10, h.getInt(next + 8));
            next += 12;
        }
        assertEquals("data", tag(h, next));
        assertEquals(10 * channels * format.bytesPerSample(), h.getInt(next + 4));
        assertEquals(h.capacity() - 8 + 10 * channels * format.bytesPerSample(), h.getInt(4));
    }

    /**
     * Formats at the edge of what a WAV header holds (a frame of at most
     * 65535 bytes, at most 2^32-1 bytes a second): written with exact fields
     * and read back by the tools' reader, or refused before a byte is written.
     */
    @ParameterizedTest
    @CsvSource({
        "FLOAT32, 16383, 48000, true", "FLOAT32, 16384, 48000, false",
        "PCM16, 32767, 48000, true", "PCM16, 32768, 8000, false",
        "FLOAT32, 1, 1073741823, true", "FLOAT32, 1, 1073741824, false",
        "PCM16, 2, 1073741823, true", "PCM16, 2, 1073741824, false",
    })
    void headerFieldsFitOrTheFormatIsRefused(WavWriter.Format format, int channels, int rate, boolean fits)
            throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        if (!fits) {
            assertThrows(IOException.class, () -> WavWriter.toStream(bytes, format, channels, rate, 0));
            assertEquals(0, bytes.size());
            return;
        }
        try (WavWriter w = WavWriter.toStream(bytes, format, channels, rate, 0)) {
            w.finish();
        }
        ByteBuffer h = ByteBuffer.wrap(bytes.toByteArray()).order(ByteOrder.LITTLE_ENDIAN);
        long blockAlign = (long) channels * format.bytesPerSample();
        assertEquals(blockAlign, h.getShort(32) & 0xffff);
        assertEquals(rate * blockAlign, h.getInt(28) & 0xffffffffL);
        try (WavSource source = WavSource.open(new ByteArrayInputStream(bytes.toByteArray()))) {
            assertEquals(channels, source.channels());
            assertEquals(rate, source.sampleRate());
        }
    }

    private static String tag(ByteBuffer b, int at) {
        byte[] t = new byte[4];
        b.get(at, t);
        return new String(t, StandardCharsets.US_ASCII);
    }

    /**
     * sox reads the files without a word on standard error and gives back
     * every sample (float ones to the 25 bits sox keeps). The one
     * exception is sox 14.4.2's own: it expects a second cbSize after the
     * extensible part of a float fmt chunk and warns for every extensible
     * float file, whoever wrote it.
     */
    @ParameterizedTest
    @CsvSource({"FLOAT32, 1", "FLOAT32, 2", "FLOAT32, 3", "FLOAT32, 8", "PCM16, 2", "PCM16, 6"})
    void soxReadsThemWithoutAWarning(WavWriter.Format format, int channels) throws Exception {
        Path file = dir.resolve("sox.wav");
        float[] s = samples(4800, channels);
        for (int k = 0; k < s.length; k++) s[k] /= 4.0f;  // sox warns of samples at or beyond full scale
        WavWriter.write(file, s, channels, 48000, format);
        String raw = format == WavWriter.Format.FLOAT32 ? "f32" : "s16";
        Process sox = new ProcessBuilder("sox", "-V2", file.toString(), "-t", raw, "-").start();
        byte[] data = sox.getInputStream().readAllBytes();
        String err = new String(sox.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(sox.waitFor(30, TimeUnit.SECONDS));
        assertEquals(0, sox.exitValue(), err);
        boolean soxQuirk = format == WavWriter.Format.FLOAT32 && channels > 2;
        assertEquals(soxQuirk ? "sox WARN wav: wave header missing extended part of fmt chunk\n" : "", err);
        int[] want = expected(s, format);
        int[] got = decode(data, format);
        assertEquals(want.length, got.length);
        for (int k = 0; k < want.length; k++) {
            if (format == WavWriter.Format.PCM16) {
                assertEquals(want[k], got[k], "sample " + k);
            } else {
                float w = Float.intBitsToFloat(want[k]);
                assertEquals(w, Float.intBitsToFloat(got[k]), 0x1p-24, "sample " + k);
            }
        }
    }

    /** A stream's header states the length given up front, or 0xFFFFFFFF; the tools' reader takes both. */
    @Test
    void streamsAndTheToolsOwnReader() throws Exception {
        float[] s = samples(500, 2);
        for (long declared : new long[] {500, WavWriter.UNKNOWN_LENGTH}) {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            try (WavWriter w = WavWriter.toStream(bytes, WavWriter.Format.FLOAT32, 2, 48000, declared)) {
                w.write(s, s.length);
                w.finish();
                assertFalse(w.headerDisagrees());
            }
            Path file = Files.write(dir.resolve("stream.wav"), bytes.toByteArray());
            try (WavSource source = WavSource.open(file)) {
                assertEquals(declared, source.declaredFrames());
                assertEquals(500, source.frames());
                float[] back = new float[s.length + 2];
                assertEquals(500, source.read(back));
                assertArrayEquals(expected(s, WavWriter.Format.FLOAT32),
                        expected(Arrays.copyOf(back, s.length), WavWriter.Format.FLOAT32));
                assertFalse(source.endsEarly());
                assertTrue(source.describe().endsWith("0.01 s"), source.describe());
            }
        }
    }

    /** A file cut short says how much of the declared length is there; trailing chunks are not audio. */
    @Test
    void truncatedFilesAndTrailingChunks() throws IOException {
        Path file = dir.resolve("cut.wav");
        WavWriter.write(file, samples(48000, 2), 2, 48000, WavWriter.Format.PCM16);
        byte[] whole = Files.readAllBytes(file);
        Files.write(file, Arrays.copyOf(whole, 44 + 4 * 12000 + 3));
        try (WavSource source = WavSource.open(file)) {
            assertTrue(source.endsEarly());
            assertEquals(48000, source.declaredFrames());
            assertEquals(12000, source.frames());
            assertTrue(source.describe().endsWith("0.25 s of 1.00 s"), source.describe());
        }
        byte[] trailing = Arrays.copyOf(whole, whole.length + 12);
        System.arraycopy("LIST\4\0\0\0abcd".getBytes(StandardCharsets.ISO_8859_1), 0, trailing, whole.length, 12);
        Files.write(file, trailing);
        try (WavSource source = WavSource.open(file)) {
            float[] all = new float[2 * 50000];
            assertEquals(48000, source.read(all));
            assertEquals(0, source.read(all));
            assertFalse(source.endsEarly());
        }
    }
}
