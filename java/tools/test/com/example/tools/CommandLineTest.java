package com.example.tools;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Both tools' command lines through their launchers: exit status, what they print, and what they leave on disk. */
class CommandLineTest {
    @TempDir static Path dir;
    private static final Map<Path, byte[]> INPUTS = new LinkedHashMap<>();

    /** Runs a launcher; stdin (may be null) is fed on another thread so a large output cannot block it. */
    static Run run(String tool, List<String> args, byte[] stdin) throws Exception {
        List<String> command = new ArrayList<>(List.of(Path.of(System.getProperty("corvassa.bin"), tool).toString()));
        command.addAll(args);
        Process p = new ProcessBuilder(command).start();
        CompletableFuture<byte[]> err = CompletableFuture.supplyAsync(() -> readAll(p.getErrorStream()));
        CompletableFuture<Void> feed = CompletableFuture.runAsync(() -> {
            try (OutputStream in = p.getOutputStream()) {
                if (stdin != null) in.write(stdin);
            } catch (IOException e) {
                // the tool stopped reading: its status tells why
            }
        });
        byte[] out = p.getInputStream().readAllBytes();
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "still running: " + command);
        feed.get(10, TimeUnit.SECONDS);
        return new Run(p.exitValue(), out, new String(err.get(10, TimeUnit.SECONDS), StandardCharsets.UTF_8));
    }

    private static byte[] readAll(java.io.InputStream in) {
        try {
            return in.readAllBytes();
        } catch (IOException e) {
            return new byte[0];
        }
    }

    static final class Run {
        final int status;
        final byte[] out;
        final String err;

        Run(int status, byte[] out, String err) {
            this.status = status;
            this.out = out;
            this.err = err;
        }

        String outText() {
            return new String(out, StandardCharsets.UTF_8);
        }

        /** Standard error without the library's own log line (a missing config file) and blank lines. */
        List<String> errLines() {
            return err.lines().map(l -> l.replaceFirst("^Corvassa I .*无法打开配置文件", ""))
                    .filter(l -> !l.isBlank()).collect(Collectors.toList());
        }
    }

    @BeforeAll
    static void fixture() throws IOException {
        float[] quiet = new float[2 * 9600];
        for (int k = 0; k < quiet.length; k++) quiet[k] = (float) (0.1 * Math.sin(k * 0.05));
        Path in = dir.resolve("in.wav");
        WavWriter.write(in, quiet, 2, 48000, WavWriter.Format.PCM16);
        byte[] wav = Files.readAllBytes(in);
        Files.write(dir.resolve("cut.wav"), Arrays.copyOf(wav, 44 + 4 * 2400));
        byte[] unknown = wav.clone();
        for (int at : new int[] {4, 40}) Arrays.fill(unknown, at, at + 4, (byte) 0xFF);
        Files.write(dir.resolve("unknown.wav"), unknown);
        Files.writeString(dir.resolve("notes.wav"), "not audio");
        Files.writeString(dir.resolve("good.conf"), "bass_boost 0.5\neq1 0.6\n");
        Files.writeString(dir.resolve("typo.conf"), "bass_bost 0.5\neq1 0.6\n");
        Files.writeString(dir.resolve("typos.conf"),
                "eq6 1,5\neq3 0x10\nvolume_boost 0.5x\n# a remark\nbass_boost 1 # softer\n\n");
        Files.writeString(dir.resolve("partial.conf"), "bass_boost 0.5\neq1 0.6\neq7 0.7\n");
        Files.writeString(dir.resolve("empty.conf"), "");
        Files.createDirectory(dir.resolve("folder"));
        Files.createSymbolicLink(dir.resolve("link.wav"), in);
        Files.createLink(dir.resolve("hard.wav"), in);
        Path readOnly = Files.write(dir.resolve("ro.wav"), wav);
        Files.setPosixFilePermissions(readOnly, PosixFilePermissions.fromString("r--r--r--"));
        for (String name : List.of("in.wav", "ro.wav", "good.conf", "typo.conf", "typos.conf", "partial.conf")) {
            INPUTS.put(dir.resolve(name), Files.readAllBytes(dir.resolve(name)));
        }
    }

    /**
     * tool (r: render, p: response), arguments ($ is the fixture folder), exit status, a pattern found in
     * standard output, a pattern found in standard error, files that must not exist afterwards.
     */
    static Stream<Arguments> commandLines() {
        String r = RenderTool.NAME;
        String p = ResponseTool.NAME;
        return Stream.of(
            Arguments.of(r, "--help", 0, "(?s)^Usage: corvassa-render.*--config=FILE.*neutral.*Exit status:.*130", "^$", ""),
            Arguments.of(r, "--version", 0, "^corvassa-render \\d+\\.\\d+\\.\\d+ ", "^$", ""),
            // Never lose the user's data.
            Arguments.of(r, "$/in.wav $/in.wav", 1, "^$",
                    "^corvassa-render: cannot write \\S+/in.wav: it is an input of this run; give the output another name$", ""),
            Arguments.of(r, "$/in.wav $/link.wav", 1, "^$", "cannot write \\S+/link.wav: it is an input of this run \\(as \\S+/in.wav\\)", ""),
            Arguments.of(r, "$/in.wav $/hard.wav", 1, "^$", "cannot write \\S+/hard.wav: it is an input of this run \\(as \\S+/in.wav\\)", ""),
            Arguments.of(r, "$/link.wav $/folder/../hard.wav", 1, "^$", "it is an input of this run", ""),
            Arguments.of(r, "--config $/good.conf $/in.wav $/good.conf", 1, "^$", "cannot write \\S+/good.conf: it is an input", ""),
            Arguments.of(r, "$/in.wav $/ro.wav", 1, "^$", "^corvassa-render: cannot write \\S+/ro.wav: it is read-only$", ""),
            Arguments.of(r, "$/in.wav $/nodir/out.wav", 1, "^$", "^corvassa-render: cannot write \\S+/nodir/out.wav: the folder \\S+/nodir does not exist$", ""),
            Arguments.of(r, "$/in.wav $/folder", 1, "^$", "^corvassa-render: cannot write \\S+/folder: it is a folder$", ""),
            Arguments.of(r, "$/missing.wav $/o1.wav", 1, "^$", "^corvassa-render: cannot read \\S+/missing.wav: no such file$", "o1.wav"),
            Arguments.of(r, "$/notes.wav $/o1.wav", 1, "^$", "^corvassa-render: cannot read \\S+/notes.wav: not a WAV file$", "o1.wav"),
            Arguments.of(r, "$/folder $/o1.wav", 1, "^$", "^corvassa-render: cannot read \\S+/folder: it is a folder$", "o1.wav"),
            Arguments.of(r, "--config $/missing.conf $/in.wav $/o1.wav", 1, "^$", "^corvassa-render: cannot read config file \\S+/missing.conf: no such file$", "o1.wav"),
            // The config file: what it sets, what the library skips.
            Arguments.of(r, "--config=$/typo.conf --strict $/in.wav $/o2.wav", 3, "^$",
                    "(?s)typo.conf line 1: unknown key \"bass_bost\": bass_bost 0.5 \\(the library skips it\\)\n.*typo.conf has 1 line the library skips or reads only in part \\(--strict\\)$", "o2.wav"),
            Arguments.of(r, "--config $/typo.conf $/in.wav $/o3.wav", 0, "chain:   typo.conf", "warning: \\S+/typo.conf line 1: unknown key \"bass_bost\"", ""),
            Arguments.of(r, "--config $/good.conf --verbose -q $/in.wav $/o4.wav", 0, "^$", "(?s)good.conf line 1: bass_boost = 0.5\n.*good.conf line 2: eq1 = 0.6$", ""),
            // Options and their values.
            Arguments.of(r, "--block 100 $/in.wav $/o5.wav", 0, "blocks of 100\n", "", ""),
            Arguments.of(r, "--block=100 --device=MiPad $/in.wav $/o5.wav", 0,
                    "; device \"MiPad\" \\(unused: the raw values take no device factor\\); blocks of 100\n", "", ""),
            Arguments.of(r, "--params=-1,0,0.25,0,0.6666667,10 --eq 0,0 $/in.wav $/o6.wav", 0, "chain:   --params \\+ --eq on the"
                    + " mapped defaults: bass -1, treble 0, width 0.25, clarity 0, volume 0.6666667, range 10,"
                    + " eq 0,0,2,2,2,2,2,2,2,2; blocks of 480\n", "", ""),
            // Which defaults a run uses, and values given on the command line over the config file's.
            Arguments.of(r, "$/in.wav $/o12.wav", 0, "chain:   raw defaults \\(no config file: every effect at its"
                    + " construction value, no mapping\\); blocks of 480\n", "", ""),
            Arguments.of(r, "--config $/empty.conf --device MiPad $/in.wav $/o12.wav", 0, "chain:   mapped defaults"
                    + " \\(empty.conf sets no value\\): bass 2, treble 2, width 2, clarity 2, volume 2, range 2,"
                    + " eq 2,2,2,2,2,2,2,2,2,2; device \"MiPad\"; blocks of 480\n", "", ""),
            Arguments.of(r, "--config $/partial.conf --eq 0,0,0,0,1 $/in.wav $/o12.wav", 0, "chain:   partial.conf \\+ --eq"
                    + " on the mapped defaults: bass 0.5, treble 2, width 2, clarity 2, volume 2, range 2,"
                    + " eq 0,0,0,0,1,2,0.7,2,2,2; blocks of 480\n", "", ""),
            Arguments.of(r, "--config $/partial.conf --verbose -q --eq 0.5 $/in.wav $/o12.wav", 0, "^$",
                    "(?s)partial.conf line 1: bass_boost = 0.5\n.*partial.conf line 2: eq1 = 0.6\n.*line 3: eq7 = 0.7\n"
                    + ".*: --eq: eq1 = 0.5$", ""),
            // Lines the library reads only in part, each with the text it passed over.
            Arguments.of(r, "--config $/typos.conf $/in.wav $/o13.wav", 0, "chain:   typos.conf on the mapped defaults:"
                    + " bass 1, treble 2, width 2, clarity 2, volume 0.5, range 2, eq 2,2,0,2,2,1,2,2,2,2; blocks of 480\n",
                    "^corvassa-render: warning: \\S+/typos.conf line 1: \",5\" glued to the number: eq6 1,5 \\(the library"
                    + " reads it as eq6 1\\)\ncorvassa-render: warning: \\S+/typos.conf line 2: \"x10\" glued to the number:"
                    + " eq3 0x10 \\(the library reads it as eq3 0\\)\ncorvassa-render: warning: \\S+/typos.conf line 3: \"x\""
                    + " glued to the number: volume_boost 0.5x \\(the library reads it as volume_boost 0.5\\)$", ""),
            Arguments.of(r, "--strict --config $/typos.conf $/in.wav $/o14.wav", 3, "^$",
                    "^corvassa-render: \\S+/typos.conf line 3: \"x\" glued to the number: volume_boost 0.5x \\(the library"
                    + " reads it as volume_boost 0.5\\)\ncorvassa-render: \\S+/typos.conf has 3 lines the library skips or"
                    + " reads only in part \\(--strict\\)$", "o14.wav"),
            Arguments.of(p, "--strict --config $/typos.conf $/p5.png", 3, "^$", "typos.conf has 3 lines the library skips"
                    + " or reads only in part \\(--strict\\)$", "p5.png"),
            Arguments.of(r, "--block=0 $/in.wav $/o1.wav", 2, "^$", "^corvassa-render: --block takes 1 to 65536 frames \\(--help for usage\\)$", "o1.wav"),
            Arguments.of(r, "--block x $/in.wav $/o1.wav", 2, "^$", "'x' is not an int \\(--help for usage\\)$", "o1.wav"),
            Arguments.of(r, "--frobnicate $/in.wav $/o1.wav", 2, "^$", "^corvassa-render: unknown option: '--frobnicate' \\(--help for usage\\)$", "o1.wav"),
            Arguments.of(r, "--dry $/in.wav $/o1.wav", 2, "^$", "--dry goes with --demo", "o1.wav"),
            Arguments.of(r, "$/in.wav", 2, "^$", "needs INPUT.wav and OUTPUT.wav", ""),
            Arguments.of(r, "--params 1,2 $/in.wav $/o1.wav", 2, "^$", "--params takes 6 comma-separated numbers", "o1.wav"),
            Arguments.of(r, "--eq 1,x $/in.wav $/o1.wav", 2, "^$", "--eq: not a number: x", "o1.wav"),
            Arguments.of(r, "-q $/in.wav $/o7.txt", 0, "^$", "^corvassa-render: warning: \\S+/o7.txt does not end in .wav; it is written as WAV all the same$", ""),
            // What the input and the output hold.
            Arguments.of(r, "$/cut.wav $/o8.wav", 0, "PCM 16-bit, 0.05 s of 0.20 s: the file ends early",
                    "^corvassa-render: warning: \\S+/cut.wav ends after 0.05 s of the 0.20 s its header declares$", ""),
            Arguments.of(r, "$/unknown.wav $/o9.wav", 0, "PCM 16-bit, 0.20 s\\)", "", ""),
            Arguments.of(r, "--demo --pcm16 $/o10.wav", 0, "clipped: [1-9]\\d* samples \\(\\d+\\.\\d %\\)",
                    "warning: \\d+\\.\\d % of the samples were beyond full scale and are clipped in the 16-bit output", ""),
            Arguments.of(r, "--demo $/o11.wav", 0, "above:   557856 samples above full scale \\(58.1 %\\)",
                    "warning: 58.1 % of the samples are above full scale; a 16-bit export would clip them", ""),
            Arguments.of(p, "--help", 0, "(?s)^Usage: corvassa-response.*from 400x300 to 8000x8000.*Exit status:", "^$", ""),
            Arguments.of(p, "--version", 0, "^corvassa-response \\d+\\.\\d+\\.\\d+ ", "^$", ""),
            Arguments.of(p, "/nonexistent/r.png", 1, "^$", "^corvassa-response: cannot write /nonexistent/r.png: the folder /nonexistent does not exist$", ""),
            Arguments.of(p, "--csv $/nodir/r.csv $/p1.png", 1, "^$", "^corvassa-response: cannot write \\S+/nodir/r.csv: the folder \\S+/nodir does not exist$", "p1.png"),
            Arguments.of(p, "$/folder", 1, "^$", "^corvassa-response: cannot write \\S+/folder: it is a folder$", ""),
            Arguments.of(p, "--config $/good.conf $/good.conf", 1, "^$", "cannot write \\S+/good.conf: it is an input", ""),
            Arguments.of(p, "--csv $/p2.png $/p2.png", 2, "^$", "--csv and OUTPUT.png name the same file", "p2.png"),
            Arguments.of(p, "--size 399x300 $/p3.png", 2, "^$", "^corvassa-response: --size takes WIDTHxHEIGHT from 400x300 to 8000x8000 \\(--help for usage\\)$", "p3.png"),
            Arguments.of(p, "--rate=1000 $/p3.png", 2, "^$", "--rate takes 8000 to 384000 Hz", "p3.png"),
            Arguments.of(p, "--config $/typo.conf --strict $/p3.png", 3, "^$", "typo.conf has 1 line the library skips", "p3.png"),
            Arguments.of(p, "--size=400x300 --csv $/p4.txt $/p4.png", 0, "^wrote \\S+/p4.png \\(400x300\\)\nwrote \\S+/p4.txt\n$",
                    "^corvassa-response: warning: \\S+/p4.txt does not end in .csv; it is written as CSV all the same$", ""));
    }

    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("commandLines")
    void commandLine(String tool, String args, int status, String out, String err, String absent) throws Exception {
        List<String> argv = Arrays.stream(args.split(" ")).map(a -> a.replace("$", dir.toString()))
                .collect(Collectors.toList());
        Run run = run(tool, argv, null);
        String errText = String.join("\n", run.errLines());
        assertEquals(status, run.status, run.err);
        assertMatches(out, run.outText());
        assertMatches(err, errText);
        if (status == 1 || status == 2) assertEquals(1, run.errLines().size(), "one line: " + run.err);
        assertFalse(run.err.contains("Exception") || run.err.contains("\tat ") || run.err.contains(".part"), run.err);
        for (String name : absent.split(" ")) {
            if (!name.isEmpty()) assertFalse(Files.exists(dir.resolve(name)), name);
        }
        assertNoTemporaryFiles();
    }

    /** "^$" stands for nothing at all; other patterns are found anywhere, ^ and $ at line ends. */
    private static void assertMatches(String pattern, String text) {
        if (pattern.equals("^$")) {
            assertEquals("", text);
        } else {
            assertTrue(Pattern.compile(pattern, Pattern.MULTILINE).matcher(text).find(), pattern + " in:\n" + text);
        }
    }

    private static void assertNoTemporaryFiles() throws IOException {
        try (Stream<Path> files = Files.list(dir)) {
            List<Path> left = files.filter(f -> f.getFileName().toString().endsWith(".part")).collect(Collectors.toList());
            assertEquals(List.of(), left);
        }
    }

    @AfterAll
    static void inputsAreUntouched() throws IOException {
        for (Map.Entry<Path, byte[]> input : INPUTS.entrySet()) {
            assertArrayEquals(input.getValue(), Files.readAllBytes(input.getKey()), input.getKey().toString());
        }
    }

    /**
     * The two defaults in the help: the render without a config file runs the
     * raw defaults, the response measures the mapped ones, and both say so.
     */
    @Test
    void helpNamesTheDefaultsEachToolUses() throws Exception {
        for (String tool : List.of(RenderTool.NAME, ResponseTool.NAME)) {
            String text = words(run(tool, List.of("--help"), null).outText());
            assertTrue(text.contains(words("Without one, corvassa-render runs the raw defaults (every effect at its"
                    + " construction value, no mapping")), text);
            assertTrue(text.contains(words("corvassa-response measures the mapped defaults (every value 2.0 through the"
                    + " effects' mappings")), text);
            // Figures worked out by the library's own mappings.
            assertTrue(text.contains(words("neutral 0,0,0.25,0,0.6666667,10 (0,0,0.20833333,0,0.6060606,15 with \"Pad\")")), text);
            assertTrue(text.contains(words("+0.00 dB at 0.5 (flat), +12.04 dB at 1.0 and +24.08 dB at 2.0 (the default)")), text);
            assertFalse(text.contains(words("keeps its construction values")), text);
        }
        String response = words(run(ResponseTool.NAME, List.of("--help"), null).outText());
        assertTrue(response.contains(words("without --config, --params or --eq they are the mapped defaults")), response);
    }

    /** Text without its whitespace: the help wraps lines where it likes. */
    private static String words(String text) {
        return text.replaceAll("\\s+", "");
    }

    /** WAV in and out of a pipe gives the bits a file gives; the summary goes to standard error then. */
    @Test
    void standardInputToStandardOutput() throws Exception {
        Path in = dir.resolve("in.wav");
        Run piped = run(RenderTool.NAME, List.of("-", "-"), Files.readAllBytes(in));
        assertEquals(0, piped.status, piped.err);
        assertTrue(piped.err.contains("input:   standard input (2 ch, 48000 Hz, PCM 16-bit, 0.20 s)"), piped.err);
        Path file = dir.resolve("piped-reference.wav");
        Run direct = run(RenderTool.NAME, List.of(in.toString(), file.toString()), null);
        assertEquals(0, direct.status, direct.err);
        assertArrayEquals(Files.readAllBytes(file), piped.out);
    }

    /** New outputs get the umask's mode; a replaced one keeps its own. */
    @Test
    void outputModes() throws Exception {
        Path fresh = dir.resolve("fresh.wav");
        Run run = new Run(0, null, "");
        Process p = new ProcessBuilder("sh", "-c", "umask 027 && exec \"$0\" \"$@\"",
                Path.of(System.getProperty("corvassa.bin"), RenderTool.NAME).toString(), "-q",
                dir.resolve("in.wav").toString(), fresh.toString()).redirectErrorStream(true).start();
        String text = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        assertEquals(run.status, p.exitValue(), text);
        assertEquals("rw-r-----", PosixFilePermissions.toString(Files.getPosixFilePermissions(fresh)));

        Files.setPosixFilePermissions(fresh, PosixFilePermissions.fromString("rw-rw-r--"));
        Run again = run(RenderTool.NAME, List.of("-q", dir.resolve("cut.wav").toString(), fresh.toString()), null);
        assertEquals(0, again.status, again.err);
        assertEquals("rw-rw-r--", PosixFilePermissions.toString(Files.getPosixFilePermissions(fresh)));
    }

    /**
     * Ctrl-C while the output is being written: exit status 130, the old
     * output as it was, no temporary file. The render reads a pipe that
     * stalls; the response draws a large plot.
     */
    @Test
    void ctrlCLeavesAnExistingOutputAsItWas() throws Exception {
        byte[] header = WavWriter.header(WavWriter.Format.PCM16, 2, 48000, 48000 * 60);
        Path wav = Files.writeString(dir.resolve("kept.wav"), "an older render");
        Path png = Files.writeString(dir.resolve("kept.png"), "an older plot");
        String bin = System.getProperty("corvassa.bin");
        Process render = new ProcessBuilder(Path.of(bin, RenderTool.NAME).toString(), "-q", "-", wav.toString())
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        render.getOutputStream().write(header);
        render.getOutputStream().write(new byte[4 * 48000]);
        render.getOutputStream().flush();
        interruptOnceWriting(render, "kept.wav");
        Process response = new ProcessBuilder(Path.of(bin, ResponseTool.NAME).toString(), "-q", "--effects",
                "--rate", "384000", "--size", "8000x8000", png.toString())
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        interruptOnceWriting(response, "kept.png");
        assertEquals("an older render", Files.readString(wav));
        assertEquals("an older plot", Files.readString(png));
        assertNoTemporaryFiles();
    }

    private static void interruptOnceWriting(Process p, String output) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!temporaryExists(output)) {
            assertTrue(p.isAlive() && System.nanoTime() < deadline, "no temporary file for " + output);
            Thread.sleep(5);
        }
        Process kill = new ProcessBuilder("kill", "-INT", String.valueOf(p.pid())).start();
        assertTrue(kill.waitFor(10, TimeUnit.SECONDS));
        assertTrue(p.waitFor(30, TimeUnit.SECONDS), "still running after Ctrl-C");
        assertEquals(130, p.exitValue());
    }

    private static boolean temporaryExists(String output) throws IOException {
        try (Stream<Path> files = Files.list(dir)) {
            return files.anyMatch(f -> f.getFileName().toString().startsWith("." + output + "."));
        }
    }
}
