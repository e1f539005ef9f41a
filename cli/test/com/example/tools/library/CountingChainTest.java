package com.example.tools.library;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.Corvassa;
import com.example.tools.audio.WavFiles;
import com.example.tools.cli.RenderTool;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The tools' counting chain against libcorvassa.so, and the render's count of the clip inside the chain. */
class CountingChainTest {
    @TempDir Path dir;

    private static final float[] WIDE_AND_FLAT = {0, 0, 1, 0, 0.6666667f, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    /** A loud wide chord with a NaN and both infinities in it. */
    static float[] signal(int frames, int channels) {
        float[] s = new float[frames * channels];
        for (int f = 0; f < frames; f++) {
            for (int c = 0; c < channels; c++) {
                double t = f / 48000.0;
                s[f * channels + c] = (float) (0.8 * Math.sin(2 * Math.PI * 150 * t + 1.3 * c)
                        + 0.2 * Math.sin(2 * Math.PI * 2500 * t - c));
            }
        }
        s[777 * channels] = Float.NaN;
        s[20000 * channels + channels - 1] = Float.POSITIVE_INFINITY;
        s[40000 * channels] = Float.NEGATIVE_INFINITY;
        return s;
    }

    static Stream<Arguments> chains() {
        // channels, block frames, device, values for updateAudioParams (null: the raw defaults)
        return Stream.of(
                Arguments.of(1, 480, "", null),
                Arguments.of(2, 480, "", null),
                Arguments.of(3, 480, "", null),
                Arguments.of(1, 100, "", WIDE_AND_FLAT),
                Arguments.of(2, 333, "", WIDE_AND_FLAT),
                Arguments.of(3, 256, "MiPad 6", WIDE_AND_FLAT),
                Arguments.of(2, 480, "MiPad 6", ChainSettings.defaultValues()));
    }

    @ParameterizedTest
    @MethodSource("chains")
    void processesAsLibcorvassaDoesBitForBit(int channels, int blockFrames, String device, float[] values) {
        float[] input = signal(60000, channels);
        float[] expected = input.clone();
        Corvassa.destroyAudioProcessor();
        Corvassa.updateAudioParams(2, 2, 2, 2, 2, 2, null);
        Corvassa.initAudioProcessor(null, device);
        if (values != null) {
            Corvassa.updateAudioParams(values[0], values[1], values[2], values[3], values[4], values[5],
                    Arrays.copyOfRange(values, 6, 16));
        }
        Chain.process(expected, channels, 48000, blockFrames);
        Corvassa.destroyAudioProcessor();

        float[] actual = input.clone();
        long clipped = 0;
        long counted = 0;
        boolean mapped = values != null;
        float[] v = mapped ? values : ChainSettings.defaultValues();
        try (CountingChain chain = CountingChain.open(v, device, mapped);
                CountingChain counter = CountingChain.open(v, device, mapped)) {
            int blockSamples = blockFrames * channels;
            for (int start = 0; start < input.length; start += blockSamples) {
                int n = Math.min(blockSamples, input.length - start);
                float[] block = Arrays.copyOfRange(actual, start, start + n);
                float[] untouched = block.clone();
                clipped += chain.process(block, n, channels, 48000);
                counted += counter.count(untouched, n, channels, 48000);
                assertArrayEquals(bits(Arrays.copyOfRange(input, start, start + n)), bits(untouched));
                System.arraycopy(block, 0, actual, start, n);
            }
            assertEquals(clipped, chain.clipped());
        }
        assertArrayEquals(bits(expected), bits(actual));
        assertEquals(clipped, counted);
        assertTrue(clipped > 0 && clipped < input.length, "clipped " + clipped);
    }

    private static int[] bits(float[] samples) {
        int[] bits = new int[samples.length];
        for (int k = 0; k < samples.length; k++) bits[k] = Float.floatToRawIntBits(samples[k]);
        return bits;
    }

    /** A wide file that never leaves full scale at the output, while most of it is clipped inside. */
    @Test
    void renderShowsTheClipInsideTheChainBesideTheOverFullScaleCount() throws Exception {
        int frames = 48000;
        float[] wide = new float[frames * 2];
        for (int f = 0; f < frames; f++) {
            double x = 0.9 * Math.sin(2 * Math.PI * 220 * f / 48000.0);
            wide[2 * f] = (float) x;
            wide[2 * f + 1] = (float) -x;
        }
        Path in = dir.resolve("wide.wav");
        WavFiles.write(in, 0, 2, 48000, wide);
        String flat = Path.of(System.getProperty("corvassa.examples"), "flat.conf").toString();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = RenderTool.run(new String[] {"--config", flat, "--params", "0,0,1,0,0.6666667,10", in.toString(),
            dir.resolve("out.wav").toString()}, new PrintStream(out, true), new PrintStream(err, true), false);
        assertEquals(0, status, () -> err.toString(StandardCharsets.UTF_8));
        String summary = out.toString(StandardCharsets.UTF_8);
        assertTrue(summary.contains("above:   0 samples above full scale (0.0 %)"), summary);
        Matcher inside = Pattern.compile("inside:  (\\d+) samples clipped inside the chain").matcher(summary);
        assertTrue(inside.find(), summary);
        long expected;
        try (CountingChain chain = CountingChain.open(WIDE_AND_FLAT, "", true)) {
            for (int start = 0; start < wide.length; start += 960) {
                chain.count(Arrays.copyOfRange(wide, start, start + 960), 960, 2, 48000);
            }
            expected = chain.clipped();
        }
        assertEquals(expected, Long.parseLong(inside.group(1)));
        assertTrue(expected > wide.length / 2, "clipped " + expected);
        assertTrue(err.toString(StandardCharsets.UTF_8).contains("were clipped inside the chain"),
                err.toString(StandardCharsets.UTF_8));
    }
}
