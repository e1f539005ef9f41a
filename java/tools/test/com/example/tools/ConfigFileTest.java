package com.example.tools;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The tools' reading of a config file: what it applies, what it skips and why, and that it is the library's. */
class ConfigFileTest {
    @TempDir Path dir;

    /** One line each: the value bass_boost (or eq3) takes, or the start of the reason it is skipped. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "bass_boost 1.5|1.5|",
        "  bass_boost\t-0.25 # softer|-0.25|",
        "bass_boost 1.5e3x|1500|",
        "bass_boost 0x1p3|0|",
        "bass_boost 5.|5|",
        "bass_boost .5|0.5|",
        "bass_boost 1e-50|0|",
        "eq3 4|4|",
        "eq+3 4|4|",
        "eq03x 4|4|",
        "bass_boost 1e||the value is not a number",
        "bass_boost 12e+||the value is not a number",
        "bass_boost .||the value is not a number",
        "bass_boost nan||the value is not a number",
        "bass_boost||no value after the key",
        "bass_boost=1||key=value is not understood",
        "bass_boost 1e39||the value is too large",
        "Bass_boost 1||unknown key",
        "eq11 1||no band 11",
        "eq-0 1||no band -0",
        "eq99999999999 1||no band 99999999999",
    })
    void readsEachLineAsTheLoader(String line, String value, String reason) {
        float[] params = Settings.filled(Settings.PARAM_COUNT, 7);
        float[] eq = Settings.filled(Settings.BAND_COUNT, 7);
        ConfigFile.Reading reading = ConfigFile.parse(line + "\n", params, eq);
        if (reason == null) {
            assertEquals(0, reading.skipped.size(), line);
            float got = line.contains("eq") ? eq[2] : params[0];
            assertEquals(Float.floatToRawIntBits(Float.parseFloat(value)), Float.floatToRawIntBits(got), line);
        } else {
            assertEquals(1, reading.skipped.size(), line);
            assertTrue(reading.skipped.get(0).reason.startsWith(reason), reading.skipped.get(0).toString());
            assertArrayEquals(Settings.filled(Settings.PARAM_COUNT, 7), params, line);
            assertArrayEquals(Settings.filled(Settings.BAND_COUNT, 7), eq, line);
        }
    }

    @Test
    void blankLinesAndCommentsAreNotReported() {
        ConfigFile.Reading reading = ConfigFile.parse("\n  \t\r\n# a note\nclarity 1\r\nnonsense\n",
                new float[Settings.PARAM_COUNT], new float[Settings.BAND_COUNT]);
        assertEquals(1, reading.entries.size());
        assertEquals(4, reading.entries.get(0).line);
        assertEquals(1, reading.skipped.size());
        assertEquals("line 5: unknown key \"nonsense\": nonsense", reading.skipped.get(0).toString());
    }

    @Test
    void refusesFilesTheLibraryRefuses() throws IOException {
        Path big = dir.resolve("big.conf");
        Files.write(big, new byte[ConfigFile.MAX_BYTES + 1]);
        assertThrows(IOException.class,
                () -> ConfigFile.read(big, new float[Settings.PARAM_COUNT], new float[Settings.BAND_COUNT]));
    }

    /** The whole table in one file gives the chain exactly what the library's own reading gives. */
    @Test
    void libraryReadsTheSameValues() throws IOException {
        // A byte-order mark before the first key is skipped by both.
        String text = "\u00EF\u00BB\u00BFbass_boost 1.5e0x\ntreble_boost 1e\nspatial_width 0x1p3\nclarity .5\r\n"
                + "volume_boost 0.25\ndynamic_range 3dB\n1.5dB 4\nvolume_boost 0.375e\neq+3 0.75\neq03x 1.25\neq11 9\neq-0 9\n"
                + "eq10 12e+\neq1 0.6\n  eq2\t0.8";
        Path file = dir.resolve("tricky.conf");
        Files.write(file, text.getBytes(StandardCharsets.ISO_8859_1));
        float[] params = Settings.filled(Settings.PARAM_COUNT, Settings.DEFAULT_VALUE);
        float[] eq = Settings.filled(Settings.BAND_COUNT, Settings.DEFAULT_VALUE);
        ConfigFile.read(file, params, eq);

        Settings fromFile = new Settings();
        fromFile.configPath = file.toString();
        Chain.open(fromFile);
        float[] byLibrary = ResponseMeasurement.impulseResponse(48000);
        Chain.open("", params, eq);
        float[] byTool = ResponseMeasurement.impulseResponse(48000);
        Chain.close();
        assertArrayEquals(byLibrary, byTool);
    }
}
