package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.audio.WavFiles;
import com.example.tools.audio.WavSource;
import com.example.tools.fit.TargetCurve;
import com.example.tools.fit.TargetFile;
import com.example.tools.measure.SimulatedSpeaker;
import com.example.tools.measure.SweepFile;
import com.example.tools.measure.SweepSignal;
import com.example.tools.response.ResponseMeasurement;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * corvassa-measure end to end on simulated speakers: files written by the
 * sweep command, recordings made through {@link SimulatedSpeaker}, the
 * analysis read back as the fit reads it.
 */
public class MeasureToolTest {
    @TempDir Path dir;

    static FitToolTest.Result measure(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = MeasureTool.run(args, new PrintStream(out, true), new PrintStream(err, true));
        return new FitToolTest.Result(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    /** Writes a sweep file with the options given and returns the signal it holds. */
    public static SweepSignal sweep(Path file, String... options) throws Exception {
        List<String> args = new ArrayList<>(List.of("sweep", "-q"));
        args.addAll(Arrays.asList(options));
        args.add(file.toString());
        FitToolTest.Result r = measure(args.toArray(new String[0]));
        assertEquals(0, r.status, r.err);
        return SweepFile.describedBy(file);
    }

    /** Analyses a recording; returns the response file read as the fit reads it, and the run. */
    public static FitToolTest.Result analyse(Path sweep, Path recording, Path response, String... options) {
        List<String> args = new ArrayList<>(List.of("analyse", "--sweep", sweep.toString(), recording.toString(),
                "-o", response.toString()));
        args.addAll(Arrays.asList(options));
        return measure(args.toArray(new String[0]));
    }

    public static TargetCurve read(Path response) throws Exception {
        return TargetFile.read(response, response.toString(), 48000);
    }

    /** The largest deviation of measured from expected over [low, high], once their mean difference is taken out. */
    static double worstError(TargetCurve measured, java.util.function.DoubleUnaryOperator expected, double low,
            double high) {
        double[] f = ResponseMeasurement.logFrequencies(low, high, 300);
        double[] d = new double[f.length];
        double mean = 0;
        for (int i = 0; i < f.length; i++) {
            d[i] = measured.at(f[i]) - expected.applyAsDouble(f[i]);
            mean += d[i] / f.length;
        }
        double worst = 0;
        for (double v : d) worst = Math.max(worst, Math.abs(v - mean));
        return worst;
    }

    @Test
    void theSweepFileItselfReadsZeroDbWithNoDelay() throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        sweep(sweep);
        Path response = dir.resolve("loop.txt");
        FitToolTest.Result r = analyse(sweep, sweep, response);
        assertEquals(0, r.status, r.err);
        assertTrue(r.out.contains("delay 0.00 ms"), r.out);
        assertTrue(r.out.contains("negligible, not corrected"), r.out);
        TargetCurve curve = read(response);
        for (double f : ResponseMeasurement.logFrequencies(20, 19000, 200)) {
            assertEquals(0, curve.at(f), 0.01, "at " + f + " Hz");
        }
    }

    private static final Pattern DELAY = Pattern.compile("delay (-?[0-9.]+) ms");
    private static final Pattern CLOCK = Pattern.compile("runs ([0-9.]+) ppm (fast|slow)");

    /**
     * The known filters recovered within 0.3 dB from 50 Hz to 16 kHz (level
     * free), through an unknown gain, a delay, noise at -60 dBFS and a
     * recorder whose clock runs off the player's; the delay and the clock
     * found. Without noise within 0.05 dB: nothing of the sweep's own band
     * edge is left in the response (it rings after the peak, inside the gate).
     */
    @ParameterizedTest
    @CsvSource({"0, -60, 0.3", "40, -60, 0.3", "-250, -60, 0.3", "0, -400, 0.05"})
    void recoversAKnownSpeakerWithinAThirdOfADecibel(double clockPpm, double noiseDbfs, double allowedDb)
            throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        SweepSignal signal = sweep(sweep);
        SimulatedSpeaker speaker = SimulatedSpeaker.phone(48000);
        speaker.clockPpm = clockPpm;
        speaker.noiseDbfs = noiseDbfs;
        Path recording = dir.resolve("recording.wav");
        WavFiles.write(recording, 0, 1, 48000, speaker.record(signal));
        Path response = dir.resolve("speaker.txt");
        FitToolTest.Result r = analyse(sweep, recording, response, "--gate", "300", "--smooth", "none");
        assertEquals(0, r.status, r.err);
        double error = worstError(read(response), speaker::filtersDb, 50, 16000);
        assertTrue(error <= allowedDb, "worst error " + error + " dB\n" + r.out);
        Matcher delay = DELAY.matcher(r.out);
        assertTrue(delay.find(), r.out);
        assertEquals(23.4, Double.parseDouble(delay.group(1)), 0.2, r.out);
        Matcher clock = CLOCK.matcher(r.out);
        assertTrue(clock.find(), r.out);
        double ppm = Double.parseDouble(clock.group(1)) * (clock.group(2).equals("fast") ? 1 : -1);
        assertEquals(clockPpm, ppm, 1, r.out);
        assertEquals(clockPpm != 0, r.out.contains("; corrected"), r.out);
    }

    /**
     * A reflection 5 ms after the direct sound: the default gate (and one of
     * 5 ms) leaves it out above 2000/gate Hz, where the direct sound's response
     * is recovered; a long gate keeps its comb in.
     */
    @ParameterizedTest
    @CsvSource({"5, 5, 400, 0.5", "5, 5, 600, 0.2", "10, 10, 200, 0.5", "12, 10, 300, 0.2"})
    void theGateLeavesOutAReflection(double reflectionMs, double gateMs, double reliableHz, double allowedDb)
            throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        SweepSignal signal = sweep(sweep);
        SimulatedSpeaker speaker = SimulatedSpeaker.phone(48000);
        speaker.reflectionMs = reflectionMs;
        speaker.reflectionDb = -6;
        Path recording = dir.resolve("recording.wav");
        WavFiles.write(recording, 0, 1, 48000, speaker.record(signal));
        Path gated = dir.resolve("gated.txt");
        FitToolTest.Result r = analyse(sweep, recording, gated, "--gate", String.valueOf(gateMs));
        assertEquals(0, r.status, r.err);
        double error = worstError(read(gated), speaker::filtersDb, reliableHz, 16000);
        assertTrue(error <= allowedDb, "worst error " + error + " dB");
        Path long_ = dir.resolve("long.txt");
        assertEquals(0, analyse(sweep, recording, long_, "--gate", "100").status);
        assertTrue(worstError(read(long_), speaker::filtersDb, reliableHz, 16000) > 2);
    }

    /** y = x + a x^2 + b x^3: the 2nd harmonic a A / 2, the 3rd b A^2 / 4, relative to A + 3 b A^3 / 4. */
    @Test
    void measuresTheHarmonicsOfAPolynomialWithinOneDecibel() throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        SweepSignal signal = sweep(sweep);
        SimulatedSpeaker speaker = new SimulatedSpeaker(48000);
        speaker.square = 0.1;
        speaker.cube = 0.4;
        speaker.noiseDbfs = -60;
        Path recording = dir.resolve("recording.wav");
        WavFiles.write(recording, 0, 1, 48000, speaker.record(signal));
        Path response = dir.resolve("speaker.txt");
        Path csv = dir.resolve("speaker.csv");
        FitToolTest.Result r = analyse(sweep, recording, response, "--distortion", "--csv", csv.toString());
        assertEquals(0, r.status, r.err);
        double a = signal.amplitude();
        double fundamental = a + 0.75 * speaker.cube * a * a * a;
        double second = 20 * Math.log10(speaker.square * a * a / 2 / fundamental);
        double third = 20 * Math.log10(speaker.cube * a * a * a / 4 / fundamental);
        List<String> rows = Files.readAllLines(csv);
        assertEquals("frequency_hz,response_db,phase_deg,h2_db,h3_db,thd_db,thd_percent", rows.get(0));
        int checked = 0;
        for (String row : rows.subList(1, rows.size())) {
            String[] cells = row.split(",", -1);
            double f = Double.parseDouble(cells[0]);
            if (f < 100 || f > 6000) continue;
            assertEquals(second, Double.parseDouble(cells[3]), 1, row);
            assertEquals(third, Double.parseDouble(cells[4]), 1, row);
            checked++;
        }
        assertTrue(checked > 200);
    }

    @Test
    void theFitReadsTheResponseAsItIs() throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        SweepSignal signal = sweep(sweep);
        Path recording = dir.resolve("recording.wav");
        WavFiles.write(recording, 16, 1, 48000, SimulatedSpeaker.phone(48000).record(signal.signal()));
        Path response = dir.resolve("speaker.txt");
        assertEquals(0, analyse(sweep, recording, response, "--plot", dir.resolve("s.png").toString()).status);
        Path target = Path.of(System.getProperty("corvassa.examples", "examples"), "phone-target.csv");
        Path conf = dir.resolve("speaker.conf");
        FitToolTest.Result fit = FitToolTest.fit("--measured", response.toString(), "--target", target.toString(),
                "--range", "300-16k", "-o", conf.toString());
        assertEquals(0, fit.status, fit.err);
        assertEquals("", fit.err);
        assertTrue(Files.exists(conf));
    }

    /** Recordings the analysis cannot use: one line, exit status 2, nothing written. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "rate      | recorded at 44100 Hz, the sweep is at 48000 Hz",
        "silence   | the sweep is not in the recording",
        "noise     | the sweep is not in the recording",
        "cut       | the sweep is not in the recording",
        "clock     | the recorder's clock runs 1.00 % faster than the player's",
        "other     | not a sweep written by corvassa-measure sweep"})
    void refusesARecordingItCannotUse(String kind, String message) throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        SweepSignal signal = sweep(sweep);
        SimulatedSpeaker speaker = SimulatedSpeaker.phone(48000);
        float[] recorded = speaker.record(signal.signal());
        Path recording = dir.resolve("recording.wav");
        int rate = 48000;
        switch (kind) {
            case "rate": rate = 44100; break;
            case "silence": recorded = new float[recorded.length]; break;
            case "noise": speaker.noiseDbfs = -20; speaker.gainDb = -200; recorded = speaker.record(signal.signal()); break;
            case "cut": recorded = Arrays.copyOf(recorded, recorded.length / 2); break;
            case "clock": speaker.clockPpm = 10000; recorded = speaker.record(signal); break;
            case "other": WavFiles.write(sweep, 16, 1, 48000, recorded); break;
            default: throw new AssertionError(kind);
        }
        WavFiles.write(recording, 16, 1, rate, recorded);
        Path response = dir.resolve("speaker.txt");
        FitToolTest.Result r = analyse(sweep, recording, response, "--csv", dir.resolve("s.csv").toString());
        assertEquals(2, r.status, r.err);
        assertEquals("", r.out);
        assertEquals(1, r.err.lines().count(), r.err);
        assertTrue(r.err.startsWith("corvassa-measure: ") && r.err.contains(message), r.err);
        assertFalse(Files.exists(response));
        assertFalse(Files.exists(dir.resolve("s.csv")));
        try (var files = Files.list(dir)) {
            assertEquals(2, files.count(), "only the sweep and the recording");
        }
    }

    @Test
    void warnsOfAClippedRecording() throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        SweepSignal signal = sweep(sweep);
        SimulatedSpeaker speaker = SimulatedSpeaker.phone(48000);
        speaker.gainDb = 20;
        float[] recorded = speaker.record(signal.signal());
        for (int i = 0; i < recorded.length; i++) recorded[i] = Math.max(-1, Math.min(1, recorded[i]));
        Path recording = dir.resolve("recording.wav");
        WavFiles.write(recording, 16, 1, 48000, recorded);
        FitToolTest.Result r = analyse(sweep, recording, dir.resolve("speaker.txt"));
        assertEquals(0, r.status, r.err);
        assertTrue(r.err.contains("warning: ") && r.err.contains("probably clipped"), r.err);
    }

    /** The sweep's options: defaults, the channel that plays, and values refused. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "--rate 32000                  | 0 | 1 | 20 | 15200",
        "--channels 2 --play right     | 0 | 2 | 20 | 20000",
        "--from 100 --to 10000         | 0 | 1 | 100 | 10000",
        "--rate 32000 --to 16000       | 2 | 0 | 0 | 0",
        "--channels 1 --play left      | 2 | 0 | 0 | 0",
        "--play middle                 | 2 | 0 | 0 | 0",
        "--seconds 0.5                 | 2 | 0 | 0 | 0"})
    void sweepOptions(String options, int status, int channels, double from, double to) throws Exception {
        Path file = dir.resolve("sweep.wav");
        List<String> args = new ArrayList<>(List.of("sweep"));
        args.addAll(Arrays.asList(options.trim().split(" +")));
        args.add(file.toString());
        FitToolTest.Result r = measure(args.toArray(new String[0]));
        assertEquals(status, r.status, r.err);
        if (status != 0) {
            assertEquals(1, r.err.lines().count(), r.err);
            assertFalse(Files.exists(file));
            return;
        }
        SweepSignal s = SweepFile.describedBy(file);
        assertEquals(channels, s.channels);
        assertEquals(from, s.from);
        assertEquals(to, s.to);
        try (WavSource source = WavSource.open(file)) {
            assertEquals(channels, source.channels());
            float[] frames = new float[(int) source.frames() * channels];
            assertEquals(source.frames(), source.read(frames));
            double[] peak = new double[channels];
            for (int i = 0; i < frames.length; i++) peak[i % channels] = Math.max(peak[i % channels], Math.abs(frames[i]));
            assertEquals(Math.pow(10, -12 / 20.0), peak[channels - 1], 1e-4);
            if (channels == 2) assertEquals(0, peak[0]);
        }
    }

    /** The launcher in build/bin, run as a person runs it: a sweep, its analysis, and no subcommand at all. */
    @Test
    void theLauncherRunsBothSubcommands() throws Exception {
        Path sweep = dir.resolve("short.wav");
        Path response = dir.resolve("short.txt");
        String[][] runs = {
            {"sweep", "--seconds", "2", sweep.toString()},
            {"analyse", "--sweep", sweep.toString(), sweep.toString(), "-o", response.toString()},
            {},
            {"analyse", "--version"}};
        int[] statuses = {0, 0, 2, 0};
        String[] printed = {"wrote " + sweep, "wrote " + response, "", "corvassa-measure "};
        for (int i = 0; i < runs.length; i++) {
            List<String> command = new ArrayList<>(List.of(
                    Path.of(System.getProperty("corvassa.bin"), MeasureTool.NAME).toString()));
            command.addAll(List.of(runs[i]));
            Process p = new ProcessBuilder(command).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            String err = new String(p.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(statuses[i], p.waitFor(), err);
            assertTrue(out.contains(printed[i]), out);
            if (statuses[i] != 0) {
                assertEquals("corvassa-measure: give a subcommand, sweep or analyse (--help for usage)\n", err);
            } else {
                assertEquals("", err);
            }
        }
        assertTrue(read(response).at(1000) == 0);
    }
}
