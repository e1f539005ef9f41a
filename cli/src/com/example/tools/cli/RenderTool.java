package com.example.tools.cli;

import com.example.Corvassa;
import com.example.tools.audio.ArraySource;
import com.example.tools.audio.DemoPiece;
import com.example.tools.audio.LevelMeter;
import com.example.tools.audio.SampleSource;
import com.example.tools.audio.WavSource;
import com.example.tools.audio.WavWriter;
import com.example.tools.library.BackgroundCount;
import com.example.tools.library.Chain;
import com.example.tools.library.CountingChain;
import com.example.tools.library.LibraryLog;
import com.example.tools.library.PlainReason;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;

/**
 * corvassa-render: runs a WAV file (or the built-in demo piece) through the
 * library block by block, exactly as an app calls it, and writes the result.
 */
@Command(name = RenderTool.NAME, mixinStandardHelpOptions = true, versionProvider = Version.class,
        sortOptions = false, usageHelpAutoWidth = true,
        description = {
            "Runs INPUT.wav (8-, 16-, 24-, 32-bit PCM or 32-bit float, any channel count and rate) through a"
                + " fresh Corvassa processor in blocks, exactly as an app calls processAudio, and writes"
                + " OUTPUT.wav as 32-bit float (the chain's output can exceed full scale) or 16-bit PCM.",
            "The file is written under a temporary name and renamed when complete; an output that is an input,"
                + " read-only or a folder is refused. A summary (levels, samples above full scale, speed) goes to"
                + " standard output, progress and warnings to standard error.",
            ""},
        footer = {"%nExamples:",
            "  corvassa-render --config examples/warm.conf song.wav song-warm.wav",
            "  corvassa-render --demo --pcm16 demo.wav",
            "  sox song.flac -t wav - | corvassa-render - - | sox -t wav - song-out.flac"})
public final class RenderTool extends CommandLines.Tool implements Callable<Integer> {
    static final String NAME = "corvassa-render";
    static final int MAX_BLOCK_FRAMES = 65536;
    // The longest array the JVM allocates, a few elements short of 2^31-1.
    public static final int MAX_BLOCK_SAMPLES = Integer.MAX_VALUE - 8;
    private static final long PROGRESS_AFTER_SECONDS = 3;

    @Mixin
    ChainOptions chainOptions;

    @Option(names = "--block", order = 10, paramLabel = "FRAMES", defaultValue = "480",
            description = "Frames per processAudio call, 1 to " + MAX_BLOCK_FRAMES
                    + " (default: ${DEFAULT-VALUE}); the last block is shorter.")
    int blockFrames;

    @Option(names = "--pcm16", order = 11,
            description = "Write 16-bit PCM instead of 32-bit float: samples are rounded to the nearest step and"
                    + " those beyond full scale are clipped (the summary counts them).")
    boolean pcm16;

    @Option(names = "--demo", order = 12,
            description = "Render the built-in ten-second stereo piece (48 kHz) instead of an input file;"
                    + " give only OUTPUT.wav.")
    boolean demo;

    @Option(names = "--dry", order = 13, description = "With --demo: write the piece unprocessed.")
    boolean dry;

    @Mixin
    WarmUp warmUp;

    @Parameters(paramLabel = "FILE", arity = "1..2",
            description = "INPUT.wav OUTPUT.wav, or with --demo OUTPUT.wav only. \"-\" is standard input or"
                    + " standard output (WAV in and out of a pipe); the summary then goes to standard error.")
    List<String> files;

    private boolean terminal;
    private String input;
    private String output;
    private ChainOptions.Run chain;

    /** What one run measured; the summary prints it. */
    static final class Result {
        final LevelMeter in = new LevelMeter();
        public final LevelMeter out = new LevelMeter();
        long clipped;
        long clippedInChain;
        long frames;
        double seconds;
    }

    private RenderTool() {}

    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err, Progress.standardErrorIsTerminal()));
    }

    /** Runs the tool; returns the exit status (see CommandLines). */
    public static int run(String[] args, PrintStream out, PrintStream err, boolean terminal) {
        return run(NAME, args, out, err, terminal);
    }

    /** As run, under another name (the corvassa command's "corvassa render"). */
    public static int run(String name, String[] args, PrintStream out, PrintStream err, boolean terminal) {
        RenderTool tool = new RenderTool();
        tool.terminal = terminal;
        return tool.runAndClose(name, args, out, err, CommandLines.exitStatus());
    }

    @Override
    public Integer call() {
        return CommandLines.perform(name, checkCommandLine(), err, this::renderFiles);
    }

    private void renderFiles() throws IOException, ChainOptions.StrictFailure {
        input = demo ? null : files.get(0);
        output = files.get(files.size() - 1);
        if (!dry) chain = chainOptions.run(name, err);
        try (SampleSource source = openSource()) {
            // What cannot be processed or written is refused before the output is touched.
            float[] block = new float[blockSamples(source.channels())];
            WavWriter.Format format = pcm16 ? WavWriter.Format.PCM16 : WavWriter.Format.FLOAT32;
            try {
                WavWriter.checkHeader(format, source.channels(), source.sampleRate());
            } catch (IOException e) {
                boolean pcm16Holds = !pcm16 && WavWriter.holds(WavWriter.Format.PCM16, source.channels(),
                        source.sampleRate());
                throw OutputFile.failure(outputName(), e.getMessage() + (pcm16Holds ? "; --pcm16 holds them" : ""));
            }
            try (OutputFile target = OutputFile.create(output, inputs(chainOptions.settings), chainOptions.common.overwrite)) {
                CommandLines.checkExtension(name, output, ".wav", err);
                Result result = render(source, target, format, block);
                target.commit();
                PrintStream summary = target.isStandardOutput() ? err : out;
                if (!chainOptions.common.quiet) printSummary(source, result, summary);
                warn(source, result);
                CommandLines.checkPrinted(out);
            }
        }
    }

    /** The samples of one block; a block that no Java array (so no processAudio call) holds is refused. */
    private int blockSamples(int channels) throws IOException {
        long samples = (long) blockFrames * channels;
        if (samples > MAX_BLOCK_SAMPLES) {
            throw new IOException("cannot render " + inputName() + ": a block of " + blockFrames + " frames of "
                    + channels + " channels holds " + samples + " samples, more than one processAudio call takes ("
                    + MAX_BLOCK_SAMPLES + "); give --block " + MAX_BLOCK_SAMPLES / channels + " or less");
        }
        return (int) samples;
    }

    private String checkCommandLine() {
        if (chainOptions.problem != null) return chainOptions.problem;
        if (blockFrames < 1 || blockFrames > MAX_BLOCK_FRAMES) {
            return "--block takes 1 to " + MAX_BLOCK_FRAMES + " frames";
        }
        if (dry && !demo) return "--dry goes with --demo";
        if (demo && files.size() != 1) return "--demo takes one OUTPUT.wav";
        if (!demo && files.size() != 2) return "needs INPUT.wav and OUTPUT.wav";
        if (dry && warmUp.requested()) return "--warm-up warms the chain up; it does not go with --dry";
        return warmUp.problem(!demo && files.get(0).equals(OutputFile.STANDARD_STREAM));
    }

    /** The files this run reads, which the output must not be. */
    private List<Path> inputs(Settings settings) {
        List<Path> paths = new ArrayList<>();
        if (input != null) {
            paths.add(input.equals(OutputFile.STANDARD_STREAM) ? Path.of("/dev/stdin") : Path.of(input));
        }
        if (settings.configPath != null) paths.add(Path.of(settings.configPath));
        return paths;
    }

    private SampleSource openSource() throws IOException {
        if (demo) return new ArraySource(DemoPiece.samples(), DemoPiece.CHANNELS, DemoPiece.RATE);
        try {
            if (input.equals(OutputFile.STANDARD_STREAM)) return WavSource.open(System.in);
            Path path = Path.of(input);
            if (Files.isDirectory(path)) throw new IOException("it is a folder");
            return WavSource.open(path);
        } catch (IOException e) {
            String name = input.equals(OutputFile.STANDARD_STREAM) ? "standard input" : input;
            throw new IOException("cannot read " + name + ": " + PlainReason.of(e), e);
        }
    }

    private Result render(SampleSource source, OutputFile target, WavWriter.Format format, float[] block)
            throws IOException {
        Result result = new Result();
        if (!dry) {
            // Without a file the library logs that it cannot open one; -q keeps that to itself.
            if (chainOptions.common.quiet && chainOptions.settings.configPath == null) LibraryLog.warningsOnly();
            Chain.open(chain);
        }
        // The audio comes from libcorvassa.so; the count from the same chain in the tools' library,
        // on a thread of its own. A warm-up runs through both, so that the count is of the chain that plays.
        CountingChain counting = dry ? null : CountingChain.open(chain);
        try (BackgroundCount counter = dry ? null
                : new BackgroundCount(counting, block.length, source.channels(), source.sampleRate())) {
            if (!dry && warmUp.requested()) warmUp(openSource(), counting);
            return render(source, target, format, block, result, counter);
        }
    }

    private Result render(SampleSource source, OutputFile target, WavWriter.Format format, float[] block,
            Result result, BackgroundCount counter) throws IOException {
        long total = source.frames();
        boolean showProgress = terminal && !chainOptions.common.quiet && total > PROGRESS_AFTER_SECONDS * source.sampleRate();
        Progress progress = showProgress ? new Progress(err, total) : null;
        int channels = source.channels();
        long start = System.nanoTime();
        try (WavWriter writer = target.isStandardOutput()
                ? WavWriter.toStream(target.stream(), format, channels, source.sampleRate(), total)
                : WavWriter.toFile(target.channel(), format, channels, source.sampleRate())) {
            int frames;
            while ((frames = read(source, block)) > 0) {
                // processAudio works on the whole array: a short last block gets its own.
                float[] samples = frames == blockFrames ? block : Arrays.copyOf(block, frames * channels);
                result.in.add(samples, samples.length);
                if (!dry) {
                    counter.add(samples, samples.length);
                    Corvassa.processAudio(samples, channels, source.sampleRate());
                }
                result.out.add(samples, samples.length);
                result.clipped += writer.write(samples, samples.length);
                result.frames += frames;
                if (progress != null) progress.update(result.frames);
            }
            writer.finish();
            if (writer.headerDisagrees()) {
                err.println(name + ": warning: the WAV header on standard output declares " + total
                        + " frames, but " + result.frames + " followed");
            }
        } catch (InputFailure e) {
            throw e;
        } catch (IOException e) {
            throw OutputFile.failure(target.describe(), PlainReason.of(e));
        }
        if (counter != null) result.clippedInChain = counter.clipped();
        result.seconds = (System.nanoTime() - start) / 1e9;
        return result;
    }

    /** The warm-up on a source of its own, which it closes; a read error is the input's. */
    private void warmUp(SampleSource first, CountingChain counting) throws IOException {
        try (first) {
            warmUp.run(first, blockFrames, (samples, channels, rate) -> {
                counting.count(samples, samples.length, channels, rate);
                Corvassa.processAudio(samples, channels, rate);
            });
        } catch (IOException e) {
            throw new InputFailure("cannot read " + inputName() + ": " + PlainReason.of(e), e);
        }
    }

    /** A read error of the input, worded already; any other error while rendering is the output's. */
    private static final class InputFailure extends IOException {
        private static final long serialVersionUID = 1L;

        InputFailure(String message, IOException cause) {
            super(message, cause);
        }
    }

    private int read(SampleSource source, float[] block) throws InputFailure {
        try {
            return source.read(block);
        } catch (IOException e) {
            throw new InputFailure("cannot read " + inputName() + ": " + PlainReason.of(e), e);
        }
    }

    private void warn(SampleSource source, Result result) {
        if (source instanceof WavSource && ((WavSource) source).endsEarly()) {
            WavSource wav = (WavSource) source;
            err.println(name + ": warning: " + inputName() + " ends after " + wav.seconds(wav.framesRead())
                    + " s of the " + wav.seconds(wav.declaredFrames()) + " s its header declares");
        }
        if (pcm16 && result.clipped > 0) {
            err.println(name + ": warning: " + result.out.share(result.clipped)
                    + " of the samples were beyond full scale and are clipped in the 16-bit output");
        } else if (!pcm16 && result.out.aboveFullScale() > 0) {
            err.println(name + ": warning: " + result.out.share(result.out.aboveFullScale())
                    + " of the samples are above full scale; a 16-bit export would clip them");
        }
        if (result.clippedInChain > 0) {
            err.println(name + ": warning: " + result.out.share(result.clippedInChain) + " of the samples were"
                    + " clipped inside the chain (the volume boost's gain took them beyond full scale); lower"
                    + " volume_boost or the boosts before it");
        }
    }

    private String inputName() {
        return demo ? "demo piece" : input.equals(OutputFile.STANDARD_STREAM) ? "standard input" : input;
    }

    private String outputName() {
        return output.equals(OutputFile.STANDARD_STREAM) ? "standard output" : output;
    }

    private void printSummary(SampleSource source, Result result, PrintStream summary) {
        double audioSeconds = result.frames / (double) source.sampleRate();
        String length = source instanceof WavSource && ((WavSource) source).endsEarly()
                ? ": the file ends early" : "";
        summary.println("input:   " + inputName() + " (" + source.describe() + length + ")");
        summary.println("output:  " + outputName() + " (" + (pcm16 ? "PCM 16-bit" : "float 32-bit") + ")");
        summary.println("chain:   " + (dry ? "none (--dry)" : chain.describe() + "; blocks of " + blockFrames));
        if (warmUp.requested()) summary.println("warm-up: " + warmUp.describe());
        summary.println("peak:    in " + LevelMeter.format(result.in.peakDb()) + " dBFS, out "
                + LevelMeter.format(result.out.peakDb()) + " dBFS");
        summary.println("rms:     in " + LevelMeter.format(result.in.rmsDb()) + " dBFS, out "
                + LevelMeter.format(result.out.rmsDb()) + " dBFS");
        LevelMeter o = result.out;
        if (pcm16) {
            summary.println("clipped: " + result.clipped + " samples (" + o.share(result.clipped) + ")");
        } else {
            summary.println("above:   " + o.aboveFullScale() + " samples above full scale ("
                    + o.share(o.aboveFullScale()) + "); 16-bit would clip " + o.clippedAt16Bits());
        }
        if (!dry) {
            summary.println("inside:  " + result.clippedInChain + " samples clipped inside the chain by the volume"
                    + " boost (" + o.share(result.clippedInChain) + ")");
        }
        String speed = result.seconds > 0 ? String.format("%.0fx real time", audioSeconds / result.seconds)
                : "too fast to time";
        summary.println(String.format("speed:   %s (%.2f s of audio in %.2f s)", speed, audioSeconds,
                result.seconds));
    }
}
