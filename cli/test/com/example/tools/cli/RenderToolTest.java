package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.Corvassa;
import com.example.tools.audio.WavFiles;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** corvassa-render on real WAV files, against the library called directly. */
class RenderToolTest {
    @TempDir Path dir;

    /** Noise and a low tone, quantised to the file's integer width (none for float). */
    private static float[] signal(int frames, int channels, int bits, double level) {
        Random random = new Random(frames * 31L + channels);
        float[] s = new float[frames * channels];
        for (int k = 0; k < s.length; k++) {
            double v = level * (0.6 * Math.sin(k * 0.013) + 0.4 * (random.nextDouble() * 2 - 1));
            double scale = bits == 0 ? 0 : (double) (1L << (bits - 1));
            s[k] = bits == 0 ? (float) v : (float) (Math.round(v * scale) / scale);
        }
        return s;
    }

    /** What an app gets from a fresh processor fed the same blocks. */
    private static float[] reference(float[] input, int channels, int rate, int blockFrames, String config,
            String device, float[] params, float[] eq) {
        Corvassa.destroyAudioProcessor();
        Corvassa.updateAudioParams(2, 2, 2, 2, 2, 2, null);
        Corvassa.initAudioProcessor(config, device);
        if (params != null) Corvassa.updateAudioParams(params[0], params[1], params[2], params[3], params[4], params[5], eq);
        float[] out = new float[input.length];
        for (int start = 0; start < input.length; start += blockFrames * channels) {
            float[] block = Arrays.copyOfRange(input, start, Math.min(input.length, start + blockFrames * channels));
            Corvassa.processAudio(block, channels, rate);
            System.arraycopy(block, 0, out, start, block.length);
        }
        Corvassa.destroyAudioProcessor();
        return out;
    }

    private static String runInProcess(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = RenderTool.run(args, new PrintStream(out, true), new PrintStream(err, true), false);
        assertEquals(0, status, () -> err.toString(StandardCharsets.UTF_8));
        return out.toString(StandardCharsets.UTF_8);
    }

    private static int[] bitsOf(float[] samples) {
        int[] bits = new int[samples.length];
        for (int k = 0; k < samples.length; k++) bits[k] = Float.floatToRawIntBits(samples[k]);
        return bits;
    }

    static Stream<Arguments> formats() {
        // bits (0: float), channels, rate, block frames, device, the values given on the command line
        return Stream.of(
                Arguments.of(0, 2, 44100, 480, "phone", ""),
                Arguments.of(16, 1, 48000, 100, "phone", "--params 0.5,1,0.3,1.2,0.5,3 --eq 0.4,0.6,0.5"),
                Arguments.of(24, 3, 32000, 333, "MiPad 6", "--eq 0.4,0.6,0.5"),
                Arguments.of(32, 2, 96000, 1024, "MiPad 6", "--params 0.5,1,0.3,1.2,0.5,3"));
    }

    /**
     * The render against an app's own calls: init with the file, then, for
     * values given on the command line, one updateAudioParams with those
     * over the file's (written out here by hand: the rest stay as the file
     * says, 2.0 where it says nothing).
     */
    @ParameterizedTest
    @MethodSource("formats")
    void outputIsBitIdenticalToProcessAudioWithTheSameBlocks(int bits, int channels, int rate, int block,
            String device, String given) throws Exception {
        Path config = Files.writeString(dir.resolve("test.conf"), "bass_boost 1.5\neq2 0.8\neq5 0.7\nvolume_boost 0.4\n");
        float[] input = signal(5000, channels, bits, 0.5);  // the last block is a short one
        Path in = dir.resolve("in.wav");
        Path out = dir.resolve("out.wav");
        WavFiles.write(in, bits, channels, rate, input);
        List<String> args = new ArrayList<>(List.of("--config", config.toString(), "--device", device,
                "--block", String.valueOf(block)));
        if (!given.isEmpty()) args.addAll(List.of(given.split(" ")));
        args.addAll(List.of(in.toString(), out.toString()));
        runInProcess(args.toArray(new String[0]));

        float[] params = null;
        float[] eq = null;
        if (!given.isEmpty()) {
            params = given.contains("--params") ? new float[] {0.5f, 1, 0.3f, 1.2f, 0.5f, 3} : new float[] {1.5f, 2, 2, 2, 0.4f, 2};
            eq = given.contains("--eq") ? new float[] {0.4f, 0.6f, 0.5f, 2, 0.7f, 2, 2, 2, 2, 2}
                    : new float[] {2, 0.8f, 2, 2, 0.7f, 2, 2, 2, 2, 2};
        }
        float[] expected = reference(input, channels, rate, block, config.toString(), device, params, eq);
        assertArrayEquals(bitsOf(expected), bitsOf(WavFiles.read(out)));
    }

    @Test
    void pcm16OutputClipsAndCountsTheClippedSamples() throws Exception {
        float[] input = signal(4800, 2, 16, 0.9);
        Path in = dir.resolve("loud.wav");
        Path out = dir.resolve("loud16.wav");
        WavFiles.write(in, 16, 2, 48000, input);
        String summary = runInProcess("--params", "2,2,2,2,2,2", "--pcm16", in.toString(), out.toString());

        float[] expected = reference(input, 2, 48000, 480, null, "", new float[] {2, 2, 2, 2, 2, 2}, null);
        float[] written = WavFiles.read(out);
        int clipped = 0;
        for (int k = 0; k < expected.length; k++) {
            double scaled = Math.rint(expected[k] * 32768.0);
            if (scaled > 32767 || scaled < -32768) clipped++;
            assertEquals(Math.max(-32768, Math.min(32767, scaled)), written[k], 0.0, "sample " + k);
        }
        assertTrue(clipped > 0 && clipped < expected.length, "the case must clip some samples: " + clipped);
        Matcher m = Pattern.compile("clipped: (\\d+) samples").matcher(summary);
        assertTrue(m.find(), summary);
        assertEquals(clipped, Integer.parseInt(m.group(1)));
    }

    /** An input the tool cannot read: one error line, a failing status, no output, no temporary file. */
    @Test
    void unreadableInputsFailCleanlyThroughTheLauncher() throws Exception {
        Path text = Files.writeString(dir.resolve("notes.wav"), "not audio");
        Path truncated = dir.resolve("truncated.wav");
        WavFiles.write(truncated, 16, 1, 48000, new float[100]);
        Files.write(truncated, Arrays.copyOf(Files.readAllBytes(truncated), 20));
        Path missing = dir.resolve("missing.wav");
        for (Path input : List.of(text, truncated, missing, dir)) {
            Path out = dir.resolve("out.wav");
            Process p = new ProcessBuilder(Path.of(System.getProperty("corvassa.bin"), "corvassa-render").toString(),
                    input.toString(), out.toString()).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            String err = new String(p.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(1, p.waitFor(), err);
            List<String> lines = err.lines().toList();
            assertEquals(1, lines.size(), err);
            assertTrue(lines.get(0).startsWith("corvassa-render: cannot read " + input), err);
            assertFalse(Files.exists(out), input.toString());
            try (Stream<Path> left = Files.list(dir)) {
                assertTrue(left.noneMatch(f -> f.toString().endsWith(".part")), input.toString());
            }
        }
    }

    /** The summary's counts of the demo render against a count of the written file's samples. */
    @Test
    void overFullScaleCountsMatchTheWrittenFile() throws Exception {
        Path out = dir.resolve("demo.wav");
        String summary = runInProcess("--demo", out.toString());
        long above = 0;
        long clipped16 = 0;
        for (float x : WavFiles.read(out)) {
            if (x > 1 || x < -1) above++;
            double step = Math.rint(x * 32768.0);
            if (Float.isNaN(x) || step > 32767 || step < -32768) clipped16++;
        }
        Matcher m = Pattern.compile("above: +(\\d+) samples above full scale \\(([0-9.]+) %\\); 16-bit would clip (\\d+)")
                .matcher(summary);
        assertTrue(m.find(), summary);
        assertTrue(above > 0, "the default chain exceeds full scale");
        assertEquals(above, Long.parseLong(m.group(1)));
        assertEquals(String.format(java.util.Locale.ROOT, "%.1f", 100.0 * above / (2 * 480000)), m.group(2));
        assertEquals(clipped16, Long.parseLong(m.group(3)));
    }
    /** The blocks an app hands over: input's frames from start to end in blocks of blockFrames, processed in place. */
    private static void play(float[] samples, int from, int to, int channels, int rate, int blockFrames) {
        for (int start = from; start < to; start += blockFrames * channels) {
            float[] block = Arrays.copyOfRange(samples, start, Math.min(to, start + blockFrames * channels));
            Corvassa.processAudio(block, channels, rate);
            System.arraycopy(block, 0, samples, start, block.length);
        }
    }

    /**
     * --warm-up against an app that plays the file's first seconds (all of it
     * when it is shorter) once, drops that, and plays the file again on the
     * same processor: bit for bit, and not what a fresh chain gives. The
     * summary says what ran first.
     */
    @ParameterizedTest
    @CsvSource({"0.01, 100, 480, 'warm-up: the first 0.01 s ran through the chain once before this pass'",
            "0.5, 333, 4800, 'warm-up: the whole input (0.10 s) ran through the chain once'"})
    void warmUpPlaysTheFirstSecondsOnceBeforeThePass(String seconds, int block, int warmFrames, String summary)
            throws Exception {
        Path config = Files.writeString(dir.resolve("warm.conf"), "bass_boost 1.5\neq2 0.8\nvolume_boost 0.4\n");
        int channels = 2;
        int rate = 48000;
        float[] input = signal(4800, channels, 16, 0.5);
        Path in = dir.resolve("in.wav");
        WavFiles.write(in, 16, channels, rate, input);
        Path warmed = dir.resolve("warmed.wav");
        String printed = runInProcess("--config", config.toString(), "--block", String.valueOf(block), "--warm-up",
                seconds, in.toString(), warmed.toString());
        assertTrue(printed.contains(summary), printed);

        Corvassa.destroyAudioProcessor();
        Corvassa.updateAudioParams(2, 2, 2, 2, 2, 2, null);
        Corvassa.initAudioProcessor(config.toString(), "");
        play(input.clone(), 0, warmFrames * channels, channels, rate, block);
        float[] expected = input.clone();
        play(expected, 0, expected.length, channels, rate, block);
        Corvassa.destroyAudioProcessor();
        assertArrayEquals(bitsOf(expected), bitsOf(WavFiles.read(warmed)));

        float[] fresh = reference(input, channels, rate, block, config.toString(), "", null, null);
        assertFalse(Arrays.equals(bitsOf(fresh), bitsOf(expected)), "a warm chain differs from a fresh one");
    }
}
