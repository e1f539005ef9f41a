package com.example.tools.library;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.cli.ChainOptions;
import com.example.tools.cli.Settings;
import com.example.tools.response.ResponseMeasurement;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The tools' reading of a config file, which is the library's: each line's status, and the values it gives. */
class ConfigFileTest {
    @TempDir Path dir;

    private static ConfigFile.Reading parse(String text) {
        return ConfigFile.parse(text.getBytes(StandardCharsets.UTF_8));
    }

    /** One line each: its status, the key and value stored (or empty), and how the tools report it (or empty). */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "bass_boost 1.5|APPLIED|bass_boost|1.5|",
        "'  bass_boost\t-0.25 # softer'|APPLIED|bass_boost|-0.25|",
        "bass_boost 5.|APPLIED|bass_boost|5|",
        "bass_boost 1e-50|APPLIED|bass_boost|0|",
        "eq+3 4|APPLIED|eq3|4|",
        "eq6 1,5|IGNORED_TEXT|eq6|1|line 1: \",5\" glued to the number: eq6 1,5 (the library reads it as eq6 1)",
        "eq3 0x10|IGNORED_TEXT|eq3|0|line 1: \"x10\" glued to the number: eq3 0x10 (the library reads it as eq3 0)",
        "volume_boost 0.5x|IGNORED_TEXT|volume_boost|0.5|\"x\" glued to the number: volume_boost 0.5x (the library reads it as volume_boost 0.5)",
        "bass_boost 1.5e3x louder|IGNORED_TEXT|bass_boost|1500|\"x\" glued to the number",
        "eq03x 4|IGNORED_TEXT|eq3|4|\"x\" after the band number: eq03x 4 (the library reads it as eq3 4)",
        "eq3.5 1dB|IGNORED_TEXT|eq3|1|\".5\" after the band number and \"dB\" glued to the number",
        "bass_boost 1e|NO_NUMBER|||no number after the key: bass_boost 1e (the library skips it)",
        "bass_boost nan|NO_NUMBER|||no number after the key",
        "bass_boost|NO_NUMBER|||no number after the key",
        "bass_boost 1e39|TOO_LARGE|||the number is too large for a float: bass_boost 1e39 (the library skips it)",
        "bass_boost=1|UNKNOWN_KEY|||unknown key \"bass_boost=1\" (key and value are separated by whitespace, not =)",
        "Bass_boost 1|UNKNOWN_KEY|||line 1: unknown key \"Bass_boost\" (did you mean bass_boost?): Bass_boost 1 (the library skips it)",
        // The nearest key as a hint: case, a letter dropped, added or swapped, a key's beginning.
        "BASS_BOOST 1|UNKNOWN_KEY|||unknown key \"BASS_BOOST\" (did you mean bass_boost?): BASS_BOOST 1",
        "bass_bost 1|UNKNOWN_KEY|||unknown key \"bass_bost\" (did you mean bass_boost?): bass_bost 1",
        "spatial_widht 1|UNKNOWN_KEY|||unknown key \"spatial_widht\" (did you mean spatial_width?)",
        "clarrity 1|UNKNOWN_KEY|||unknown key \"clarrity\" (did you mean clarity?)",
        "volume 1|UNKNOWN_KEY|||unknown key \"volume\" (did you mean volume_boost?)",
        "EQ3 1|UNKNOWN_KEY|||unknown key \"EQ3\" (did you mean eq3?)",
        "Eq11 1|UNKNOWN_KEY|||unknown key \"Eq11\" (the bands are eq1 to eq10)",
        "nonsense 1|UNKNOWN_KEY|||unknown key \"nonsense\": nonsense 1",
        "boost 1|UNKNOWN_KEY|||unknown key \"boost\": boost 1",
        "eq11 1|UNKNOWN_KEY|||unknown key \"eq11\" (the bands are eq1 to eq10)",
        "eq-0 1|UNKNOWN_KEY|||unknown key \"eq-0\"",
        "# bass_boost 1|REMARK|||",
        "'\t \r'|BLANK|||",
    })
    void eachLineAsTheLibraryReadsIt(String line, ConfigFile.Status status, String key, String value, String report) {
        ConfigFile.Reading reading = parse(line + "\n");
        assertEquals(1, reading.lines().size());
        ConfigFile.Line read = reading.lines().get(0);
        assertEquals(status, read.status(), line);
        float[] before = ChainSettings.defaultValues();
        before[0] = before[8] = before[9] = 7;
        float[] after = reading.applyTo(before);
        if (value != null) {
            assertEquals(key, ConfigFile.KEYS.get(read.field()), line);
            assertEquals(Float.floatToRawIntBits(Float.parseFloat(value)), Float.floatToRawIntBits(after[read.field()]));
        } else {
            assertArrayEquals(before, after, line);
        }
        if (report == null) {
            assertTrue(reading.problems().isEmpty(), line);
        } else {
            assertEquals(List.of(read), reading.problems());
            assertTrue(read.toString().contains(report), read.toString());
        }
    }

    @Test
    void linesAreNumberedAsInTheFile() {
        ConfigFile.Reading reading = parse("\uFEFF\n  \t\r\n# a note\nclarity 1\r\nnonsense\neq6 1,5");
        assertEquals(6, reading.lines().size());
        assertEquals(List.of(5, 6), reading.problems().stream().map(ConfigFile.Line::number).collect(Collectors.toList()));
        assertEquals("line 5: unknown key \"nonsense\": nonsense (the library skips it)", reading.problems().get(0).toString());
        assertEquals(List.of(4, 6), reading.stored().stream().map(ConfigFile.Line::number).collect(Collectors.toList()));
    }

    /** What the library refuses, with the reason; a FIFO without a writer does not block the reading. */
    @Test
    @Timeout(value = 20, unit = TimeUnit.SECONDS)
    void refusesFilesTheLibraryRefuses() throws Exception {
        Path big = Files.write(dir.resolve("big.conf"), new byte[ConfigFile.MAX_BYTES + 1]);
        Path fifo = dir.resolve("fifo.conf");
        assertEquals(0, new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor());
        String[][] cases = {
            {big.toString(), "larger than 64 KiB, which the library refuses"},
            {dir.toString(), "it is a folder"},
            {fifo.toString(), "it is not a regular file"},
            {dir.resolve("missing.conf").toString(), "no such file"},
        };
        for (String[] c : cases) {
            IOException e = assertThrows(IOException.class, () -> ConfigFile.read(Path.of(c[0])), c[0]);
            assertEquals(c[1], e.getMessage());
        }
        Path limit = Files.write(dir.resolve("limit.conf"), ("clarity 3" + " ".repeat(ConfigFile.MAX_BYTES - 9)).getBytes(
                StandardCharsets.US_ASCII));
        assertEquals(3, ConfigFile.read(limit).applyTo(ChainSettings.defaultValues())[3]);
    }

    /** A file of tricky lines gives the chain exactly what the library's own load of it gives. */
    @Test
    void libraryLoadsTheValuesTheReadingGives() throws IOException {
        String text = "\u00EF\u00BB\u00BFbass_boost 1.5e0x\ntreble_boost 1e\nspatial_width 0x1p3\nclarity .5\r\n"
                + "volume_boost 0.25\ndynamic_range 3dB\n1.5dB 4\nvolume_boost 0.375e\neq+3 0.75\neq03x 1.25\neq11 9\n"
                + "eq-0 9\neq10 12e+\neq1 0.6\n  eq2\t0.8\neq6 1,5";
        Path file = dir.resolve("tricky.conf");
        Files.write(file, text.getBytes(StandardCharsets.ISO_8859_1));
        ConfigFile.Reading reading = ConfigFile.read(file);

        Settings fromFile = new Settings();
        fromFile.configPath = file.toString();
        Chain.open(new ChainOptions.Run(fromFile, reading));
        float[] byLibrary = ResponseMeasurement.impulseResponse(48000);
        Chain.open("", reading.applyTo(ChainSettings.defaultValues()));
        float[] byTool = ResponseMeasurement.impulseResponse(48000);
        Chain.close();
        assertArrayEquals(byLibrary, byTool);
    }
}
