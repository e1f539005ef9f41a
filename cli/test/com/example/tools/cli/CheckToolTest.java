package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.audio.LevelMeter;
import com.example.tools.audio.Loudness;
import com.example.tools.audio.TruePeak;
import com.example.tools.audio.WavFiles;
import com.example.tools.audio.WavSource;
import com.example.tools.check.CheckReports;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** corvassa-check over a folder made here, against corvassa-render, the loudness meter and ffmpeg. */
class CheckToolTest {
    @TempDir Path dir;
    private Path music;
    private Path wideConf;
    private final String warm = Path.of(System.getProperty("corvassa.examples"), "warm.conf").toString();

    /** What one run printed and returned. */
    private static final class Run {
        int status;
        String out;
        String err;
    }

    private static Run check(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        Run run = new Run();
        run.status = CheckTool.run(args, new PrintStream(out, true), new PrintStream(err, true), false);
        run.out = out.toString(StandardCharsets.UTF_8);
        run.err = err.toString(StandardCharsets.UTF_8);
        return run;
    }

    /** Tones and a little noise, each channel its own, with intersample peaks; nan puts a NaN and an infinity in. */
    private static float[] tones(int frames, int channels, int rate, double level, boolean nan) {
        Random random = new Random(frames + 7L * channels);
        float[] s = new float[frames * channels];
        for (int f = 0; f < frames; f++) {
            for (int c = 0; c < channels; c++) {
                double t = f / (double) rate;
                double v = 0.6 * Math.sin(2 * Math.PI * (rate / 4.0 + 31) * t + c)
                        + 0.3 * Math.sin(2 * Math.PI * 180 * t * (c + 1)) + 0.1 * Math.sin(2 * Math.PI * 5003 * t + c)
                        + 0.01 * (random.nextDouble() * 2 - 1);
                s[f * channels + c] = (float) (level * v);
            }
        }
        if (nan) {
            s[100 * channels] = Float.NaN;
            s[5000 * channels + channels - 1] = Float.POSITIVE_INFINITY;
        }
        return s;
    }

    @BeforeEach
    void catalogue() throws Exception {
        music = dir.resolve("music");
        Path sub = Files.createDirectories(music.resolve("sub"));
        WavFiles.write(music.resolve("a-mono.wav"), 0, 1, 48000, tones(96000, 1, 48000, 0.9, true));
        WavFiles.write(music.resolve("quiet.WAV"), 16, 2, 48000, tones(48000, 2, 48000, 0.01, false));
        WavFiles.write(sub.resolve("b-stereo.wav"), 16, 2, 44100, tones(88200, 2, 44100, 0.8, false));
        WavFiles.write(sub.resolve("c-three.wav"), 24, 3, 32000, tones(64000, 3, 32000, 0.7, false));
        Files.writeString(music.resolve("notes.txt"), "not audio");
        // A loop of links: not followed, so nothing is found twice.
        Files.createSymbolicLink(sub.resolve("back"), music);
        wideConf = dir.resolve("wide.conf");
        Files.writeString(wideConf, "bass_boost 0\ntreble_boost 0\nspatial_width 1\nclarity 0\n"
                + "volume_boost 0.6666667\ndynamic_range 10\n");
    }

    private Path broken() throws Exception {
        Path bad = music.resolve("sub").resolve("broken.wav");
        Files.writeString(bad, "RIFF but not a WAV file");
        return bad;
    }

    private static List<String[]> rows(Path csv) throws Exception {
        List<String> lines = Files.readAllLines(csv);
        assertEquals(CheckReports.CSV_HEADER, lines.get(0).substring(0, CheckReports.CSV_HEADER.length()));
        List<String[]> rows = new ArrayList<>();
        for (String line : lines.subList(1, lines.size())) rows.add(line.split(",", -1));
        return rows;
    }

    /** corvassa-render's output of a file and its summary. */
    private Run render(Path input, String config, Path output, String... options) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        List<String> args = new ArrayList<>(List.of(options));
        if (config != null) args.addAll(List.of("--config", config));
        args.addAll(List.of(input.toString(), output.toString()));
        Run run = new Run();
        run.status = RenderTool.run(args.toArray(new String[0]), new PrintStream(out, true),
                new PrintStream(err, true), false);
        run.out = out.toString(StandardCharsets.UTF_8);
        run.err = err.toString(StandardCharsets.UTF_8);
        return run;
    }

    /**
     * ffmpeg's true peak of a file in dBTP: its ebur128 filter's largest
     * value, printed linear with three decimals, or for quiet files, where
     * those are too few, the summary's figure in dB with one.
     */
    private static double ffmpegTruePeak(Path file, Path meta) throws Exception {
        Process p = new ProcessBuilder("ffmpeg", "-hide_banner", "-nostats", "-i", file.toString(), "-af",
                "ebur128=peak=true:metadata=1,ametadata=mode=print:file=" + meta, "-f", "null", "-")
                .redirectErrorStream(true).start();
        String log = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        assertEquals(0, p.exitValue(), log);
        double peak = 0;
        Matcher m = Pattern.compile("lavfi\\.r128\\.true_peak=([0-9.]+)").matcher(Files.readString(meta));
        while (m.find()) peak = Math.max(peak, Double.parseDouble(m.group(1)));
        if (peak >= 0.1) return 20 * Math.log10(peak);
        Matcher summary = Pattern.compile("True peak:\\s+Peak:\\s+(-?[0-9.]+) dBFS").matcher(log);
        assertTrue(summary.find(), log);
        return Double.parseDouble(summary.group(1));
    }

    @Test
    void csvHoldsEachFilesFiguresAsTheRenderTheLoudnessMeterAndFfmpegGiveThem() throws Exception {
        broken();
        Path csv = dir.resolve("out.csv");
        Run run = check("--config", warm, "--config", wideConf.toString(), "-j", "3", "--csv", csv.toString(),
                music.toString());
        assertEquals(1, run.status, run.err);
        assertTrue(run.err.contains("cannot read " + music.resolve("sub/broken.wav") + ": "), run.err);
        List<String[]> rows = rows(csv);
        String[] files = {"a-mono.wav", "quiet.WAV", "sub/b-stereo.wav", "sub/broken.wav", "sub/c-three.wav"};
        assertEquals(2 * files.length, rows.size());
        long clippingRows = 0;
        for (int r = 0; r < rows.size(); r++) {
            String[] row = rows.get(r);
            Path file = music.resolve(files[r / 2]);
            String config = r % 2 == 0 ? warm : wideConf.toString();
            assertEquals(file.toString(), row[0]);
            assertEquals(config, row[1]);
            if (files[r / 2].equals("sub/broken.wav")) {
                assertEquals("", row[2]);
                assertFalse(row[row.length - 1].isEmpty());
                continue;
            }
            Path rendered = dir.resolve("rendered-" + r + ".wav");
            Run render = render(file, config, rendered);
            assertEquals(0, render.status, render.err);
            Matcher inside = Pattern.compile("inside:  (\\d+) ").matcher(render.out);
            assertTrue(inside.find(), render.out);
            assertEquals(inside.group(1), row[8], "clipped inside the chain, " + file);
            if (Long.parseLong(row[8]) > 0) clippingRows++;
            float[] output = WavFiles.read(rendered);
            float[] input;
            try (WavSource source = WavSource.open(file)) {
                assertEquals(Long.toString(source.frames()), row[2]);
                assertEquals(Integer.toString(source.channels()), row[3]);
                assertEquals(Integer.toString(source.sampleRate()), row[4]);
                input = new float[(int) source.frames() * source.channels()];
                source.read(input);
                LevelMeter meter = new LevelMeter();
                meter.add(output, output.length);
                assertEquals(CheckReports.decibels(meter.peakDb()), row[5]);
                assertEquals(Long.toString(meter.aboveFullScale()), row[7]);
                assertEquals(CheckReports.decibels(Loudness.integrated(input, source.channels(), source.sampleRate())),
                        row[9]);
                assertEquals(CheckReports.decibels(Loudness.integrated(output, source.channels(),
                        source.sampleRate())), row[10]);
            }
            double ffmpeg = ffmpegTruePeak(rendered, dir.resolve("meta-" + r + ".txt"));
            double truePeak = Double.parseDouble(row[6]);
            assertEquals(ffmpeg, truePeak, 0.1, "true peak of " + file + " under " + config);
            assertTrue(truePeak >= Double.parseDouble(row[5]) - 0.01, "true peak below the sample peak");
        }
        assertTrue(clippingRows >= 3, "files clipping inside the chain: " + clippingRows);
    }

    @Test
    void trueSampleAndIntersamplePeaksOfPlainFilesMatchFfmpeg() throws Exception {
        // Sines at a quarter of the rate peak between samples, by up to 3 dB; they fade in and out
        // over a tenth of a second, as an onset would make either meter ring.
        int[][] cases = {{48000, 1}, {44100, 2}, {96000, 2}};
        for (int[] c : cases) {
            int rate = c[0];
            int channels = c[1];
            float[] s = new float[rate * channels];
            for (int f = 0; f < rate; f++) {
                for (int ch = 0; ch < channels; ch++) {
                    double fade = Math.min(1, Math.min(f, rate - 1 - f) / (rate / 10.0));
                    s[f * channels + ch] = (float) (0.5 * fade * fade * Math.sin(2 * Math.PI * (rate / 4.0) * f
                            / rate + Math.PI / 4 + ch * Math.PI / 2));
                }
            }
            Path file = dir.resolve("sine-" + rate + ".wav");
            WavFiles.write(file, 0, channels, rate, s);
            TruePeak meter = new TruePeak(channels);
            meter.add(s, s.length);
            assertEquals(ffmpegTruePeak(file, dir.resolve("meta.txt")), meter.peakDb(), 0.1, "rate " + rate);
            LevelMeter sample = new LevelMeter();
            sample.add(s, s.length);
            assertTrue(meter.peakDb() > sample.peakDb() + 2.5, "the peak between samples at " + rate);
        }
    }

    static Stream<Arguments> statuses() {
        // name, arguments before the folder (CONF: the wide chain, WARM: warm.conf), a broken file in it,
        // the exit status, whether the CSV is written
        return Stream.of(
                Arguments.of("no limit", "--config WARM", false, 0, true),
                Arguments.of("clipped inside the chain, limit 0", "--config CONF --max-clipped 0", false, 5, true),
                Arguments.of("clipped, generous limit", "--config CONF --max-clipped 100000000", false, 0, true),
                Arguments.of("true peak limit crossed", "--config WARM --max-true-peak -60", false, 5, true),
                Arguments.of("true peak limit kept", "--config WARM --max-true-peak 60", false, 0, true),
                Arguments.of("an unreadable file before a crossed limit", "--config CONF --max-clipped 0", true, 1, true),
                Arguments.of("an unreadable file", "--config WARM", true, 1, true),
                Arguments.of("raw defaults", "", false, 0, true),
                Arguments.of("a block of 0", "--block 0", false, 2, false),
                Arguments.of("two reports to standard output", "--json - --csv -", false, 2, false),
                Arguments.of("-j 0", "-j 0", false, 2, false),
                Arguments.of("a misspelt key under --strict", "--config BAD --strict", false, 3, false),
                Arguments.of("a misspelt key", "--config BAD", false, 0, true),
                Arguments.of("a missing config file", "--config /nonexistent.conf", false, 1, false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("statuses")
    void exitStatus(String name, String options, boolean withBroken, int status, boolean written) throws Exception {
        if (withBroken) broken();
        Path bad = dir.resolve("bad.conf");
        Files.writeString(bad, "volume_bost 0.5\n");
        Path csv = dir.resolve("out.csv");
        List<String> args = new ArrayList<>();
        for (String a : options.split(" ")) {
            if (a.isEmpty()) continue;
            args.add(a.replace("CONF", wideConf.toString()).replace("WARM", warm).replace("BAD", bad.toString()));
        }
        if (!options.contains("--csv")) args.addAll(List.of("--csv", csv.toString()));
        args.add(music.toString());
        Run run = check(args.toArray(new String[0]));
        assertEquals(status, run.status, run.out + run.err);
        assertEquals(written, Files.exists(csv), "the CSV written");
        if (status == 5) assertTrue(run.err.contains("cross"), run.err);
        if (options.isEmpty()) assertTrue(run.out.contains("chain:   raw defaults (no config file"), run.out);
        if (status == 0 && !options.isEmpty()) assertTrue(run.out.contains("worst files first"), run.out);
    }

    @Test
    void neverWritesOverAnInput() throws Exception {
        Path input = music.resolve("a-mono.wav");
        byte[] before = Files.readAllBytes(input);
        for (String option : new String[] {"--csv", "--json", "--report"}) {
            Run run = check("-y", option, input.toString(), music.toString());
            assertEquals(1, run.status, run.err);
            assertTrue(run.err.contains("cannot write " + input), run.err);
            assertArrayEquals(before, Files.readAllBytes(input));
        }
        Path conf = dir.resolve("x.conf");
        Files.writeString(conf, "bass_boost 1\n");
        Run run = check("-y", "--config", conf.toString(), "--csv", conf.toString(), music.toString());
        assertEquals(1, run.status, run.err);
        assertEquals("bass_boost 1\n", Files.readString(conf));
    }

    @Test
    void jsonAndReportHoldTheSameRows() throws Exception {
        Path json = dir.resolve("out.json");
        Path html = dir.resolve("out.html");
        Run run = check("--config", wideConf.toString(), "--json", json.toString(), "--report", html.toString(), "-j",
                "2", music.toString());
        assertEquals(0, run.status, run.err);
        String text = Files.readString(json);
        assertEquals(4, text.split("\"clipped_in_chain\":", -1).length - 1, text);
        assertTrue(text.contains("\"file\":\"" + music.resolve("a-mono.wav") + "\""), text);
        String page = Files.readString(html);
        assertFalse(page.contains("http://") && page.replace("http://www.w3.org/2000/svg", "").contains("http://"),
                "the page loads nothing");
        assertTrue(page.contains("\"worst\":[{"), "level over time of the worst files");
    }

    @Test
    void reportsOnStandardOutputSendTheSummaryToStandardError() throws Exception {
        // Standard output is the process's own descriptor: the launcher runs in a process of its own.
        Process p = new ProcessBuilder(Path.of(System.getProperty("corvassa.bin"), CheckTool.NAME).toString(),
                "--config", warm, "--csv", "-", music.toString()).redirectError(dir.resolve("err.txt").toFile()).start();
        Run run = new Run();
        run.out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        run.err = Files.readString(dir.resolve("err.txt"));
        assertEquals(0, p.exitValue(), run.err);
        assertTrue(run.out.startsWith(CheckReports.CSV_HEADER + ",lufs_change,error\n"), run.out);
        assertEquals(5, run.out.split("\n").length, run.out);
        assertTrue(run.err.contains("worst files first"), run.err);
        // Not a terminal: no progress bar.
        assertFalse(run.err.contains("%"), run.err);
        Path empty = Files.createDirectories(dir.resolve("empty"));
        Run none = check(empty.toString());
        assertEquals(0, none.status, none.err);
        assertTrue(none.err.contains("warning: no .wav file found in " + empty), none.err);
    }

    /** Two reports reaching one file, by name or through a link, are refused before anything runs. */
    @Test
    void reportsReachingOneFileAreRefused() throws Exception {
        Path csv = dir.resolve("figures.csv");
        Files.writeString(csv, "kept");
        Path link = Files.createSymbolicLink(dir.resolve("link.json"), csv);
        String[][] cases = {
            {"--csv", csv.toString(), "--json", link.toString(), "two reports name " + link + " (as " + csv + ")"},
            {"--csv", "-", "--json", "-", "only one report can be standard output"},
        };
        for (String[] c : cases) {
            Run run = check("-y", c[0], c[1], c[2], c[3], music.toString());
            assertEquals(2, run.status, run.err);
            assertTrue(run.err.contains(c[4]), run.err);
        }
        assertEquals("kept", Files.readString(csv));
    }

    @Test
    void runsOnEveryWorkerCountWithTheSameResults() throws Exception {
        Path one = dir.resolve("one.csv");
        Path four = dir.resolve("four.csv");
        assertEquals(0, check("--config", warm, "-j", "1", "--csv", one.toString(), music.toString()).status);
        assertEquals(0, check("--config", warm, "-j", "4", "--csv", four.toString(), music.toString()).status);
        assertEquals(Files.readString(one), Files.readString(four));
        String lower = Files.readString(one).toLowerCase(Locale.ROOT);
        assertFalse(lower.contains("/back/"), "a link to a folder is not followed");
        // A folder named through a link is searched, its files named under the link.
        Path link = Files.createSymbolicLink(dir.resolve("linked"), music);
        Path linked = dir.resolve("linked.csv");
        assertEquals(0, check("--config", warm, "--csv", linked.toString(), link.toString()).status);
        assertEquals(Files.readString(one).replace(music.toString(), link.toString()), Files.readString(linked));
    }

    /**
     * With --warm-up each file's figures are those corvassa-render --warm-up
     * gives it, the count inside the chain included: the count is of the
     * warmed chain, not of a fresh one.
     */
    @Test
    void warmUpGivesTheFiguresOfTheRendersWarmUp() throws Exception {
        // A low tone just loud enough to clip under the bass boost, whose filter rings up from rest on a
        // fresh chain: warmed up, its first cycles clip more.
        Path bass = dir.resolve("bass.conf");
        Files.writeString(bass, "bass_boost 1\nvolume_boost 0.6666667\n");
        float[] tone = new float[4800];
        for (int f = 0; f < tone.length; f++) tone[f] = (float) (0.34 * Math.cos(2 * Math.PI * 60 * f / 48000.0));
        Path low = dir.resolve("low.wav");
        WavFiles.write(low, 0, 1, 48000, tone);
        List<Path> files = new ArrayList<>();
        for (String f : List.of("a-mono.wav", "quiet.WAV", "sub/b-stereo.wav", "sub/c-three.wav")) {
            files.add(music.resolve(f));
        }
        files.add(low);
        String conf = bass.toString();
        Path fresh = dir.resolve("fresh.csv");
        Path csv = dir.resolve("warm.csv");
        assertEquals(0, check("--config", conf, "-q", "--csv", fresh.toString(), music.toString(), low.toString()).status);
        Run run = check("--config", conf, "--warm-up", "1.5", "--csv", csv.toString(), music.toString(), low.toString());
        assertEquals(0, run.status, run.err);
        assertTrue(run.out.contains("\nwarm-up: the first 1.5 s of each file"), run.out);
        List<String[]> rows = rows(csv);
        assertEquals(files.size(), rows.size());
        for (int r = 0; r < rows.size(); r++) {
            String[] row = rows.get(r);
            Path file = files.get(r);
            assertEquals(file.toString(), row[0]);
            Path rendered = dir.resolve("warm-" + r + ".wav");
            Run render = render(file, conf, rendered, "--warm-up", "1.5");
            assertEquals(0, render.status, render.err);
            Matcher inside = Pattern.compile("inside:  (\\d+) ").matcher(render.out);
            assertTrue(inside.find(), render.out);
            assertEquals(inside.group(1), row[8], "clipped inside the chain, " + file);
            float[] output = WavFiles.read(rendered);
            LevelMeter meter = new LevelMeter();
            meter.add(output, output.length);
            assertEquals(CheckReports.decibels(meter.peakDb()), row[5], file.toString());
            assertEquals(Long.toString(meter.aboveFullScale()), row[7], file.toString());
            assertEquals(CheckReports.decibels(Loudness.integrated(output, Integer.parseInt(row[3]),
                    Integer.parseInt(row[4]))), row[10], file.toString());
        }
        long warmed = Long.parseLong(rows.get(files.size() - 1)[8]);
        long unwarmed = Long.parseLong(rows(fresh).get(files.size() - 1)[8]);
        assertTrue(warmed > unwarmed && unwarmed > 0, "the low tone clips " + warmed + " warmed, " + unwarmed + " fresh");
        assertEquals(2, check("--warm-up", "0", music.toString()).status);
    }

    /** A report that exists is replaced only with -y; refused, it is left as it was and none is written. */
    @Test
    void anExistingReportIsReplacedOnlyWithOverwrite() throws Exception {
        Path csv = dir.resolve("out.csv");
        Path json = dir.resolve("out.json");
        Files.writeString(csv, "before\n");
        Run refused = check("--config", warm, "--json", json.toString(), "--csv", csv.toString(), music.toString());
        assertEquals(1, refused.status, refused.err);
        assertTrue(refused.err.contains(csv.toString()), refused.err);
        assertEquals("before\n", Files.readString(csv));
        assertFalse(Files.exists(json), "a report written beside the refused one");
        Run replaced = check("-y", "--config", warm, "--csv", csv.toString(), music.toString());
        assertEquals(0, replaced.status, replaced.err);
        assertEquals(4, rows(csv).size());
    }
}
