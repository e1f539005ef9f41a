package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.example.tools.audio.WavWriter;
import com.example.tools.fit.FitQualityTest;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.ProcessBuilder.Redirect;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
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
import java.util.function.Consumer;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Both tools' command lines through their launchers: exit status, what they print, and what they leave on disk. */
class CommandLineTest {
    @TempDir static Path dir;
    private static final Map<Path, byte[]> INPUTS = new LinkedHashMap<>();

    /** Runs a launcher; stdin (may be null) is fed on another thread so a large output cannot block it. */
    static Run run(String tool, List<String> args, byte[] stdin) throws Exception {
        return run(tool, args, stdin == null ? null : new ByteArrayInputStream(stdin), null);
    }

    /**
     * Runs a launcher with stdin fed from a stream (may be null, and may never
     * end) unless redirects sends the standard streams elsewhere; a run still
     * going after 60 s is stopped and fails the test.
     */
    static Run run(String tool, List<String> args, InputStream stdin, Consumer<ProcessBuilder> redirects)
            throws Exception {
        List<String> command = new ArrayList<>(List.of(Path.of(System.getProperty("corvassa.bin"), tool).toString()));
        command.addAll(args);
        ProcessBuilder builder = new ProcessBuilder(command);
        if (redirects != null) redirects.accept(builder);
        Process p = builder.start();
        CompletableFuture<byte[]> out = CompletableFuture.supplyAsync(() -> readAll(p.getInputStream()));
        CompletableFuture<byte[]> err = CompletableFuture.supplyAsync(() -> readAll(p.getErrorStream()));
        CompletableFuture<Void> feed = CompletableFuture.runAsync(() -> {
            try (OutputStream in = p.getOutputStream()) {
                if (stdin != null) stdin.transferTo(in);
            } catch (IOException e) {
                // the tool stopped reading: its status tells why
            }
        });
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            fail("still running after 60 s: " + command);
        }
        feed.get(10, TimeUnit.SECONDS);
        return new Run(p.exitValue(), out.get(10, TimeUnit.SECONDS),
                new String(err.get(10, TimeUnit.SECONDS), StandardCharsets.UTF_8));
    }

    private static byte[] readAll(InputStream in) {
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

        public Run(int status, byte[] out, String err) {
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
        Files.write(dir.resolve("wide16384.wav"), pcmWav(16384, 48000, 16, 3));
        Files.write(dir.resolve("wide65535.wav"), pcmWav(65535, 48000, 8, 1));
        Files.write(dir.resolve("fast.wav"), pcmWav(2, Integer.MAX_VALUE, 16, 10));
        Files.write(dir.resolve("rate.wav"), pcmWav(2, 1L << 31, 16, 10));
        float[] infinite = quiet.clone();
        infinite[100] = Float.POSITIVE_INFINITY;
        WavWriter.write(dir.resolve("inf.wav"), infinite, 2, 48000, WavWriter.Format.FLOAT32);
        byte[] junk = new byte[8 * 1001];
        for (int at = 0; at < junk.length; at += 8) System.arraycopy(ascii("JUNK"), 0, junk, at, 4);
        Files.write(dir.resolve("chunks.wav"), withChunkAfterWave(wav, junk));
        byte[] huge = Arrays.copyOf(ascii("JUNK"), 8 + 1024);
        ByteBuffer.wrap(huge).order(ByteOrder.LITTLE_ENDIAN).putInt(4, 0x7FFFFFFE);
        Files.write(dir.resolve("bigchunk.wav"), withChunkAfterWave(wav, huge));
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
        Files.writeString(dir.resolve("target.txt"),
                FitQualityTest.table("* made up\n", " ", FitQualityTest::correction, 20, 20000, 60));
        Files.writeString(dir.resolve("broken.txt"), "* made up\n20 1.0\n30 1,5x\n40 2.0\n");
        Files.writeString(dir.resolve("few.csv"), "frequency,raw\n20,1\n40,2\n80,3\n160,4\n320,5\n");
        Files.writeString(dir.resolve("backwards.txt"), "GraphicEQ: 20 1; 40 2; 30 3; 80 4\n");
        Files.writeString(dir.resolve("unstable.conf"), "treble_boost 0\nclarity 3\n");
        for (String name : List.of("exists.wav", "exists.png", "exists.csv", "exists.conf", "replaced.wav")) {
            Files.writeString(dir.resolve(name), "an earlier output");
        }
        for (String name : List.of("in.wav", "ro.wav", "good.conf", "typo.conf", "typos.conf", "partial.conf",
                "target.txt", "broken.txt", "exists.wav", "exists.png", "exists.csv", "exists.conf")) {
            INPUTS.put(dir.resolve(name), Files.readAllBytes(dir.resolve(name)));
        }
    }

    /** A WAV file of silence with a plain PCM fmt chunk of any fields (rate as a 32-bit unsigned number). */
    static byte[] pcmWav(int channels, long rate, int bits, int frames) {
        int blockAlign = channels * bits / 8;
        ByteBuffer b = ByteBuffer.allocate(44 + frames * blockAlign).order(ByteOrder.LITTLE_ENDIAN);
        b.put(ascii("RIFF")).putInt(36 + frames * blockAlign).put(ascii("WAVEfmt ")).putInt(16);
        b.putShort((short) 1).putShort((short) channels).putInt((int) rate).putInt((int) (rate * blockAlign));
        b.putShort((short) blockAlign).putShort((short) bits).put(ascii("data")).putInt(frames * blockAlign);
        if (bits == 8) Arrays.fill(b.array(), 44, b.capacity(), (byte) 0x80);
        return b.array();
    }

    /** The file with chunks inserted right after "WAVE", before its fmt chunk. */
    private static byte[] withChunkAfterWave(byte[] wav, byte[] chunks) {
        byte[] out = new byte[wav.length + chunks.length];
        System.arraycopy(wav, 0, out, 0, 12);
        System.arraycopy(chunks, 0, out, 12, chunks.length);
        System.arraycopy(wav, 12, out, 12 + chunks.length, wav.length - 12);
        return out;
    }

    private static byte[] ascii(String text) {
        return text.getBytes(StandardCharsets.US_ASCII);
    }

    /**
     * tool (r: render, p: response, f: fit), arguments ($ is the fixture folder; "<FILE", ">FILE" and ">>FILE"
     * redirect standard input and output as a shell does), exit status, a pattern found in standard output, a
     * pattern found in standard error, files that must not exist afterwards.
     */
    static Stream<Arguments> commandLines() {
        String r = RenderTool.NAME;
        String p = ResponseTool.NAME;
        String f = FitTool.NAME;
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
            // An existing output is replaced only with -y.
            Arguments.of(r, "$/in.wav $/exists.wav", 1, "^$", "^corvassa-render: cannot write \\S+/exists.wav: it exists;"
                    + " -y or --overwrite replaces it$", ""),
            Arguments.of(r, "-y $/in.wav $/replaced.wav", 0, "output:  \\S+/replaced.wav", "", ""),
            Arguments.of(p, "$/exists.png", 1, "^$", "^corvassa-response: cannot write \\S+/exists.png: it exists", ""),
            Arguments.of(p, "--csv $/exists.csv $/p7.png", 1, "^$", "cannot write \\S+/exists.csv: it exists", "p7.png"),
            Arguments.of(f, "--target $/target.txt -o $/exists.conf", 1, "^$", "^corvassa-fit: cannot write \\S+/exists.conf: it"
                    + " exists; -y or --overwrite replaces it$", ""),
            Arguments.of(f, "--target $/target.txt -o $/f5.conf --plot $/exists.png", 1, "^$", "cannot write \\S+/exists.png:"
                    + " it exists", "f5.conf"),
            Arguments.of(r, "$/in.wav $/nodir/out.wav", 1, "^$", "^corvassa-render: cannot write \\S+/nodir/out.wav: the folder \\S+/nodir does not exist$", ""),
            Arguments.of(r, "$/in.wav $/folder", 1, "^$", "^corvassa-render: cannot write \\S+/folder: it is a folder$", ""),
            Arguments.of(r, "$/missing.wav $/o1.wav", 1, "^$", "^corvassa-render: cannot read \\S+/missing.wav: no such file$", "o1.wav"),
            Arguments.of(r, "$/notes.wav $/o1.wav", 1, "^$", "^corvassa-render: cannot read \\S+/notes.wav: not a WAV file$", "o1.wav"),
            Arguments.of(r, "$/folder $/o1.wav", 1, "^$", "^corvassa-render: cannot read \\S+/folder: it is a folder$", "o1.wav"),
            Arguments.of(r, "--config $/missing.conf $/in.wav $/o1.wav", 1, "^$", "^corvassa-render: cannot read config file \\S+/missing.conf: no such file$", "o1.wav"),
            // The config file: what it sets, what the library skips.
            Arguments.of(r, "--config=$/typo.conf --strict $/in.wav $/o2.wav", 3, "^$",
                    "(?s)typo.conf line 1: unknown key \"bass_bost\" \\(did you mean bass_boost\\?\\): bass_bost 0.5 \\(the library skips it\\)\n.*typo.conf has 1 line the library skips or reads only in part \\(--strict\\)$", "o2.wav"),
            Arguments.of(r, "--config $/typo.conf $/in.wav $/o3.wav", 0, "chain:   typo.conf", "warning: \\S+/typo.conf line 1: unknown key \"bass_bost\" \\(did you mean bass_boost\\?\\)", ""),
            Arguments.of(r, "--config $/good.conf --verbose -q $/in.wav $/o4.wav", 0, "^$", "(?s)good.conf line 1: bass_boost = 0.5\n.*good.conf line 2: eq1 = 0.6$", ""),
            // Options and their values.
            Arguments.of(r, "--block 100 $/in.wav $/o5.wav", 0, "blocks of 100\n", "", ""),
            Arguments.of(r, "--block=100 --device=MiPad $/in.wav $/o5b.wav", 0,
                    "; device \"MiPad\" \\(unused: the raw values take no device factor\\); blocks of 100\n", "", ""),
            Arguments.of(r, "--params=-1,0,0.25,0,0.6666667,10 --eq 0,0 $/in.wav $/o6.wav", 0, "chain:   --params \\+ --eq on the"
                    + " mapped defaults: bass -1, treble 0, width 0.25, clarity 0, volume 0.6666667, range 10,"
                    + " eq 0,0,2,2,2,2,2,2,2,2; blocks of 480\n", "", ""),
            // Which defaults a run uses, and values given on the command line over the config file's.
            Arguments.of(r, "$/in.wav $/c1.wav", 0, "chain:   raw defaults \\(no config file: every effect at its"
                    + " construction value, no mapping\\); blocks of 480\n", "", ""),
            Arguments.of(r, "--config $/empty.conf --device MiPad $/in.wav $/c1b.wav", 0, "chain:   mapped defaults"
                    + " \\(empty.conf sets no value\\): bass 2, treble 2, width 2, clarity 2, volume 2, range 2,"
                    + " eq 2,2,2,2,2,2,2,2,2,2; device \"MiPad\"; blocks of 480\n", "", ""),
            Arguments.of(r, "--config $/partial.conf --eq 0,0,0,0,1 $/in.wav $/c1c.wav", 0, "chain:   partial.conf \\+ --eq"
                    + " on the mapped defaults: bass 0.5, treble 2, width 2, clarity 2, volume 2, range 2,"
                    + " eq 0,0,0,0,1,2,0.7,2,2,2; blocks of 480\n", "", ""),
            Arguments.of(r, "--config $/partial.conf --verbose -q --eq 0.5 $/in.wav $/c1d.wav", 0, "^$",
                    "(?s)partial.conf line 1: bass_boost = 0.5\n.*partial.conf line 2: eq1 = 0.6\n.*line 3: eq7 = 0.7\n"
                    + ".*: --eq: eq1 = 0.5$", ""),
            // Lines the library reads only in part, each with the text it passed over.
            Arguments.of(r, "--config $/typos.conf $/in.wav $/c2.wav", 0, "chain:   typos.conf on the mapped defaults:"
                    + " bass 1, treble 2, width 2, clarity 2, volume 0.5, range 2, eq 2,2,0,2,2,1,2,2,2,2; blocks of 480\n",
                    "^corvassa-render: warning: \\S+/typos.conf line 1: \",5\" glued to the number: eq6 1,5 \\(the library"
                    + " reads it as eq6 1\\)\ncorvassa-render: warning: \\S+/typos.conf line 2: \"x10\" glued to the number:"
                    + " eq3 0x10 \\(the library reads it as eq3 0\\)\ncorvassa-render: warning: \\S+/typos.conf line 3: \"x\""
                    + " glued to the number: volume_boost 0.5x \\(the library reads it as volume_boost 0.5\\)$", ""),
            Arguments.of(r, "--strict --config $/typos.conf $/in.wav $/c3.wav", 3, "^$",
                    "^corvassa-render: \\S+/typos.conf line 3: \"x\" glued to the number: volume_boost 0.5x \\(the library"
                    + " reads it as volume_boost 0.5\\)\ncorvassa-render: \\S+/typos.conf has 3 lines the library skips or"
                    + " reads only in part \\(--strict\\)$", "c3.wav"),
            Arguments.of(p, "--strict --config $/typos.conf $/c4.png", 3, "^$", "typos.conf has 3 lines the library skips"
                    + " or reads only in part \\(--strict\\)$", "c4.png"),
            Arguments.of(r, "--block=0 $/in.wav $/o1.wav", 2, "^$", "^corvassa-render: --block takes 1 to 65536 frames \\(--help for usage\\)$", "o1.wav"),
            Arguments.of(r, "--block x $/in.wav $/o1.wav", 2, "^$", "'x' is not an int \\(--help for usage\\)$", "o1.wav"),
            Arguments.of(r, "--frobnicate $/in.wav $/o1.wav", 2, "^$", "^corvassa-render: unknown option: '--frobnicate' \\(--help for usage\\)$", "o1.wav"),
            Arguments.of(r, "--dry $/in.wav $/o1.wav", 2, "^$", "--dry goes with --demo", "o1.wav"),
            Arguments.of(r, "--warm-up 1 - $/o1.wav <$/in.wav", 2, "^$", "^corvassa-render: --warm-up reads the input twice,"
                    + " and standard input can be read only once; give a file \\(--help for usage\\)$", "o1.wav"),
            Arguments.of(r, "--warm-up 0 $/in.wav $/o1.wav", 2, "^$", "--warm-up takes a number of seconds above 0", "o1.wav"),
            Arguments.of(r, "--warm-up 1 --demo --dry $/o1.wav", 2, "^$", "--warm-up warms the chain up; it does not go with"
                    + " --dry", "o1.wav"),
            Arguments.of(r, "--warm-up 2.5 --demo $/w1.wav", 0, "\nwarm-up: the first 2.50 s ran through the chain once"
                    + " before this pass; that output was discarded\n", "", ""),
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
            Arguments.of(r, "$/inf.wav $/o12.wav", 0, "peak:    in \\+inf dBFS, out ", "", ""),
            // Inputs and outputs a WAV header cannot describe, and blocks too large for one call.
            Arguments.of(r, "$/wide16384.wav $/o13.wav", 1, "^$", "^corvassa-render: cannot write \\S+/o13.wav: 16384 channels"
                    + " of 32-bit float make frames of 65536 bytes, more than the 65535 a WAV header holds; --pcm16 holds them$", "o13.wav"),
            Arguments.of(r, "-q --pcm16 --block 2 $/wide16384.wav $/o14.wav", 0, "^$", "^$", ""),
            Arguments.of(r, "--pcm16 $/wide65535.wav $/o15.wav", 1, "^$", "^corvassa-render: cannot write \\S+/o15.wav: 65535 channels"
                    + " of 16-bit PCM make frames of 131070 bytes, more than the 65535 a WAV header holds$", "o15.wav"),
            Arguments.of(r, "--block 65536 $/wide65535.wav $/o15.wav", 1, "^$", "^corvassa-render: cannot render \\S+/wide65535.wav:"
                    + " a block of 65536 frames of 65535 channels holds 4294901760 samples, more than one processAudio call"
                    + " takes \\(2147483639\\); give --block 32768 or less$", "o15.wav"),
            Arguments.of(r, "$/fast.wav $/o16.wav", 1, "^$", "^corvassa-render: cannot write \\S+/o16.wav: 2147483647 Hz with"
                    + " frames of 8 bytes make 17179869176 bytes a second, more than the 4294967295 a WAV header holds$", "o16.wav"),
            Arguments.of(r, "$/rate.wav $/o16.wav", 1, "^$", "^corvassa-render: cannot read \\S+/rate.wav: a sample rate of"
                    + " 2147483648 Hz, above the 2147483647 Hz this tool handles$", "o16.wav"),
            Arguments.of(r, "$/chunks.wav $/o16.wav", 1, "^$", "^corvassa-render: cannot read \\S+/chunks.wav: more than 1000 chunks"
                    + " before the samples$", "o16.wav"),
            Arguments.of(r, "$/bigchunk.wav $/o16.wav", 1, "^$", "^corvassa-render: cannot read \\S+/bigchunk.wav: more than 64 MiB"
                    + " of chunks before the samples$", "o16.wav"),
            // Standard output that is an input, or that fails.
            Arguments.of(r, "$/in.wav - >>$/in.wav", 1, "^$", "^corvassa-render: cannot write standard output: it is \\S+/in.wav,"
                    + " an input of this run; give the output another name$", ""),
            Arguments.of(r, "- - <$/in.wav >>$/in.wav", 1, "^$", "^corvassa-render: cannot write standard output: it is standard"
                    + " input, an input of this run; give the output another name$", ""),
            Arguments.of(r, "--config $/good.conf $/in.wav - >>$/good.conf", 1, "^$", "cannot write standard output: it is"
                    + " \\S+/good.conf, an input of this run", ""),
            Arguments.of(r, "$/in.wav - >/dev/full", 1, "^$", "^corvassa-render: cannot write standard output: the disk is full$", ""),
            Arguments.of(r, "$/in.wav $/o17.wav >/dev/full", 4, "^$", "^corvassa-render: the output is written, but standard"
                    + " output failed$", ""),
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
            // The raw defaults and a second config to compare with.
            Arguments.of(p, "--raw-defaults --config $/good.conf $/p8.png", 2, "^$", "^corvassa-response: --raw-defaults goes"
                    + " without --config, --params and --eq \\(the raw defaults read no values\\) \\(--help for usage\\)$", "p8.png"),
            Arguments.of(p, "--raw-defaults --eq 1 $/p8.png", 2, "^$", "--raw-defaults goes without", "p8.png"),
            Arguments.of(p, "--raw-defaults --effects $/p8.png", 2, "^$", "--effects measures each effect with mapped values;"
                    + " it does not go with --raw-defaults", "p8.png"),
            Arguments.of(p, "--compare $/missing.conf $/p8.png", 1, "^$", "^corvassa-response: cannot read config file"
                    + " \\S+/missing.conf: no such file$", "p8.png"),
            Arguments.of(p, "--compare $/typo.conf --strict $/p8.png", 3, "^$", "typo.conf has 1 line the library skips", "p8.png"),
            Arguments.of(p, "--compare $/good.conf $/good.conf", 1, "^$", "cannot write \\S+/good.conf: it is an input", ""),
            Arguments.of(p, "--raw-defaults --compare $/typo.conf $/p9.png", 0, "^wrote \\S+/p9.png \\(1200x700\\)$",
                    "^corvassa-response: warning: \\S+/typo.conf line 1: unknown key", ""),
            Arguments.of(p, "- >/dev/full", 1, "^$", "^corvassa-response: cannot write standard output: the disk is full$", ""),
            Arguments.of(p, "--csv - $/p5.png >/dev/full", 1, "^$", "^corvassa-response: cannot write standard output: the disk"
                    + " is full$", "p5.png"),
            Arguments.of(p, "--size=400x300 --csv $/p4.txt $/p4.png", 0, "^wrote \\S+/p4.png \\(400x300\\)\nwrote \\S+/p4.txt\n$",
                    "^corvassa-response: warning: \\S+/p4.txt does not end in .csv; it is written as CSV all the same$", ""),
            Arguments.of(f, "--help", 0, "(?s)^Usage: corvassa-fit.*--target=FILE.*Exit status:.*names the file and the line", "^$", ""),
            Arguments.of(f, "--target $/target.txt -o $/f1.conf --plot $/f1.png --csv $/f1.csv", 0,
                    "^fit: rms \\d+\\.\\d\\d dB, max \\d+\\.\\d\\d dB at \\S+ k?Hz \\(20 Hz to 20 kHz\\), level -?\\d+\\.\\d dB\nwrote \\S+/f1.conf\nwrote \\S+/f1.png\nwrote \\S+/f1.csv\n$", "^$", ""),
            Arguments.of(f, "--target $/target.txt -o - -q", 0, "^bass_boost 0.0\nt", "^$", ""),
            // Files in none of the formats, lines that do not parse: exit 2, one line with the file and line, nothing written.
            Arguments.of(f, "--target $/broken.txt -o $/f2.conf --plot $/f2.png", 2, "^$",
                    "^corvassa-fit: \\S+/broken.txt line 3: \"1,5x\" is not a number$", "f2.conf f2.png"),
            Arguments.of(f, "--target $/target.txt --measured $/in.wav -o $/f2.conf", 2, "^$",
                    "^corvassa-fit: \\S+/in.wav line 1: not a text file", "f2.conf"),
            Arguments.of(f, "--target $/backwards.txt -o $/f2.conf", 2, "^$",
                    "^corvassa-fit: \\S+/backwards.txt line 1: entry 3: the frequency 30 Hz is not above the one before it \\(40 Hz\\): frequencies must increase$", "f2.conf"),
            Arguments.of(f, "--target $/few.csv -o $/f2.conf", 2, "^$",
                    "^corvassa-fit: \\S+/few.csv: 5 points from 20 Hz to 320 Hz; the fit needs at least 8$", "f2.conf"),
            Arguments.of(f, "--target $/target.txt --range 1000-2000 -o $/f2.conf", 2, "^$",
                    "^corvassa-fit: \\S+/target.txt: [0-7] points from 1 kHz to 2 kHz; the fit needs at least 8$", "f2.conf"),
            Arguments.of(f, "--target $/missing.txt -o $/f2.conf", 1, "^$", "^corvassa-fit: cannot read \\S+/missing.txt: no such file$", "f2.conf"),
            Arguments.of(f, "--target $/target.txt -o $/target.txt", 1, "^$", "cannot write \\S+/target.txt: it is an input", ""),
            Arguments.of(f, "--target $/target.txt --config $/good.conf -o $/good.conf", 1, "^$", "cannot write \\S+/good.conf: it is an input", ""),
            Arguments.of(f, "--target $/target.txt -o $/f2.conf --csv $/nodir/f.csv", 1, "^$", "cannot write \\S+/nodir/f.csv: the folder", "f2.conf"),
            Arguments.of(f, "--target $/target.txt --config $/typo.conf --strict -o $/f2.conf", 3, "^$", "typo.conf has 1 line the library skips", "f2.conf"),
            Arguments.of(f, "--target $/target.txt --config $/unstable.conf -o $/f2.conf", 2, "^$",
                    "^corvassa-fit: clarity 3 leaves its filter unstable \\(the chain's response grows without bound\\)", "f2.conf"),
            Arguments.of(f, "--target $/target.txt --config $/unstable.conf --free clarity -o $/f4.conf", 0, "^fit: ", "", ""),
            Arguments.of(f, "--target $/target.txt -o $/f2.conf --free spatial_width", 2, "^$",
                    "^corvassa-fit: --free: spatial_width does not shape the response the fit follows", "f2.conf"),
            Arguments.of(f, "--target $/target.txt -o $/f2.conf --free bass", 2, "^$", "--free: \"bass\" is not a key", "f2.conf"),
            Arguments.of(f, "--target $/target.txt -o $/f2.conf --range 20000-20", 2, "^$", "--range needs 1 Hz <= LO < HI", "f2.conf"),
            Arguments.of(f, "--target $/target.txt -o $/f2.conf --headroom -1", 2, "^$", "--headroom takes 0 to 60 dB", "f2.conf"),
            Arguments.of(f, "--target $/target.txt -o $/f2.conf --csv $/f2.conf", 2, "^$", "two outputs name", "f2.conf"),
            Arguments.of(f, "-o $/f2.conf", 2, "^$", "missing required option: '--target=FILE'", "f2.conf"),
            Arguments.of(f, "--target $/target.txt -o $/f3.conf --rate 32000", 0, "\\(20 Hz to 15.2 kHz\\)",
                    "^corvassa-fit: warning: the range ends at 15.2 kHz, below half the rate; the chain cannot shape what lies above$", ""));
    }

    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("commandLines")
    void commandLine(String tool, String args, int status, String out, String err, String absent) throws Exception {
        List<String> argv = new ArrayList<>();
        List<Consumer<ProcessBuilder>> redirects = new ArrayList<>();
        for (String a : args.replace("$", dir.toString()).split(" ")) {
            if (a.startsWith(">>")) {
                redirects.add(b -> b.redirectOutput(Redirect.appendTo(Path.of(a.substring(2)).toFile())));
            } else if (a.startsWith(">")) {
                redirects.add(b -> b.redirectOutput(Path.of(a.substring(1)).toFile()));
            } else if (a.startsWith("<")) {
                redirects.add(b -> b.redirectInput(Path.of(a.substring(1)).toFile()));
            } else {
                argv.add(a);
            }
        }
        Run run = run(tool, argv, null, b -> redirects.forEach(r -> r.accept(b)));
        String errText = String.join("\n", run.errLines());
        assertEquals(status, run.status, run.err);
        assertMatches(out, run.outText());
        assertMatches(err, errText);
        if (status == 1 || status == 2) assertEquals(1, run.errLines().size(), "one line: " + run.err);
        assertFalse(run.err.lines().anyMatch(String::isBlank), "a blank line: " + run.err);
        if (argv.contains("-q")) assertEquals(run.errLines(), run.err.lines().collect(Collectors.toList()), "-q");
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

    /**
     * The help breaks lines only between words, at any width: the same words
     * at 55, 80 and 132 columns (COLUMNS), no line wider than the width
     * unless it is one word, and none of the words that Java's line rules
     * would split at a dot ("-o=OUT." / "conf", "+12." / "04 dB"). The
     * examples, which are commands, are never broken.
     */
    @ParameterizedTest
    @CsvSource({"corvassa-render, +12.04 OUTPUT.wav.", "corvassa-response, +12.04 8000x8000",
            "corvassa-fit, -o=OUT.conf (examples/flat.conf)."})
    void helpBreaksLinesOnlyBetweenWords(String tool, String wholeWords) throws Exception {
        List<String> reference = null;
        for (int width : new int[] {55, 80, 132}) {
            Run help = run(tool, List.of("--help"), null, b -> b.environment().put("COLUMNS", String.valueOf(width)));
            assertEquals(0, help.status, help.err);
            String text = help.outText();
            String body = text.substring(0, text.indexOf("\nExamples:"));
            for (String line : body.split("\n")) {
                assertTrue(line.length() <= width || !line.trim().contains(" "), width + ": " + line);
            }
            List<String> words = Arrays.asList(text.trim().split("\\s+"));
            if (reference == null) reference = words;
            assertEquals(reference, words, "at " + width + " columns");
            for (String word : wholeWords.split(" ")) assertTrue(words.contains(word), word + " in:\n" + text);
        }
    }

    /** Text without its whitespace: the help wraps lines where it likes. */
    private static String words(String text) {
        return text.replaceAll("\\s+", "");
    }

    /**
     * Progress is drawn only when standard error is a terminal (here one that
     * script(1) opens); in a pipe or a log it would be noise.
     */
    @Test
    void progressOnlyOnATerminal() throws Exception {
        Run piped = run(RenderTool.NAME, List.of("--demo", dir.resolve("progress-piped.wav").toString()), null);
        assertEquals(0, piped.status, piped.err);
        assertFalse(Pattern.compile("\\d%").matcher(piped.err).find(), piped.err);

        String launcher = Path.of(System.getProperty("corvassa.bin"), RenderTool.NAME).toString();
        Process p = new ProcessBuilder("script", "-qec", launcher + " --demo " + dir.resolve("progress-terminal.wav"),
                "/dev/null").redirectErrorStream(true).start();
        p.getOutputStream().close();
        String terminal = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        assertEquals(0, p.exitValue(), terminal);
        assertTrue(terminal.contains("\r[" + "#".repeat(40) + "] 100%"), terminal);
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

    /** Data for standard output whose reader has gone: one line and a failing status, from both tools. */
    @ParameterizedTest
    @CsvSource({"corvassa-render, --demo -", "corvassa-response, -", "corvassa-response, --csv - $/p6.png"})
    void standardOutputClosedByItsReader(String tool, String args) throws Exception {
        String launcher = Path.of(System.getProperty("corvassa.bin"), tool).toString();
        List<String> command = new ArrayList<>(List.of(launcher, "-q"));
        for (String a : args.split(" ")) command.add(a.replace("$", dir.toString()));
        Process p = new ProcessBuilder(command).start();
        p.getInputStream().close();  // before the tool has written anything
        String err = new String(p.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        assertEquals(1, p.exitValue(), err);
        assertEquals(tool + ": cannot write standard output: the pipe was closed by the program reading it\n", err);
        assertFalse(Files.exists(dir.resolve("p6.png")));
        assertNoTemporaryFiles();
    }

    /**
     * A header and then zeros without end through a pipe: the walk to the
     * samples stops at once (run() fails a run still going after 60 s).
     */
    @Test
    void endlessChunksThroughAPipeAreRefusedQuickly() throws Exception {
        InputStream endless = new InputStream() {
            private final byte[] header = Arrays.copyOf("RIFF\0\0\0\0WAVE".getBytes(StandardCharsets.US_ASCII), 12);
            private long at;

            @Override
            public int read() {
                return at < header.length ? header[(int) at++] : 0;
            }

            @Override
            public int read(byte[] b, int off, int len) {
                for (int k = 0; k < len; k++) b[off + k] = (byte) read();
                return len;
            }
        };
        Run run = run(RenderTool.NAME, List.of("-q", "-", dir.resolve("o20.wav").toString()), endless, null);
        assertEquals(1, run.status, run.err);
        assertEquals("corvassa-render: cannot read standard input: more than 1000 chunks before the samples\n", run.err);
        assertFalse(Files.exists(dir.resolve("o20.wav")));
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
        Run again = run(RenderTool.NAME, List.of("-q", "-y", dir.resolve("cut.wav").toString(), fresh.toString()), null);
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
        Process render = new ProcessBuilder(Path.of(bin, RenderTool.NAME).toString(), "-q", "-y", "-", wav.toString())
                .redirectError(dir.resolve("kept.wav.err").toFile()).start();
        render.getOutputStream().write(header);
        render.getOutputStream().write(new byte[4 * 48000]);
        render.getOutputStream().flush();
        interruptOnceWriting(render, "kept.wav");
        Process response = new ProcessBuilder(Path.of(bin, ResponseTool.NAME).toString(), "-q", "-y", "--effects",
                "--rate", "384000", "--size", "8000x8000", png.toString())
                .redirectError(dir.resolve("kept.png.err").toFile()).start();
        interruptOnceWriting(response, "kept.png");
        assertEquals("an older render", Files.readString(wav));
        assertEquals("an older plot", Files.readString(png));
        assertNoTemporaryFiles();
        assertEquals("", Files.readString(dir.resolve("kept.wav.err")));
        assertEquals("", Files.readString(dir.resolve("kept.png.err")));
    }

    /**
     * Ctrl-C, and then the input ends (as when the whole pipeline is
     * stopped): the render's next write finds its temporary file removed.
     * The JVM's end is held until the render has reacted to that, so the
     * reaction shows every time: still status 130, nothing on standard
     * error (no failure reported), the old output as it was.
     */
    @Test
    void ctrlCAndThenTheEndOfTheInput() throws Exception {
        Path folder = Files.createDirectory(dir.resolve("held"));
        Path wav = Files.writeString(folder.resolve("kept.wav"), "an older render");
        Path err = dir.resolve("held.err");
        List<String> command = new ArrayList<>(List.of(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp", classPath(),
                HeldShutdown.class.getName(), "-q", "-y", "-", wav.toString()));
        Process render = new ProcessBuilder(command).redirectError(err.toFile()).start();
        OutputStream stdin = render.getOutputStream();
        stdin.write(WavWriter.header(WavWriter.Format.PCM16, 2, 48000, 48000 * 60));
        stdin.write(new byte[4 * 48000]);
        stdin.flush();
        awaitTemporary(render, folder, "kept.wav");
        assertTrue(new ProcessBuilder("kill", "-INT", String.valueOf(render.pid())).start().waitFor(10, TimeUnit.SECONDS));
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (temporaryExists(folder, "kept.wav")) {
            assertTrue(System.nanoTime() < deadline, "the temporary file stays after Ctrl-C");
            Thread.sleep(5);
        }
        stdin.close();
        assertTrue(render.waitFor(60, TimeUnit.SECONDS), "still running after Ctrl-C");
        assertEquals("", Files.readString(err));
        assertEquals(130, render.exitValue());
        assertEquals("an older render", Files.readString(wav));
        try (Stream<Path> files = Files.list(folder)) {
            assertEquals(List.of("kept.wav"), files.map(f -> f.getFileName().toString()).collect(Collectors.toList()));
        }
    }

    /** The jars of the library, the tools, picocli and these tests, for a JVM of a test's own. */
    private static String classPath() throws Exception {
        List<String> jars = new ArrayList<>();
        for (Class<?> c : List.of(com.example.Corvassa.class, RenderTool.class, picocli.CommandLine.class,
                HeldShutdown.class)) {
            jars.add(Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString());
        }
        return String.join(":", jars);
    }

    private static void interruptOnceWriting(Process p, String output) throws Exception {
        awaitTemporary(p, dir, output);
        interrupt(p);
    }

    private static void awaitTemporary(Process p, Path folder, String output) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!temporaryExists(folder, output)) {
            assertTrue(p.isAlive() && System.nanoTime() < deadline, "no temporary file for " + output);
            Thread.sleep(5);
        }
    }

    private static void interrupt(Process p) throws Exception {
        Process kill = new ProcessBuilder("kill", "-INT", String.valueOf(p.pid())).start();
        assertTrue(kill.waitFor(10, TimeUnit.SECONDS));
        assertTrue(p.waitFor(30, TimeUnit.SECONDS), "still running after Ctrl-C");
        assertEquals(130, p.exitValue());
    }

    private static boolean temporaryExists(Path folder, String output) throws IOException {
        try (Stream<Path> files = Files.list(folder)) {
            return files.anyMatch(f -> f.getFileName().toString().startsWith("." + output + "."));
        }
    }

    /**
     * The output's folder renamed while the file is written: after Ctrl-C the
     * old output is as it was, after a complete run the new one is in place
     * with the old one's mode, and in neither case does a temporary file
     * stay or is anything printed.
     */
    @ParameterizedTest
    @ValueSource(booleans = {true, false})
    void outputFolderRenamedDuringTheWrite(boolean interrupted) throws Exception {
        Path folder = Files.createDirectory(dir.resolve("writing-" + interrupted));
        Path renamed = dir.resolve("renamed-" + interrupted);
        Path wav = Files.writeString(folder.resolve("kept.wav"), "an older render");
        Files.setPosixFilePermissions(wav, PosixFilePermissions.fromString("rw-rw----"));
        Process render = new ProcessBuilder(Path.of(System.getProperty("corvassa.bin"), RenderTool.NAME).toString(),
                "-q", "-y", "-", wav.toString()).redirectError(dir.resolve("renamed-" + interrupted + ".err").toFile())
                .start();
        OutputStream stdin = render.getOutputStream();
        stdin.write(WavWriter.header(WavWriter.Format.PCM16, 2, 48000, 48000));
        stdin.write(new byte[4 * 24000]);
        stdin.flush();
        awaitTemporary(render, folder, "kept.wav");
        Files.move(folder, renamed);
        if (interrupted) {
            interrupt(render);
            assertEquals("an older render", Files.readString(renamed.resolve("kept.wav")));
        } else {
            stdin.write(new byte[4 * 24000]);
            stdin.close();
            assertTrue(render.waitFor(30, TimeUnit.SECONDS));
            assertEquals(0, render.exitValue());
            int header = WavWriter.header(WavWriter.Format.FLOAT32, 2, 48000, 48000).length;
            assertEquals(header + 8 * 48000, Files.size(renamed.resolve("kept.wav")));
            assertEquals("rw-rw----",
                    PosixFilePermissions.toString(Files.getPosixFilePermissions(renamed.resolve("kept.wav"))));
        }
        try (Stream<Path> files = Files.list(renamed)) {
            assertEquals(List.of("kept.wav"), files.map(f -> f.getFileName().toString()).collect(Collectors.toList()));
        }
        assertEquals("", Files.readString(dir.resolve("renamed-" + interrupted + ".err")));
    }
}
