package com.example.tools;

import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.PrintStream;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Option;

/**
 * corvassa-fit: chooses values for the chain so that its response follows a
 * target (a correction file, or a target and a measurement), writes them as
 * a config file, and reports how close the library's measured response comes.
 */
@Command(name = FitTool.NAME, mixinStandardHelpOptions = true, versionProvider = Version.class,
        sortOptions = false, usageHelpAutoWidth = true,
        description = {
            "Fits the chain's values to a target curve and writes them as a config file of ${bundle:values.count}"
                + " keys. The"
                + " target is a GraphicEQ line, a parametric equalizer (Preamp and Filter lines, each filter the"
                + " cookbook biquad at --rate) or two columns of frequency and dB (text or CSV, an optional header,"
                + " comment lines starting with * or #, further columns such as a phase ignored).",
            "With --measured the chain corrects the measured response towards the target. The fit works on a"
                + " model of the chain made from the library's own mapping of the values; the result is then"
                + " measured through the library as corvassa-response measures it, and every figure printed comes"
                + " from that measurement: fit: rms, max error and where, the range, and the level.",
            ""},
        footer = {"%nExamples:",
            "  corvassa-fit --target GraphicEQ.txt -o corrected.conf",
            "  corvassa-fit --measured speaker.txt --target target.csv --range 150-16k \\",
            "      --headroom 1 -o speaker.conf --plot speaker.png"})
public final class FitTool implements Callable<Integer> {
    static final String NAME = "corvassa-fit";
    private static final int PLOT_WIDTH = 1200;
    private static final int PLOT_HEIGHT = 700;

    @Option(names = "--target", order = 1, required = true, paramLabel = "FILE",
            description = "The curve to follow: GraphicEQ, parametric or two-column text (its format is told"
                    + " by its content).")
    String targetPath;

    @Option(names = "--measured", order = 2, paramLabel = "FILE",
            description = "A measurement of the speaker or headphone (two-column text such as REW's export, or"
                    + " any target format). The chain then corrects it towards the target: the wanted curve is"
                    + " target minus measured, their level offset free.")
    String measuredPath;

    @Option(names = {"-o", "--output"}, order = 3, required = true, paramLabel = "OUT.conf",
            description = "The config file written: all ${bundle:values.count} keys, each value the shortest decimal that reads"
                    + " back as the fitted float.")
    String output;

    @Option(names = "--device", order = 4, paramLabel = "TEXT", defaultValue = "",
            description = "Device text given to initAudioProcessor; \"Pad\" in it applies the tablet factors"
                    + " (default: \"\", a phone).")
    String device;

    @Option(names = "--rate", order = 5, paramLabel = "HZ", defaultValue = "48000",
            description = "Sample rate of the fit and the measurement, 8000 to 384000 Hz (default:"
                    + " ${DEFAULT-VALUE}); the parametric filters are made at this rate.")
    int rate;

    @Option(names = "--headroom", order = 6, paramLabel = "DB", defaultValue = "0",
            description = "The whole response stays at or below -DB dB at every frequency of the range,"
                    + " 0 to " + (int) TargetFit.MAX_HEADROOM + " (default: ${DEFAULT-VALUE}); the volume does it, and the"
                    + " report's level says by how much it plays below the target.")
    double headroomDb;

    @Option(names = "--range", order = 7, paramLabel = "LO-HI", defaultValue = "20-20000",
            description = "Frequencies the error is measured over, in Hz (\"100-10k\" works; default:"
                    + " ${DEFAULT-VALUE}), narrowed to what the files cover and to 95 %% of half the rate.")
    String range;

    @Option(names = "--free", order = 8, paramLabel = "KEYS", split = ",",
            description = "Fit these values too (comma-separated): bass_boost, treble_boost, clarity. The ten"
                    + " bands and volume_boost are always fitted.")
    List<String> freeKeys = new ArrayList<>();

    @Option(names = "--config", order = 9, paramLabel = "BASE.conf",
            description = "The values that are not fitted, as the library reads this file (keys it does not name"
                    + " are 2.0, as in an app). Default: the neutral values (examples/flat.conf).")
    String configPath;

    @Option(names = "--plot", order = 10, paramLabel = "OUT.png",
            description = "Also draw the target, the fitted response and the error (with --measured also the"
                    + " measurement and the corrected response).")
    String plot;

    @Option(names = "--csv", order = 11, paramLabel = "OUT.csv", description = "Also write those curves as CSV.")
    String csv;

    @Option(names = "--strict", order = 30,
            description = "Fail (exit status 3) when the --config file has a line the library skips.")
    boolean strict;

    @Option(names = {"-q", "--quiet"}, order = 31, description = "Print nothing but warnings and errors.")
    boolean quiet;

    private PrintStream out;
    private PrintStream err;
    private double low;
    private double high;
    private boolean[] free;

    private FitTool() {}

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the tool; returns the exit status (see CommandLines). */
    static int run(String[] args, PrintStream out, PrintStream err) {
        FitTool tool = new FitTool();
        tool.out = out;
        tool.err = err;
        Map<String, String> status = CommandLines.exitStatus();
        status.put("1", "a file could not be read or written, or the volume cannot hold the headroom; nothing was"
                + " written and an existing output is left as it was");
        status.put("2", "the command line, or a line of the target or measurement file, is not understood (one line"
                + " names the file and the line); nothing was written");
        try {
            return CommandLines.run(tool, NAME, args, out, err, status);
        } finally {
            Chain.close();
        }
    }

    @Override
    public Integer call() {
        return CommandLines.perform(NAME, checkCommandLine(), err, this::fit);
    }

    private String checkCommandLine() {
        String problem = TargetFit.problem(rate, headroomDb, range);
        if (problem != null) return "--" + problem;
        double[] ends = TargetFit.range(range);
        low = ends[0];
        high = ends[1];
        free = PresetFit.alwaysFree();
        for (String key : freeKeys) {
            int k = indexOf(key.trim());
            if (k < 0) return "--free: \"" + key + "\" is not a key (bass_boost, treble_boost, clarity)";
            if (!PresetFit.shapesResponse(k)) {
                return "--free: " + key + " does not shape the response the fit follows (a centred signal below"
                        + " the compressor's threshold); set it with --config";
            }
            free[k] = true;
        }
        List<String> outputs = new ArrayList<>(List.of(output));
        if (plot != null) outputs.add(plot);
        if (csv != null) outputs.add(csv);
        for (int i = 0; i < outputs.size(); i++) {
            for (int j = 0; j < i; j++) {
                String a = outputs.get(i);
                String b = outputs.get(j);
                if (a.equals(OutputFile.STANDARD_STREAM) && b.equals(OutputFile.STANDARD_STREAM)) {
                    return "only one output can be standard output";
                }
                if (!a.equals(OutputFile.STANDARD_STREAM) && samePath(a, b)) return "two outputs name " + a;
            }
        }
        return null;
    }

    private static int indexOf(String key) {
        for (int k = 0; k < PresetFit.COUNT; k++) {
            if (PresetFit.key(k).equals(key)) return k;
        }
        return -1;
    }

    private static boolean samePath(String a, String b) {
        return Path.of(a).toAbsolutePath().normalize().equals(Path.of(b).toAbsolutePath().normalize());
    }

    private void fit() throws IOException, ChainOptions.StrictFailure, CommandLines.BadInput {
        TargetFit.Request request = new TargetFit.Request();
        request.device = device;
        request.rate = rate;
        request.headroomDb = headroomDb;
        request.low = low;
        request.high = high;
        request.free = free;
        request.targetName = targetPath;
        request.measuredName = measuredPath;
        try {
            request.target = TargetFile.read(Path.of(targetPath), targetPath, rate);
            if (measuredPath != null) request.measured = TargetFile.read(Path.of(measuredPath), measuredPath, rate);
        } catch (TargetFile.BadFile e) {
            throw new CommandLines.BadInput(e.getMessage());
        }
        request.base = baseValues();
        if (high > TargetFit.TOP_OF_RATE * rate) {
            err.println(NAME + ": warning: the range ends at " + FitReport.hz(TargetFit.TOP_OF_RATE * rate)
                    + ", below half the rate; the chain cannot shape what lies above");
        }
        TargetFit fit;
        try {
            fit = TargetFit.prepare(request);
        } catch (TargetFit.Refused e) {
            throw new CommandLines.BadInput(e.getMessage());
        }

        List<Path> inputs = new ArrayList<>(List.of(Path.of(targetPath)));
        if (measuredPath != null) inputs.add(Path.of(measuredPath));
        if (configPath != null) inputs.add(Path.of(configPath));
        // Every output is checked before the fit, so none is written when another cannot be.
        try (OutputFile conf = OutputFile.create(output, inputs);
                OutputFile png = plot == null ? null : OutputFile.create(plot, inputs);
                OutputFile table = csv == null ? null : OutputFile.create(csv, inputs)) {
            CommandLines.checkExtension(NAME, output, ".conf", err);
            if (png != null) CommandLines.checkExtension(NAME, plot, ".png", err);
            if (table != null) CommandLines.checkExtension(NAME, csv, ".csv", err);
            try {
                fit.run();
            } catch (TargetFit.Unreachable e) {
                throw new IOException(e.getMessage(), e);
            }
            FitMeasurement m = fit.result;
            if (m.outsidePeak > -headroomDb) {
                err.println(NAME + ": warning: outside the range the response rises to "
                        + FitReport.signed(m.outsidePeak) + " dB at " + FitReport.hz(m.outsidePeakAt)
                        + ", above the headroom's " + FitReport.signed(-headroomDb) + " dB");
            }
            writeConfig(conf, m.values);
            if (png != null) writePlot(png, fit);
            if (table != null) writeTable(table, fit);
            conf.commit();
            if (png != null) png.commit();
            if (table != null) table.commit();
            boolean toStandardOutput = conf.isStandardOutput() || (png != null && png.isStandardOutput())
                    || (table != null && table.isStandardOutput());
            PrintStream messages = toStandardOutput ? err : out;
            if (!quiet) {
                messages.println(FitReport.line(fit));
                for (OutputFile f : new OutputFile[] {conf, png, table}) {
                    if (f != null) messages.println("wrote " + f.describe());
                }
            }
            CommandLines.checkPrinted(out);
        }
    }

    /**
     * The values that are not fitted: the neutral ones for the device, or
     * the config file's over the defaults, as the library reads it (its
     * lines skipped or read in part reported, refused under --strict).
     */
    private float[] baseValues() throws IOException, ChainOptions.StrictFailure {
        if (configPath == null) return ChainSettings.neutralValues(device);
        ChainOptions reader = new ChainOptions();
        reader.settings.configPath = configPath;
        reader.settings.device = device;
        reader.strict = strict;
        return reader.run(NAME, err).values;
    }

    private static void writeConfig(OutputFile conf, float[] values) throws IOException {
        conf.write(stream -> {
            Writer w = new OutputStreamWriter(stream, StandardCharsets.US_ASCII);
            w.write(FitReport.config(values));
            w.flush();
        });
    }

    private void writePlot(OutputFile png, TargetFit fit) throws IOException {
        String title = "Corvassa fit to " + Path.of(targetPath).getFileName()
                + (measuredPath == null ? "" : ", correcting " + Path.of(measuredPath).getFileName()) + ", " + rate
                + " Hz" + (device.isEmpty() ? "" : ", device \"" + device + "\"");
        String subtitle = FitReport.line(fit).substring("fit: ".length()) + "   " + describe(fit.result.values);
        png.write(stream -> new ResponsePlot(PLOT_WIDTH, PLOT_HEIGHT, fit.high()).write(stream, title, subtitle,
                fit.frequencies, FitReport.curves(fit, true)));
    }

    private static void writeTable(OutputFile table, TargetFit fit) throws IOException {
        table.write(stream -> ResponseTool.writeCsv(stream, fit.frequencies, FitReport.curves(fit, false)));
    }

    private static String describe(float[] values) {
        return "bass " + Settings.number(values[PresetFit.BASS]) + ", treble "
                + Settings.number(values[PresetFit.TREBLE]) + ", clarity " + Settings.number(values[PresetFit.CLARITY])
                + ", volume " + Settings.number(values[PresetFit.VOLUME]) + ", eq "
                + Settings.join(Arrays.copyOfRange(values, PresetFit.FIRST_BAND, PresetFit.COUNT));
    }
}
