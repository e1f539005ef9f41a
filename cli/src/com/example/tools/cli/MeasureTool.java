package com.example.tools.cli;

import com.example.tools.fit.FitReport;
import com.example.tools.fit.TargetCurve;
import com.example.tools.fit.TargetFile;
import com.example.tools.measure.MeasureInputs;
import com.example.tools.measure.MeasureReport;
import com.example.tools.measure.SweepAnalysis;
import com.example.tools.measure.SweepFile;
import com.example.tools.measure.SweepSignal;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;

/**
 * corvassa-measure: writes a sine sweep to play on a device, and analyses a
 * recording of it into the response (and distortion) the fit reads.
 */
@Command(name = MeasureTool.NAME, mixinStandardHelpOptions = true, versionProvider = Version.class,
        sortOptions = false, usageHelpAutoWidth = true,
        subcommands = {MeasureTool.Sweep.class, MeasureTool.Analyse.class},
        description = {
            "Measures a speaker with a sine sweep: \"sweep\" writes the sweep to play on the device, \"analyse\""
                + " turns a recording of it into the speaker's response as REW-style text, which corvassa-fit"
                + " --measured reads as it is.",
            ""},
        footer = {"%nExamples:",
            "  corvassa-measure sweep sweep.wav",
            "  corvassa-measure analyse --sweep sweep.wav recording.wav -o speaker.txt --plot speaker.png",
            "  corvassa-fit --measured speaker.txt --target target.csv -o speaker.conf"})
public final class MeasureTool extends CommandLines.Tool implements Callable<Integer> {
    public static final String NAME = "corvassa-measure";


    private MeasureTool() {}

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the tool with its arguments (a subcommand and its options); returns the exit status. */
    public static int run(String[] args, PrintStream out, PrintStream err) {
        return run(NAME, args, out, err);
    }

    /** The same, its messages named {@code name} (as a subcommand of corvassa). */
    static int run(String name, String[] args, PrintStream out, PrintStream err) {
        Map<String, String> status = CommandLines.exitStatus();
        status.put("2", "the command line is not understood, or the recording cannot be analysed (another rate,"
                + " no sweep in it, a clock too far off); nothing was written");
        status.remove("3");
        return new MeasureTool().run(name, args, out, err, status);
    }

    @Override
    public Integer call() {
        err.println(name + ": give a subcommand, sweep or analyse (--help for usage)");
        return CommandLines.USAGE;
    }

    /** corvassa-measure sweep: the signal to play. */
    @Command(name = "sweep", mixinStandardHelpOptions = true, versionProvider = MeasureTool.ToolVersion.class, sortOptions = false,
            usageHelpAutoWidth = true,
            description = {
                "Writes an exponential sine sweep as a 24-bit WAV to play on the device: lead-in silence, a timing"
                    + " marker (a 0.1 s chirp), the sweep with short fades at both ends, a second of silence, the"
                    + " marker again and a short tail. The markers let the analysis find the sweep in a recording"
                    + " made on another device and measure how fast that device's clock runs; the file carries"
                    + " its parameters, so the analysis needs nothing else.",
                ""})
    static final class Sweep implements Callable<Integer> {
        @ParentCommand MeasureTool tool;

        @Option(names = "--rate", order = 1, paramLabel = "HZ", defaultValue = "48000",
                description = "Sample rate, 8000 to 384000 Hz (default: ${DEFAULT-VALUE}).")
        int rate;

        @Option(names = "--from", order = 2, paramLabel = "HZ", defaultValue = "20",
                description = "Where the sweep starts (default: ${DEFAULT-VALUE} Hz).")
        double from;

        @Option(names = "--to", order = 3, paramLabel = "HZ",
                description = "Where it ends (default: the lower of 20000 Hz and 95 %% of half the rate; a larger"
                        + " value is refused).")
        Double to;

        @Option(names = "--seconds", order = 4, paramLabel = "S", defaultValue = "10",
                description = "The sweep's length, 1 to 60 s (default: ${DEFAULT-VALUE}).")
        double seconds;

        @Option(names = "--level", order = 5, paramLabel = "DBFS", defaultValue = "-12",
                description = "The sweep's peak level, -60 to 0 dBFS (default: ${DEFAULT-VALUE}).")
        double level;

        @Option(names = "--lead-in", order = 6, paramLabel = "S", defaultValue = "2",
                description = "Silence before the first marker, 0.5 to 30 s (default: ${DEFAULT-VALUE}): long"
                        + " enough for a fresh chain's compressor to settle when the sweep is rendered through it.")
        double leadIn;

        @Option(names = "--channels", order = 7, paramLabel = "N", defaultValue = "1",
                description = "1 or 2 (default: ${DEFAULT-VALUE}).")
        int channels;

        @Option(names = "--play", order = 8, paramLabel = "WHICH", defaultValue = "both",
                description = "With --channels 2: the channel that plays, left, right or both (default:"
                        + " ${DEFAULT-VALUE}); the other is silent.")
        String play;

        @Option(names = {"-q", "--quiet"}, order = 30, description = "Print nothing but warnings and errors.")
        boolean quiet;

        @Option(names = {"-y", "--overwrite"}, order = 31, description = CommonOptions.OVERWRITE_HELP)
        boolean overwrite;

        @Parameters(paramLabel = "SWEEP.wav", description = "The file written (\"-\": standard output).")
        String output;

        @Override
        public Integer call() {
            SweepSignal.Play which = null;
            for (SweepSignal.Play p : SweepSignal.Play.values()) {
                if (p.name().equalsIgnoreCase(play)) which = p;
            }
            String problem = which == null ? "--play: \"" + play + "\" is not left, right or both" : null;
            SweepSignal sweep = null;
            if (problem == null) {
                sweep = new SweepSignal(rate, from, to == null ? SweepSignal.defaultTo(rate) : to, seconds, level,
                        leadIn, channels, which);
                problem = sweep.problem();
            }
            SweepSignal signal = sweep;
            return CommandLines.perform(tool.name, problem, tool.err, () -> write(signal));
        }

        private void write(SweepSignal sweep) throws IOException {
            try (OutputFile file = OutputFile.create(output, List.of(), overwrite)) {
                CommandLines.checkExtension(tool.name, output, ".wav", tool.err);
                file.write(stream -> SweepFile.write(sweep, stream));
                file.commit();
                PrintStream messages = file.isStandardOutput() ? tool.err : tool.out;
                if (!quiet) {
                    messages.println(String.format(Locale.ROOT,
                            "sweep:   %s to %s in %s s at %s dBFS; it starts %.2f s into the file", FitReport.hz(sweep.from),
                            FitReport.hz(sweep.to), number(sweep.seconds), number(sweep.levelDb),
                            sweep.sweepStart() / (double) sweep.rate));
                    messages.println("wrote " + file.describe() + " (" + (sweep.channels == 1 ? "mono"
                            : "stereo, " + sweep.play.name().toLowerCase(Locale.ROOT) + " playing") + ", "
                            + sweep.rate + " Hz, 24-bit, "
                            + String.format(Locale.ROOT, "%.2f s)", sweep.length() / (double) sweep.rate));
                }
                CommandLines.checkPrinted(tool.out);
            }
        }
    }

    /** corvassa-measure analyse: a recording of the sweep into a response. */
    @Command(name = "analyse", aliases = "analyze", mixinStandardHelpOptions = true,
            versionProvider = MeasureTool.ToolVersion.class,
            sortOptions = false, usageHelpAutoWidth = true,
            description = {
                "Finds the sweep in RECORDING.wav, deconvolves it with the sweep's inverse filter, gates the"
                    + " linear impulse response (the harmonics' responses lie apart from it) and writes its"
                    + " magnitude as REW-style text: \"* \" header lines saying what was measured and how, then"
                    + " rows of Freq(Hz) SPL(dB) Phase(degrees), 48 points an octave. The level is relative to the"
                    + " sweep as played: a recording that is the sweep file itself reads 0 dB.",
                "It reports the delay, the recorder's clock against the player's (corrected up to 0.5 %%), the"
                    + " noise floor and signal-to-noise ratio per octave, and warns of clipping. A recording at"
                    + " another rate than the sweep, or one without the sweep, is refused (exit status 2).",
                ""})
    static final class Analyse implements Callable<Integer> {
        @ParentCommand MeasureTool tool;

        @Option(names = "--sweep", order = 1, required = true, paramLabel = "SWEEP.wav",
                description = "The sweep file that was played, as corvassa-measure sweep wrote it.")
        String sweepPath;

        @Option(names = {"-o", "--output"}, order = 2, required = true, paramLabel = "RESPONSE.txt",
                description = "The response written as text (\"-\": standard output).")
        String output;

        @Option(names = "--gate", order = 3, paramLabel = "MS", defaultValue = "10",
                description = "How long after the response's peak the impulse response is kept, 1 to 300 ms"
                        + " (default: ${DEFAULT-VALUE}): reflections arriving later are left out, and the response"
                        + " is reliable above about 2000/MS Hz (200 Hz by default). A longer gate reaches lower"
                        + " but keeps the room's reflections in.")
        double gateMs;

        @Option(names = "--smooth", order = 4, paramLabel = "1/N", defaultValue = "1/12",
                description = "Smoothing: 1/3, 1/6, 1/12 (an octave's fraction the power is averaged over) or"
                        + " none (default: ${DEFAULT-VALUE}).")
        String smooth;

        @Option(names = "--mic-cal", order = 5, paramLabel = "FILE",
                description = "A microphone's calibration (frequency and dB, in any format corvassa-fit reads),"
                        + " subtracted from the response; held at its end values outside its range.")
        String micCalPath;

        @Option(names = "--channel", order = 6, paramLabel = "N", defaultValue = "1",
                description = "The recording's channel that holds the microphone (default: ${DEFAULT-VALUE}).")
        int channel;

        @Option(names = "--csv", order = 7, paramLabel = "OUT.csv",
                description = "Also write the curves as CSV (with --distortion the harmonics and THD too).")
        String csv;

        @Option(names = "--plot", order = 8, paramLabel = "OUT.png", description = "Also draw the response.")
        String plot;

        @Option(names = "--distortion", order = 9,
                description = "Also measure the 2nd and 3rd harmonic and the THD (2nd to 5th) against the"
                        + " frequency played, relative to the response, in dB and %%.")
        boolean distortion;

        @Option(names = {"-q", "--quiet"}, order = 30, description = "Print nothing but warnings and errors.")
        boolean quiet;

        @Option(names = {"-y", "--overwrite"}, order = 31, description = CommonOptions.OVERWRITE_HELP)
        boolean overwrite;

        @Parameters(paramLabel = "RECORDING.wav", description = "The recording of the sweep played on the device.")
        String recordingPath;

        private int smoothing;

        @Override
        public Integer call() {
            return CommandLines.perform(tool.name, checkCommandLine(), tool.err, this::analyse);
        }

        private String checkCommandLine() {
            if (!(gateMs >= SweepAnalysis.MIN_GATE_MS && gateMs <= SweepAnalysis.MAX_GATE_MS)) {
                return "--gate: 1 to 300 ms";
            }
            switch (smooth.trim().toLowerCase(Locale.ROOT)) {
                case "none": smoothing = 0; break;
                case "1/3": smoothing = 3; break;
                case "1/6": smoothing = 6; break;
                case "1/12": smoothing = 12; break;
                default: return "--smooth: \"" + smooth + "\" is not 1/3, 1/6, 1/12 or none";
            }
            if (channel < 1) return "--channel: 1 or above";
            List<String> outputs = new ArrayList<>(List.of(output));
            if (csv != null) outputs.add(csv);
            if (plot != null) outputs.add(plot);
            return OutputFile.clash(outputs, "output");
        }

        private void analyse() throws IOException, CommandLines.BadInput {
            SweepSignal sweep = readSweep();
            TargetCurve micCal = null;
            if (micCalPath != null) {
                try {
                    micCal = TargetFile.read(Path.of(micCalPath), micCalPath, sweep.rate);
                } catch (TargetFile.BadFile e) {
                    throw new CommandLines.BadInput(e.getMessage());
                }
            }
            float[] recording = readRecording(sweep);
            List<Path> inputs = new ArrayList<>(List.of(Path.of(sweepPath), Path.of(recordingPath)));
            if (micCalPath != null) inputs.add(Path.of(micCalPath));
            try (OutputFile text = OutputFile.create(output, inputs, overwrite);
                    OutputFile table = csv == null ? null : OutputFile.create(csv, inputs, overwrite);
                    OutputFile png = plot == null ? null : OutputFile.create(plot, inputs, overwrite)) {
                CommandLines.checkExtension(tool.name, output, ".txt", tool.err);
                if (table != null) CommandLines.checkExtension(tool.name, csv, ".csv", tool.err);
                if (png != null) CommandLines.checkExtension(tool.name, plot, ".png", tool.err);
                SweepAnalysis.Result r;
                try {
                    r = new SweepAnalysis(sweep, gateMs, smoothing, distortion).analyse(recording);
                } catch (SweepAnalysis.Refused e) {
                    throw new CommandLines.BadInput(recordingPath + ": " + e.getMessage());
                }
                if (micCal != null) {
                    for (int i = 0; i < r.frequencies.length; i++) r.db[i] -= micCal.at(r.frequencies[i]);
                }
                MeasureReport report = new MeasureReport(sweep, r, Path.of(sweepPath).getFileName().toString(),
                        Path.of(recordingPath).getFileName().toString(), channel,
                        micCalPath == null ? null : Path.of(micCalPath).getFileName().toString());
                text.write(report::writeText);
                if (table != null) table.write(report::writeCsv);
                if (png != null) png.write(report::writePlot);
                text.commit();
                if (table != null) table.commit();
                if (png != null) png.commit();
                boolean toStandardOutput = text.isStandardOutput() || (table != null && table.isStandardOutput())
                        || (png != null && png.isStandardOutput());
                PrintStream messages = toStandardOutput ? tool.err : tool.out;
                if (!quiet) {
                    for (String line : report.summary()) messages.println(line);
                    for (OutputFile f : new OutputFile[] {text, table, png}) {
                        if (f != null) messages.println("wrote " + f.describe());
                    }
                }
                CommandLines.checkPrinted(tool.out);
            }
        }

        private SweepSignal readSweep() throws IOException, CommandLines.BadInput {
            try {
                return MeasureInputs.sweep(Path.of(sweepPath), sweepPath);
            } catch (MeasureInputs.Unusable e) {
                throw new CommandLines.BadInput(e.getMessage());
            }
        }

        private float[] readRecording(SweepSignal sweep) throws IOException, CommandLines.BadInput {
            try {
                MeasureInputs.Recording r = MeasureInputs.recording(Path.of(recordingPath), recordingPath, sweep,
                        channel);
                if (r.clipped > 0) tool.err.println(tool.name + ": warning: " + r.clipWarning(recordingPath));
                return r.samples;
            } catch (MeasureInputs.Unusable e) {
                throw new CommandLines.BadInput(e.getMessage());
            }
        }
    }

    /** The subcommands' --version names the tool, not the subcommand. */
    static final class ToolVersion implements picocli.CommandLine.IVersionProvider {
        @Override
        public String[] getVersion() {
            return new String[] {NAME + " " + Version.NUMBER + " (Corvassa)"};
        }
    }

    public static String number(double v) {
        String text = String.format(Locale.ROOT, "%.3f", v);
        text = text.replaceAll("0+$", "").replaceAll("\\.$", "");
        return text.equals("-0") ? "0" : text;
    }
}
