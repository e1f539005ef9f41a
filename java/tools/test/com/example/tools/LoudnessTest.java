package com.example.tools;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Integrated loudness on the reference signals of the EBU loudness-meter tests (Tech 3341). */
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
}
