package com.example.tools.audio;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Arrays;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Integrated loudness on the reference signals of the EBU loudness-meter tests (Tech 3341), and fed in pieces. */
class LoudnessTest {
    /** Stereo, the same 1 kHz sine in both channels, in sections of (seconds, level in dBFS; null: silence). */
    private static float[] sine(int rate, Object... sections) {
        int total = 0;
        for (int s = 0; s < sections.length; s += 2) total += (int) Math.round((double) sections[s] * rate);
        float[] out = new float[2 * total];
        int f = 0;
        for (int s = 0; s < sections.length; s += 2) {
            int frames = (int) Math.round((double) sections[s] * rate);
            Double level = (Double) sections[s + 1];
            double amplitude = level == null ? 0 : Math.pow(10, level / 20);
            for (int k = 0; k < frames; k++, f++) {
                float x = (float) (amplitude * Math.sin(2 * Math.PI * 1000 * f / rate));
                out[2 * f] = x;
                out[2 * f + 1] = x;
            }
        }
        return out;
    }

    static Stream<Arguments> cases() {
        return Stream.of(
                // name, rate, expected LUFS, sections
                Arguments.of("-23 dBFS, 20 s", 48000, -23.0, new Object[] {20.0, -23.0}),
                Arguments.of("-33 dBFS, 20 s", 48000, -33.0, new Object[] {20.0, -33.0}),
                Arguments.of("-23 dBFS at 44.1 kHz", 44100, -23.0, new Object[] {20.0, -23.0}),
                Arguments.of("-23 dBFS at 96 kHz", 96000, -23.0, new Object[] {10.0, -23.0}),
                // The silent half lies under the absolute gate: it does not pull the figure down.
                Arguments.of("silent first half", 48000, -23.0, new Object[] {10.0, null, 10.0, -23.0}),
                // -36 dBFS is 13 LU below: the relative gate takes it out.
                Arguments.of("quiet parts gated", 48000, -23.0, new Object[] {10.0, -36.0, 60.0, -23.0, 10.0, -36.0}),
                // Each half 10 LU apart is inside the gate: the powers average.
                Arguments.of("two levels averaged", 48000, -22.0 - 10 * Math.log10(2 / 1.1), new Object[] {
                    10.0, -32.0, 10.0, -22.0}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void readsTheReferenceLevel(String name, int rate, double expected, Object[] sections) {
        assertEquals(expected, Loudness.integrated(sine(rate, sections), 2, rate), 0.1);
    }

    /** Pieces of any length, partial frames included, give the figure of the whole to the bit; so does the true peak. */
    @Test
    void piecesGiveTheWholesFigures() {
        int rate = 44100;
        for (int channels : new int[] {1, 2, 3, 6}) {
            float[] s = new float[rate * 3 * channels];
            Random random = new Random(channels);
            for (int k = 0; k < s.length; k++) {
                s[k] = (float) ((k / channels % 40000 < 20000 ? 0.3 : 0.02) * Math.sin(k * 0.0137 / channels)
                        + 0.05 * random.nextGaussian());
            }
            Loudness meter = new Loudness(channels, rate);
            TruePeak peak = new TruePeak(channels);
            for (int at = 0; at < s.length;) {
                int n = Math.min(s.length - at, 1 + random.nextInt(5000));
                float[] piece = Arrays.copyOfRange(s, at, at + n);
                meter.add(piece, n);
                peak.add(piece, n);
                at += n;
            }
            assertEquals(Double.doubleToRawLongBits(Loudness.integrated(s, channels, rate)),
                    Double.doubleToRawLongBits(meter.integrated()), "channels " + channels);
            TruePeak whole = new TruePeak(channels);
            whole.add(s, s.length);
            assertEquals(Double.doubleToRawLongBits(whole.peak()), Double.doubleToRawLongBits(peak.peak()));
        }
    }
}
