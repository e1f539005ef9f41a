package com.example.tools;

import com.example.Corvassa;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;

/**
 * corvassa-render: runs a WAV file (or the built-in demo piece) through the
 * library block by block, exactly as an app calls it, and writes the result.
 */
public final class RenderTool {
    static final String USAGE = "usage: corvassa-render [--config FILE] [--device TEXT] [--block FRAMES]"
            + " [--params B,T,W,C,V,R] [--eq G1,...,G10] [--pcm16] (INPUT.wav | --demo [--dry]) OUTPUT.wav";
    private static final long PROGRESS_AFTER_SECONDS = 3;

    private final Settings settings = new Settings();
    private int blockFrames = 480;
    private boolean pcm16;
    private boolean demo;
    private boolean dry;
    private Path input;
    private Path output;

    /** What one run measured; the summary prints it. */
    static final class Result {
        final LevelMeter in = new LevelMeter();
        final LevelMeter out = new LevelMeter();
        long clipped;
        long frames;
        double seconds;
    }

    private RenderTool() {}

    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err, System.console() != null));
    }

    /** Runs the tool; returns the exit status (0 done, 1 failed, 2 bad command line). */
    static int run(String[] args, PrintStream out, PrintStream err, boolean terminal) {
        RenderTool tool = new RenderTool();
        try {
            if (!tool.parse(args)) {
                out.println(USAGE);
                return 0;
            }
        } catch (UsageException e) {
            err.println("corvassa-render: " + e.getMessage() + " (--help for usage)");
            return 2;
        }
        try (SampleSource source = tool.openSource()) {
            Result result = tool.render(source, err, terminal);
            tool.printSummary(source, result, out);
            return 0;
        } catch (IOException e) {
            err.println("corvassa-render: " + e.getMessage());
            return 1;
        } finally {
            Chain.close();
        }
    }

    /** False for --help. */
    private boolean parse(String[] args) throws UsageException {
        List<Path> files = new ArrayList<>();
        for (int i = 0; i < args.length;) {
            int next = settings.parseOption(args, i);
            if (next != i) {
                i = next;
                continue;
            }
            switch (args[i]) {
                case "--help":
                case "-h":
                    return false;
                case "--block":
                    String text = Settings.value(args, i);
                    try {
                        blockFrames = Integer.parseInt(text);
                    } catch (NumberFormatException e) {
                        blockFrames = 0;
                    }
                    if (blockFrames < 1) throw new UsageException("--block takes a positive number of frames");
                    i += 2;
                    break;
                case "--pcm16":
                    pcm16 = true;
                    i++;
                    break;
                case "--demo":
                    demo = true;
                    i++;
                    break;
                case "--dry":
                    dry = true;
                    i++;
                    break;
                default:
                    if (args[i].startsWith("--")) throw new UsageException("unknown option " + args[i]);
                    files.add(Path.of(args[i]));
                    i++;
            }
        }
        if (dry && !demo) throw new UsageException("--dry goes with --demo");
        if (files.size() != (demo ? 1 : 2)) {
            throw new UsageException(demo ? "--demo takes one OUTPUT.wav" : "needs INPUT.wav and OUTPUT.wav");
        }
        input = demo ? null : files.get(0);
        output = files.get(files.size() - 1);
        return true;
    }

    private SampleSource openSource() throws IOException {
        if (demo) {
            return new ArraySource(DemoPiece.samples(), DemoPiece.CHANNELS, DemoPiece.RATE);
        }
        try {
            return WavSource.open(input);
        } catch (IOException e) {
            throw new IOException("cannot read " + input + ": " + e.getMessage(), e);
        }
    }

    /**
     * Writes to a temporary file next to the output and renames it when
     * complete, so the output name never holds a partial file.
     */
    private Result render(SampleSource source, PrintStream err, boolean terminal) throws IOException {
        Result result = new Result();
        Path directory = output.toAbsolutePath().getParent();
        Path temporary = Files.createTempFile(directory, "." + output.getFileName(), ".part");
        temporary.toFile().deleteOnExit();
        try {
            if (!dry) Chain.open(settings);
            // Without a file the library logs that it could not open one; on
            // a desktop that text lands on standard error without a line end.
            if (!dry && settings.configPath == null) err.println();
            boolean showProgress = source.frames() > PROGRESS_AFTER_SECONDS * source.sampleRate();
            Progress progress = showProgress ? new Progress(err, terminal, source.frames()) : null;
            float rate = source.sampleRate();
            AudioFormat format = pcm16 ? SampleCodec.pcm16(rate, source.channels())
                                       : SampleCodec.float32(rate, source.channels());
            long start = System.nanoTime();
            BlockStream blocks = new BlockStream(source, result, progress);
            AudioSystem.write(new AudioInputStream(blocks, format, source.frames()), AudioFileFormat.Type.WAVE,
                    temporary.toFile());
            if (blocks.failure != null) throw blocks.failure;
            result.seconds = (System.nanoTime() - start) / 1e9;
            Files.move(temporary, output, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temporary);
        }
        return result;
    }

    /** The processed output as bytes, produced one block at a time while the writer reads. */
    private final class BlockStream extends InputStream {
        private final SampleSource source;
        private final Result result;
        private final Progress progress;
        private final float[] block;
        private byte[] bytes = new byte[0];
        private int position;
        private int length;
        IOException failure;  // the writer may swallow exceptions from read

        BlockStream(SampleSource source, Result result, Progress progress) {
            this.source = source;
            this.result = result;
            this.progress = progress;
            this.block = new float[blockFrames * source.channels()];
        }

        @Override
        public int read() throws IOException {
            byte[] one = new byte[1];
            return read(one, 0, 1) < 0 ? -1 : one[0] & 0xff;
        }

        @Override
        public int read(byte[] target, int offset, int count) throws IOException {
            if (position == length && !nextBlock()) return -1;
            int n = Math.min(count, length - position);
            System.arraycopy(bytes, position, target, offset, n);
            position += n;
            return n;
        }

        private boolean nextBlock() throws IOException {
            int frames;
            try {
                frames = source.read(block);
            } catch (IOException e) {
                failure = e;
                throw e;
            }
            if (frames == 0) return false;
            int channels = source.channels();
            // processAudio works on the whole array: a short last block gets its own.
            float[] samples = frames == blockFrames ? block : Arrays.copyOf(block, frames * channels);
            result.in.add(samples, samples.length);
            if (!dry) Corvassa.processAudio(samples, channels, source.sampleRate());
            result.out.add(samples, samples.length);
            int sampleBytes = pcm16 ? 2 : 4;
            if (bytes.length < samples.length * sampleBytes) bytes = new byte[samples.length * sampleBytes];
            if (pcm16) {
                result.clipped += SampleCodec.encodePcm16(samples, samples.length, bytes);
            } else {
                SampleCodec.encodeFloat32(samples, samples.length, bytes);
            }
            length = samples.length * sampleBytes;
            position = 0;
            result.frames += frames;
            if (progress != null) progress.update(result.frames);
            return true;
        }
    }

    private void printSummary(SampleSource source, Result result, PrintStream out) {
        double audioSeconds = result.frames / (double) source.sampleRate();
        out.println("input:   " + (demo ? "demo piece" : input) + " (" + source.describe() + ")");
        out.println("output:  " + output + " (" + (pcm16 ? "PCM 16-bit" : "float 32-bit") + ")");
        out.println("chain:   " + (dry ? "none (--dry)" : settings.describe() + ", blocks of " + blockFrames));
        out.println("peak:    in " + LevelMeter.format(result.in.peakDb()) + " dBFS, out "
                + LevelMeter.format(result.out.peakDb()) + " dBFS");
        out.println("rms:     in " + LevelMeter.format(result.in.rmsDb()) + " dBFS, out "
                + LevelMeter.format(result.out.rmsDb()) + " dBFS");
        out.println("clipped: " + (pcm16 ? result.clipped + " samples" : "none (float output)"));
        out.println(String.format("speed:   %.0fx real time (%.2f s of audio in %.2f s)",
                audioSeconds / result.seconds, audioSeconds, result.seconds));
    }
}
