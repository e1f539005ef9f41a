package com.example.tools;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** corvassa-fit end to end: what it writes, measured again through the library's own reading of the file. */
class FitToolTest {
    private static final Pattern LINE = Pattern.compile(
            "fit: rms (\\d+\\.\\d\\d) dB, max (\\d+\\.\\d\\d) dB at [0-9.]+ k?Hz"
            + " \\(([0-9.]+ k?Hz) to ([0-9.]+ k?Hz)\\),"
            + " level (-?\\d+\\.\\d) dB");

    @TempDir Path dir;

    static final class Result {
        final int status;
        final String out;
        final String err;

        Result(int status, String out, String err) {
            this.status = status;
            this.out = out;
            this.err = err;
        }

        Matcher line() {
            Matcher m = LINE.matcher(out);
            assertTrue(m.find(), out + err);
            return m;
        }
    }

    static Result fit(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = FitTool.run(args, new PrintStream(out, true), new PrintStream(err, true));
        return new Result(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    /** The response of a fresh processor loaded with the file by the library, in dB at the frequencies. */
    static double[] libraryResponse(Path conf, String device, int rate, double[] frequencies) {
        Chain.openFromFile(conf.toString(), device);
        return ResponseMeasurement.magnitudeDb(ResponseMeasurement.impulseResponse(rate), frequencies, rate);
    }

    /** rms of a - b once their mean difference is taken out. */
    static double rmsAfterLevel(double[] a, double[] b) {
        double mean = 0;
        for (int i = 0; i < a.length; i++) mean += (a[i] - b[i]) / a.length;
        double sum = 0;
        for (int i = 0; i < a.length; i++) sum += Math.pow(a[i] - b[i] - mean, 2);
        return Math.sqrt(sum / a.length);
    }

    /**
     * A target the chain reaches exactly (the measured response of a known
     * preset, written as two columns) is found again, whichever values are
     * free, on a phone and a tablet, at two rates.
     */
    @ParameterizedTest
    @CsvSource({
        "'', 48000, '', '0,0,0.25,0,0.5,10', '0.7,0.6,0.45,0.4,0.5,0.55,0.6,0.4,0.35,0.5'",
        "'', 44100, 'bass_boost,treble_boost', '0.6,0.3,0.25,0,0.3,10', '0.45,0.5,0.6,0.5,0.4,0.5,0.55,0.5,0.45,0.6'",
        "MiPad 6, 48000, 'bass_boost,clarity', '0.4,0,0.25,0.5,0.4,15', '0.3,0.6,0.5,0.45,0.5,0.62,0.5,0.4,0.5,0.42'",
    })
    void reachableTargetsAreRecovered(String device, int rate, String free, String params, String eq)
            throws Exception {
        float[] values = Settings.numbers("values", params + "," + eq, 16, 16);
        double[] grid = ResponseMeasurement.logFrequencies(20, 20000, 300);
        double[] target = ResponseMeasurement.magnitudeDb(ResponseMeasurement.measure(device, values, rate), grid,
                rate);
        StringBuilder text = new StringBuilder("frequency,raw\n");
        for (int i = 0; i < grid.length; i++) {
            text.append(String.format(Locale.ROOT, "%.3f,%.5f\n", grid[i], target[i]));
        }
        Path file = Files.writeString(dir.resolve("reachable.csv"), text);
        Path conf = dir.resolve("fitted.conf");
        List<String> args = new ArrayList<>(List.of("--target", file.toString(), "-o", conf.toString(),
                "--rate", String.valueOf(rate), "--device", device));
        if (!free.isEmpty()) args.addAll(List.of("--free", free));
        Result r = fit(args.toArray(new String[0]));
        assertEquals(0, r.status, r.err);
        double printed = Double.parseDouble(r.line().group(1));
        double measured = rmsAfterLevel(libraryResponse(conf, device, rate, grid), target);
        assertTrue(measured <= 0.3, "rms " + measured);
        assertEquals(measured, printed, 0.011, r.out);
    }

    /** The whole response stays at or below -D dB at every frequency of the range, and reaches it. */
    @ParameterizedTest
    @CsvSource({"0, 20-20000", "3, 20-20000", "6.5, 100-10000"})
    void headroomIsHeldByTheVolume(double headroom, String range) throws Exception {
        Path target = Files.writeString(dir.resolve("bump.txt"),
                FitQualityTest.table("", " ", f -> 8 * Math.exp(-Math.pow(Math.log(f / 150), 2)), 10, 22000, 200));
        Path conf = dir.resolve("h.conf");
        Result r = fit("--target", target.toString(), "-o", conf.toString(), "--headroom", String.valueOf(headroom),
                "--range", range);
        assertEquals(0, r.status, r.err);
        String[] ends = range.split("-");
        double low = Double.parseDouble(ends[0]);
        double high = Double.parseDouble(ends[1]);
        double[] dense = ResponseMeasurement.logFrequencies(low, high, 4000);
        double peak = Arrays.stream(libraryResponse(conf, "", 48000, dense)).max().getAsDouble();
        assertTrue(peak <= -headroom, "peak " + peak);
        assertTrue(peak > -headroom - 0.01, "peak " + peak + " well below the headroom");
        // The target peaks at +8 dB, so the level is about -8 - D.
        assertEquals(-8 - headroom, Double.parseDouble(r.line().group(5)), 0.3, r.out);
    }

    /**
     * Values written as the shortest decimal that reads back as the float,
     * without an exponent, are read back by the library bit for bit; the file
     * has the sixteen keys and no line the library skips.
     */
    @Test
    void writtenValuesReadBackBitForBit() throws Exception {
        float[] values = {0.1f, Math.nextUp(0.3f), 0.25f, 1e-7f, 0.00123456f, 1.5e-5f, 0.33333334f, 1.9999999f,
            0.125f, 1e-3f, Math.nextDown(0.5f), 0.7f, 123456.79f, 3e-10f, 0.6666667f, 2};
        String text = FitReport.config(values);
        assertEquals(16, text.lines().count());
        assertTrue(text.lines().allMatch(l -> l.matches("[a-z_0-9]+ [0-9]+\\.[0-9]+")), text);
        Path file = Files.writeString(dir.resolve("values.conf"), text);
        ConfigFile.Reading reading = ConfigFile.read(file);
        assertEquals(List.of(), reading.problems());
        assertEquals(16, reading.stored().size());
        float[] read = reading.applyTo(new float[16]);
        for (int k = 0; k < 16; k++) {
            assertEquals(Float.floatToRawIntBits(values[k]), Float.floatToRawIntBits(read[k]),
                    text.lines().skip(k).findFirst().get());
        }
    }

    /**
     * With a measurement: the CSV has measured, target, corrected, the fitted
     * chain and the error, and corrected is measured plus the chain.
     */
    @Test
    void aMeasurementIsCorrectedTowardsTheTarget() throws Exception {
        Path measured = Files.writeString(dir.resolve("speaker.txt"), FitQualityTest.rew(FitQualityTest::phoneSpeaker,
                400));
        Path target = Files.writeString(dir.resolve("target.txt"),
                FitQualityTest.table("", "\t", FitQualityTest::gentleTarget, 20, 20000, 100));
        Path csv = dir.resolve("curves.csv");
        Path conf = dir.resolve("speaker.conf");
        Result r = fit("--measured", measured.toString(), "--target", target.toString(), "-o", conf.toString(),
                "--csv", csv.toString(), "--range", "300-16k", "--free", "treble_boost", "--headroom", "1");
        assertEquals(0, r.status, r.err);
        Matcher line = r.line();
        assertEquals("300 Hz", line.group(3));
        assertEquals("16 kHz", line.group(4));
        List<String> rows = Files.readAllLines(csv);
        assertEquals("frequency_hz,measured_db,target_db,corrected_db,fitted_chain_db,error_db", rows.get(0));
        assertEquals(TargetFit.POINTS + 1, rows.size());
        double[] grid = new double[rows.size() - 1];
        double[] chain = new double[grid.length];
        double[] wanted = new double[grid.length];
        for (int i = 0; i < grid.length; i++) {
            double[] v = Arrays.stream(rows.get(i + 1).split(",")).mapToDouble(Double::parseDouble).toArray();
            assertEquals(v[1] + v[4], v[3], 1e-3, rows.get(i + 1));
            grid[i] = v[0];
            chain[i] = v[4];
            wanted[i] = v[2] - v[1];
        }
        // The chain in the file is the one the library loads, and follows target minus measured.
        double[] loaded = libraryResponse(conf, "", 48000, grid);
        // The CSV rounds the frequencies to a hundredth of a Hz.
        for (int i = 0; i < grid.length; i++) assertEquals(chain[i], loaded[i], 1e-3, grid[i] + " Hz");
        assertEquals(Double.parseDouble(line.group(1)), rmsAfterLevel(loaded, wanted), 0.006);
        assertTrue(Arrays.stream(loaded).max().getAsDouble() <= -1);
    }
}
