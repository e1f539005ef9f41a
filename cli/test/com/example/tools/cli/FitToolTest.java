package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.fit.FitQualityTest;
import com.example.tools.fit.PresetFit;
import com.example.tools.fit.TargetCurve;
import com.example.tools.fit.TargetFile;
import com.example.tools.fit.TargetFit;
import com.example.tools.library.Chain;
import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.response.ResponseMeasurement;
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
public class FitToolTest {
    private static final Pattern LINE = Pattern.compile(
            "fit: rms (\\d+\\.\\d\\d) dB, max (\\d+\\.\\d\\d) dB at [0-9.]+ k?Hz"
            + " \\(([0-9.]+ k?Hz) to ([0-9.]+ k?Hz)\\),"
            + " level (-?\\d+\\.\\d) dB");

    @TempDir Path dir;

    public static final class Result {
        public final int status;
        public final String out;
        public final String err;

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

    public static Result fit(String... args) {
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
        String text = ConfigFile.text(values);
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

    /**
     * A peak between the transform's bins: the fit of this made-up parametric
     * target once played at +0.00005 dB near 40 Hz with no headroom. The
     * headroom is checked on a dense grid and refined around each maximum.
     */
    @Test
    void headroomHoldsBetweenTheCheckingPoints() throws Exception {
        Path target = Files.writeString(dir.resolve("low-peak.txt"), "Preamp: -3 dB\n"
                + "Filter 1: ON LSC Fc 107.9 Hz Gain 5.9 dB Q 0.7\n"
                + "Filter 2: ON PK Fc 41.1 Hz Gain 5.4 dB Q 0.89\n"
                + "Filter 3: ON PK Fc 2559 Hz Gain 1.0 dB Q 1\n");
        Path conf = dir.resolve("low-peak.conf");
        Result r = fit("--target", target.toString(), "-o", conf.toString());
        assertEquals(0, r.status, r.err);
        double[] dense = ResponseMeasurement.logFrequencies(20, 200, 4000);
        double peak = Arrays.stream(libraryResponse(conf, "", 48000, dense)).max().getAsDouble();
        assertTrue(peak <= 0, "peak " + peak);
        assertTrue(peak > -0.01, "peak " + peak);
    }

    /** Ranges narrower than a third of an octave, given or left by the files, are refused with a sentence. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "1000-1001|--range 1000-1001 spans less than a third of an octave; the chain's bands are an octave apart, so"
            + " give a range at least that wide, such as 1000-1260 (--help for usage)",
        "1000-1000.1|--range 1000-1000.1 spans less than a third of an octave",
        "20-20.0000001|--range 20-20.0000001 spans less than a third of an octave; the chain's bands are an octave"
            + " apart, so give a range at least that wide, such as 20-25.2 (--help for usage)",
        "100-125|--range 100-125 spans less than a third of an octave",
        "15000-30000|the files and the range have only 15 kHz to 16 kHz in common, less than a third of an octave;"
            + " the chain's bands are an octave apart, so give a range at least that wide, such as 15000-18899",
    })
    void narrowRangesAreRefused(String range, String message) throws Exception {
        Path target = Files.writeString(dir.resolve("dense.txt"),
                FitQualityTest.table("", " ", FitQualityTest::correction, 20, 16000, 4000));
        Result r = fit("--target", target.toString(), "-o", dir.resolve("narrow.conf").toString(), "--range", range);
        assertEquals(2, r.status, r.err);
        assertTrue(r.err.startsWith("corvassa-fit: " + message), r.err);
        assertEquals(1, r.err.lines().count(), r.err);
        assertTrue(Files.notExists(dir.resolve("narrow.conf")));
    }

    /**
     * The fit's frequencies are bounded whatever the range: a third of an
     * octave or the whole band, at the lowest and the highest rate; outside
     * the range at most OUTSIDE_PER_OCTAVE to the octave.
     */
    @ParameterizedTest
    @CsvSource({"1000, 1260, 48000", "20, 20000, 48000", "1, 180000, 384000", "5000, 6300, 384000", "20, 25.2, 8000"})
    void theFitsFrequenciesAreBounded(double low, double high, int rate) throws Exception {
        TargetFit.Request request = new TargetFit.Request();
        request.rate = rate;
        request.low = low;
        request.high = high;
        request.free = PresetFit.alwaysFree();
        request.base = ChainSettings.neutralValues("");
        request.target = TargetFile.parse("Filter 1: ON PK Fc 1000 Hz Gain 3 dB Q 1\n", "t", rate);
        request.targetName = "t";
        TargetFit fit = TargetFit.prepare(request);
        fit.run();
        double octavesOutside = Math.log(fit.low() / Math.min(20, fit.low())) / Math.log(2)
                + Math.log(Math.max(fit.high(), TargetFit.TOP_OF_RATE * rate) / fit.high()) / Math.log(2);
        int bound = TargetFit.POINTS + (int) Math.ceil(TargetFit.OUTSIDE_PER_OCTAVE * octavesOutside);
        assertTrue(fit.modelPoints <= bound, fit.modelPoints + " points, bound " + bound);
        assertTrue(fit.modelPoints < 2000, fit.modelPoints + " points");
    }

    /**
     * An optimiser that reaches its count before it settles (here: steps in
     * a GraphicEQ, with every shaping value free) ends with the best values
     * it reached, writes them, and says it stopped early.
     */
    @Test
    void aFitThatStopsEarlyKeepsItsBestResult() throws Exception {
        Path target = Files.writeString(dir.resolve("steps.txt"),
                FitQualityTest.graphicEq(f -> f > 3000 && f < 6000 ? 12 : f > 9000 ? -12 : 0));
        Path conf = dir.resolve("steps.conf");
        Result r = fit("--target", target.toString(), "-o", conf.toString(), "--free",
                "bass_boost,treble_boost,clarity");
        assertEquals(0, r.status, r.err);
        assertTrue(r.err.contains("corvassa-fit: warning: the fit stopped at its count of iterations before it settled;"
                + " the values are the best it reached"), r.err);
        double printed = Double.parseDouble(r.line().group(1));
        assertTrue(printed < 3, r.out);
        assertEquals(16, ConfigFile.read(conf).stored().size());
    }

    /**
     * Numbers too large for any response file: one line naming the file and
     * the line, exit status 2, nothing written.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "GraphicEQ: 20 0; 100 1e6; 1000 0; 10000 0|line 1: entry 2: a gain of 1000000 dB is beyond +-200 dB",
        "Preamp: 1e308 dB\\nFilter 1: ON PK Fc 1000 Hz Gain 3 dB Q 1|line 1: a preamp of 1.0E308 dB is beyond",
        "Preamp: -3 dB\\nFilter 1: ON PK Fc 1000 Hz Gain 3000 dB Q 1|line 2: a gain of 3000 dB is beyond +-200 dB",
        "Filter 1: ON LP Fc 1e-6 Hz|line 1: the filter's response reaches no finite level at 1 Hz",
        "20 0\\n100 1e300\\n1000 0|line 2: a level of 1.0E300 dB is beyond +-200 dB",
    })
    void hugeNumbersAreRefusedWithTheirLine(String text, String message) throws Exception {
        Path target = Files.writeString(dir.resolve("huge.txt"), text.replace("\\n", "\n"));
        Result r = fit("--target", target.toString(), "-o", dir.resolve("huge.conf").toString());
        assertEquals(2, r.status, r.err);
        assertTrue(r.err.startsWith("corvassa-fit: " + target + " " + message), r.err);
        assertEquals(1, r.err.lines().count(), r.err);
        assertTrue(Files.notExists(dir.resolve("huge.conf")));
    }

    /**
     * A results file (its headphone raw, its target and its own correction
     * as equalization, made up here): as a target its correction is fitted,
     * not the headphone; as a measurement without --target it is corrected
     * towards its own target column; the line names the columns.
     */
    @Test
    void aResultsFileIsReadByItsColumnNames() throws Exception {
        StringBuilder text = new StringBuilder("frequency,raw,error,smoothed,error_smoothed,equalization,"
                + "parametric_eq,fixed_band_eq,equalized_raw,equalized_smoothed,target\n");
        double[] grid = ResponseMeasurement.logFrequencies(20, 20000, 300);
        for (double f : grid) {
            double raw = FitQualityTest.phoneSpeaker(Math.max(f, 700)) - 80;
            double target = FitQualityTest.gentleTarget(f);
            double eq = target - raw;
            text.append(String.format(Locale.ROOT, "%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,,,%.2f,%.2f,%.2f\n", f, raw,
                    raw - target, raw, raw - target, eq, target, target, target));
        }
        Path results = Files.writeString(dir.resolve("results.csv"), text);
        Path conf = dir.resolve("results.conf");
        Result asTarget = fit("--target", results.toString(), "-o", conf.toString(), "--range", "100-16k");
        assertEquals(0, asTarget.status, asTarget.err);
        assertTrue(asTarget.out.startsWith("fit: "), asTarget.out);
        assertTrue(asTarget.out.lines().findFirst().get().endsWith("; target column equalization"), asTarget.out);
        double[] inRange = ResponseMeasurement.logFrequencies(100, 16000, 200);
        TargetCurve equalization = TargetFile.parse(text.toString(), "r", 48000, "equalization",
                TargetFile.Role.TARGET);
        double[] chain = libraryResponse(conf, "", 48000, inRange);
        assertTrue(rmsAfterLevel(chain, equalization.at(inRange)) < 1.5, "rms " + rmsAfterLevel(chain,
                equalization.at(inRange)));

        Result own = fit("--measured", results.toString(), "-y", "-o", conf.toString(), "--range", "100-16k");
        assertEquals(0, own.status, own.err);
        assertTrue(own.out.lines().findFirst().get().endsWith("; target column target, measured column raw"), own.out);
        assertEquals(asTarget.line().group(1), own.line().group(1));
    }

    /** Outputs told apart by the file they reach: through a link, a linked folder or a hard link. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "--csv|out/link.csv|two outputs name {dir}/out/link.csv (as {dir}/out/fit.conf)",
        "--plot|linked/fit.conf|two outputs name {dir}/linked/fit.conf (as {dir}/out/fit.conf)",
        "--csv|out/hard.csv|two outputs name {dir}/out/hard.csv (as {dir}/out/fit.conf)",
        "--csv|out/../out/fit.conf|two outputs name {dir}/out/../out/fit.conf (as {dir}/out/fit.conf)",
    })
    void outputsReachingTheSameFileAreRefused(String option, String other, String message) throws Exception {
        Path out = Files.createDirectories(dir.resolve("out"));
        Path conf = Files.writeString(out.resolve("fit.conf"), "kept\n");
        Files.createSymbolicLink(out.resolve("link.csv"), conf);
        Files.createLink(out.resolve("hard.csv"), conf);
        Files.createSymbolicLink(dir.resolve("linked"), out);
        Path target = Files.writeString(dir.resolve("t.txt"),
                FitQualityTest.table("", " ", FitQualityTest::correction, 20, 20000, 60));
        Result r = fit("--target", target.toString(), "-o", conf.toString(), option, dir.resolve(other).toString());
        assertEquals(2, r.status, r.err);
        assertEquals("corvassa-fit: " + message.replace("{dir}", dir.toString()) + " (--help for usage)\n", r.err);
        assertEquals("kept\n", Files.readString(conf));
        // A new output through a linked folder is the same file too.
        Path fresh = out.resolve("new.conf");
        Result linked = fit("--target", target.toString(), "-o", fresh.toString(), "--csv",
                dir.resolve("linked/new.conf").toString());
        assertEquals(2, linked.status, linked.err);
        assertTrue(linked.err.contains("two outputs name"), linked.err);
        assertTrue(Files.notExists(fresh));
    }
}
