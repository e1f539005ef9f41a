package com.example.tools.cli;

import com.example.tools.fit.FitMeasurement;
import com.example.tools.fit.FitReport;
import com.example.tools.fit.PresetFit;
import com.example.tools.fit.TargetFile;
import com.example.tools.fit.TargetFit;
import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.response.ResponsePlot;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.PrintStream;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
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
                + " cookbook biquad at --rate) or a table of frequency and dB (text or CSV after header lines,"
                + " named columns read by name, a decimal comma with ; or tab separators, comment lines starting"
                + " with *, # or ;).",
            "With --measured the chain corrects the measured response towards the target. The fit works on a"
                + " model of the chain made from the library's own mapping of the values; the result is then"
                + " measured through the library as corvassa-response measures it, and every figure printed comes"
                + " from that measurement: fit: rms, max error and where, the range, and the level.",
            ""},
        footer = {"%nExamples:",
            "  corvassa-fit --target GraphicEQ.txt -o corrected.conf",
            "  corvassa-fit --measured speaker.txt --target target.csv --range 150-16k \\",
            "      --headroom 1 -o speaker.conf --plot speaker.png"})
public final class FitTool extends CommandLines.Tool implements Callable<Integer> {
    static final String NAME = "corvassa-fit";
    private static final int PLOT_WIDTH = 1200;
    private static final int PLOT_HEIGHT = 700;

    @Option(names = "--target", order = 1, paramLabel = "FILE",
            description = "The curve to follow: GraphicEQ, parametric or a table of frequency and dB (its format is"
                    + " told by its content). Optional with a --measured results file that has a target column.")
    String targetPath;

    @Option(names = "--measured", order = 2, paramLabel = "FILE",
            description = "A measurement of the speaker or headphone (two-column text such as REW's export, or"
                    + " any target format). The chain then corrects it towards the target: the wanted curve is"
                    + " target minus measured, their level offset free.")
    String measuredPath;

    @Option(names = "--column", order = 12, paramLabel = "NAME",
            description = "The target's level column, by its name in the header (or its number, 2 for the"
                    + " second). Default: the only one, or a results file's equalization.")
    String column;

    @Option(names = "--measured-column", order = 13, paramLabel = "NAME",
            description = "The same for --measured. Default: the only one, or a results file's raw.")
    String measuredColumn;

    @Option(names = {"-o", "--output"}, order = 3, required = true, paramLabel = "OUT.conf",
            description = "The config file written: all ${bundle:values.count} keys, each value the shortest decimal that reads"
                    + " back as the fitted float.")
    String output;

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
                    + " ${DEFAULT-VALUE}), at least a third of an octave, narrowed to what the files cover and to"
                    + " 95 %% of half the rate.")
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

    /** --device, --strict (for the --config file), --quiet and --overwrite, as every tool takes them. */
    @Mixin
    CommonOptions common;

    private double low;
    private double high;
    private boolean[] free;

    private FitTool() {}

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        Names.rememberArguments(args);
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the tool; returns the exit status (see CommandLines). */
    static int run(String[] args, PrintStream out, PrintStream err) {
        return run(NAME, args, out, err);
    }

    /** As run, under another name (the corvassa command's "corvassa fit"). */
    static int run(String name, String[] args, PrintStream out, PrintStream err) {
        Map<String, String> status = CommandLines.exitStatus();
        status.put("1", "a file could not be read or written, or the volume cannot hold the headroom; nothing was"
                + " written and an existing output is left as it was");
        status.put("2", "the command line, or a line of the target or measurement file, is not understood (one line"
                + " names the file and the line); nothing was written");
        return new FitTool().runAndClose(name, args, out, err, status);
    }

    @Override
    public Integer call() {
        return CommandLines.perform(name, checkCommandLine(), err, this::fit);
    }

    private String checkCommandLine() {
        String problem = TargetFit.problem(rate, headroomDb, range);
        if (problem != null) return "--" + problem;
        if (targetPath == null && measuredPath == null) return "missing required option: '--target=FILE'";
        if (targetPath == null && column != null) return "--column names the --target's column; give --target";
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
        String clash = OutputFile.clash(outputs, "output");
        if (clash != null) return clash;
        return null;
    }

    private static int indexOf(String key) {
        for (int k = 0; k < PresetFit.COUNT; k++) {
            if (PresetFit.key(k).equals(key)) return k;
        }
        return -1;
    }

    private void fit() throws IOException, ChainOptions.StrictFailure, CommandLines.BadInput {
        TargetFit.Request request = new TargetFit.Request();
        request.device = common.device;
        request.rate = rate;
        request.headroomDb = headroomDb;
        request.low = low;
        request.high = high;
        request.free = free;
        request.targetName = Names.shown(targetPath != null ? targetPath : measuredPath);
        request.measuredName = measuredPath == null ? null : Names.shown(measuredPath);
        try {
            if (targetPath != null) {
                request.target = TargetFile.read(Names.input(targetPath), Names.shown(targetPath), rate, column,
                        TargetFile.Role.TARGET);
            } else {
                request.target = TargetFile.read(Names.input(measuredPath), Names.shown(measuredPath), rate, null,
                        TargetFile.Role.ITS_TARGET);
            }
            if (measuredPath != null) {
                request.measured = TargetFile.read(Names.input(measuredPath), Names.shown(measuredPath), rate,
                        measuredColumn, TargetFile.Role.MEASURED);
            }
        } catch (TargetFile.BadFile e) {
            throw new CommandLines.BadInput(e.getMessage());
        }
        request.base = baseValues();
        TargetFit fit;
        try {
            fit = TargetFit.prepare(request);
        } catch (TargetFit.Refused e) {
            throw new CommandLines.BadInput(e.getMessage());
        }

        List<Path> inputs = new ArrayList<>();
        if (targetPath != null) inputs.add(Names.input(targetPath));
        if (measuredPath != null) inputs.add(Names.input(measuredPath));
        if (configPath != null) inputs.add(Path.of(configPath));
        for (String o : new String[] {output, plot, csv}) {
            // Such a name would be written under other bytes than those given.
            if (o != null && Names.isUndecodable(o)) {
                throw OutputFile.failure(o, "the name is not valid in this system's encoding ("
                        + System.getProperty("sun.jnu.encoding") + "); give another name");
            }
        }
        // Every output is checked before the fit, so none is written when another cannot be.
        try (OutputFile conf = OutputFile.create(output, inputs, common.overwrite);
                OutputFile png = plot == null ? null : OutputFile.create(plot, inputs, common.overwrite);
                OutputFile table = csv == null ? null : OutputFile.create(csv, inputs, common.overwrite)) {
            CommandLines.checkExtension(name, output, ".conf", err);
            if (png != null) CommandLines.checkExtension(name, plot, ".png", err);
            if (table != null) CommandLines.checkExtension(name, csv, ".csv", err);
            try {
                fit.run();
            } catch (TargetFit.Unreachable e) {
                throw new IOException(e.getMessage(), e);
            }
            FitMeasurement m = fit.result;
            for (String warning : fit.warnings) err.println(name + ": warning: " + warning);
            writeConfig(conf, m.values);
            if (png != null) writePlot(png, fit);
            if (table != null) writeTable(table, fit);
            conf.commit();
            if (png != null) png.commit();
            if (table != null) table.commit();
            boolean toStandardOutput = conf.isStandardOutput() || (png != null && png.isStandardOutput())
                    || (table != null && table.isStandardOutput());
            PrintStream messages = toStandardOutput ? err : out;
            if (!common.quiet) {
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
        if (configPath == null) return ChainSettings.neutralValues(common.device);
        ChainOptions reader = new ChainOptions();
        reader.settings.configPath = configPath;
        reader.common = common;
        return reader.run(name, err).values;
    }

    private static void writeConfig(OutputFile conf, float[] values) throws IOException {
        conf.write(stream -> {
            Writer w = new OutputStreamWriter(stream, StandardCharsets.US_ASCII);
            w.write(ConfigFile.text(values));
            w.flush();
        });
    }

    private void writePlot(OutputFile png, TargetFit fit) throws IOException {
        String title = "Corvassa fit to " + Path.of(fit.request.targetName).getFileName()
                + (measuredPath == null ? "" : ", correcting " + Path.of(measuredPath).getFileName()) + ", " + rate
                + " Hz" + (common.device.isEmpty() ? "" : ", device \"" + common.device + "\"");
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
