package com.example.tools.cli;

import com.example.tools.library.ChainSettings;
import com.example.tools.response.CurveColors;
import com.example.tools.response.ResponseMeasurement;
import com.example.tools.response.ResponsePlot;
import java.awt.Color;
import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.io.PrintStream;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;

/**
 * corvassa-response: measures the chain's small-signal magnitude response
 * through the library and draws it as PNG (and CSV on request).
 *
 * <p>With --effects every frequency-shaping effect also gets a curve of its
 * own, measured with the other effects set to the neutral values of
 * ChainSettings.neutralValues (weights 0, width 0.5, volume gain 1, a
 * threshold of 0 dBFS, bands passed over). The widener and the compressor get
 * no curve: the measurement is a centred (mono) signal below the threshold,
 * on which neither acts.
 */
public final class ResponseTool {
    static final String NAME = "corvassa-response";
    static final int MIN_WIDTH = 400;
    static final int MIN_HEIGHT = 300;
    static final int MAX_SIZE = 8000;

    private ResponseTool() {}

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the tool; returns the exit status (see CommandLines). */
    static int run(String[] args, PrintStream out, PrintStream err) {
        return run(NAME, args, out, err);
    }

    /** As run, under another name (the corvassa command's "corvassa response"). */
    static int run(String name, String[] args, PrintStream out, PrintStream err) {
        return new Measurement().runAndClose(name, args, out, err, CommandLines.exitStatus());
    }

    /**
     * The command line and the run. It is a class of its own so that code
     * using only this class's constants needs no picocli when it is compiled.
     */
    @Command(name = ResponseTool.NAME, mixinStandardHelpOptions = true, versionProvider = Version.class,
            sortOptions = false, usageHelpAutoWidth = true,
            description = {
                "Measures the small-signal magnitude response of a fresh Corvassa chain through the library"
                    + " (an impulse 80 dB below full scale after two seconds of silence) and draws it as a PNG"
                    + " with a log frequency axis from 20 Hz to half the rate; --csv writes the curves as"
                    + " numbers.",
                "The values are always mapped: without --config, --params or --eq they are the mapped defaults"
                    + " (every value 2.0 through the effects' mappings, as an empty config file gives), not the raw"
                    + " defaults that corvassa-render runs without a config file. Files are written under a"
                    + " temporary name and renamed when complete.",
                ""},
            footer = {"%nExamples:",
                "  corvassa-response --effects --config examples/warm.conf warm.png",
                "  corvassa-response --eq 0.5,0.5,0.5,0.5,0.5,1 --csv band6.csv band6.png"})
    static final class Measurement extends CommandLines.Tool implements Callable<Integer> {
        @Mixin
        ChainOptions chainOptions;

        @Option(names = "--rate", order = 10, paramLabel = "HZ", defaultValue = "48000",
                description = "Sample rate of the measurement, 8000 to 384000 Hz (default: ${DEFAULT-VALUE})."
                        + " The equalizer's bands are stable only above 32000 Hz.")
        int rate;

        @Option(names = "--effects", order = 11,
                description = "Add one curve per frequency-shaping effect (bass, treble, clarity, volume,"
                        + " equalizer), each measured with the others at their neutral values.")
        boolean effects;

        @Option(names = "--csv", order = 12, paramLabel = "FILE",
                description = "Also write the curves as CSV: frequency in Hz, then each curve in dB.")
        String csv;

        @Option(names = "--size", order = 13, paramLabel = "WxH", defaultValue = "1200x700",
                description = "Image size in pixels, from " + MIN_WIDTH + "x" + MIN_HEIGHT + " to " + MAX_SIZE
                        + "x" + MAX_SIZE + " (default: ${DEFAULT-VALUE}).")
        String size;

        @Option(names = "--raw-defaults", order = 14,
                description = "Measure the raw defaults instead of mapped values: what corvassa-render runs without"
                        + " a config file (every effect at its construction value, no mapping, as in an app whose"
                        + " file is missing). Goes without --config, --params, --eq and --effects.")
        boolean rawDefaults;

        @Option(names = "--compare", order = 15, paramLabel = "B.conf",
                description = "Also draw the whole chain of B.conf, dashed, over the first: its values as the"
                        + " library reads them (what --config B.conf alone draws; --params and --eq apply to the"
                        + " first chain only). Its lines are reported as --config's are.")
        String compare;

        @Parameters(paramLabel = "OUTPUT.png", arity = "1",
                description = "The plot; \"-\" writes the PNG to standard output (messages then go to"
                        + " standard error).")
        String output;

        private int width;
        private int height;

        @Override
        public Integer call() {
            return CommandLines.perform(name, checkCommandLine(), err, this::measureAndDraw);
        }

        private String checkCommandLine() {
            if (chainOptions.problem != null) return chainOptions.problem;
            if (rate < 8000 || rate > 384000) return "--rate takes 8000 to 384000 Hz";
            if (rawDefaults && (chainOptions.settings.configPath != null || chainOptions.settings.overridesParams())) {
                return "--raw-defaults goes without --config, --params and --eq (the raw defaults read no values)";
            }
            if (rawDefaults && effects) {
                return "--effects measures each effect with mapped values; it does not go with --raw-defaults";
            }
            String[] parts = size.split("x", -1);
            try {
                width = Integer.parseInt(parts[0]);
                height = parts.length == 2 ? Integer.parseInt(parts[1]) : 0;
            } catch (NumberFormatException e) {
                width = 0;
            }
            boolean inRange = width >= MIN_WIDTH && height >= MIN_HEIGHT && width <= MAX_SIZE && height <= MAX_SIZE;
            if (parts.length != 2 || !inRange) {
                return "--size takes WIDTHxHEIGHT from " + MIN_WIDTH + "x" + MIN_HEIGHT + " to " + MAX_SIZE + "x"
                        + MAX_SIZE;
            }
            if (csv != null && csv.equals(OutputFile.STANDARD_STREAM) && output.equals(OutputFile.STANDARD_STREAM)) {
                return "only one of OUTPUT.png and --csv can be standard output";
            }
            if (csv != null && !csv.equals(OutputFile.STANDARD_STREAM)
                    && Path.of(csv).toAbsolutePath().normalize().equals(Path.of(output).toAbsolutePath().normalize())) {
                return "--csv and OUTPUT.png name the same file";
            }
            return null;
        }

        private void measureAndDraw() throws IOException, ChainOptions.StrictFailure {
            Settings settings = chainOptions.settings;
            ChainOptions.Run run = chainOptions.run(name, err);
            ChainOptions.Run compared = compare == null ? null : chainOptions.runOf(compare, name, err);
            List<Path> inputs = new ArrayList<>();
            if (settings.configPath != null) inputs.add(Path.of(settings.configPath));
            if (compare != null) inputs.add(Path.of(compare));
            // Both outputs are checked before the measurement, so neither is written when the other cannot be.
            try (OutputFile png = OutputFile.create(output, inputs, chainOptions.common.overwrite);
                    OutputFile table = csv == null ? null : OutputFile.create(csv, inputs, chainOptions.common.overwrite)) {
                CommandLines.checkExtension(name, output, ".png", err);
                if (csv != null) CommandLines.checkExtension(name, csv, ".csv", err);
                drawAndWrite(run, compared, png, table);
                png.commit();
                if (table != null) table.commit();
                boolean toStandardOutput = png.isStandardOutput() || (table != null && table.isStandardOutput());
                PrintStream messages = toStandardOutput ? err : out;
                if (!chainOptions.common.quiet) {
                    messages.println("wrote " + png.describe() + " (" + width + "x" + height + ")");
                    if (table != null) messages.println("wrote " + table.describe());
                }
                CommandLines.checkPrinted(out);
            }
        }

        private void drawAndWrite(ChainOptions.Run run, ChainOptions.Run compared, OutputFile png, OutputFile table)
                throws IOException {
            Settings settings = chainOptions.settings;
            double nyquist = rate / 2.0;
            double[] frequencies = ResponseMeasurement.logFrequencies(20, nyquist, ResponseMeasurement.POINTS);

            // Mapped unless --raw-defaults: without a file or values, the mapped defaults.
            float[] chain = rawDefaults ? ResponseMeasurement.measureRawDefaults(settings.device, rate)
                    : ResponseMeasurement.measure(settings.device, run.values, rate);
            List<ResponsePlot.Curve> curves = new ArrayList<>();
            curves.add(new ResponsePlot.Curve("whole chain", Color.BLACK, 2.5f, false,
                    ResponseMeasurement.magnitudeDb(chain, frequencies, rate)));
            if (effects) {
                for (int e = 0; e < ResponseMeasurement.EFFECT_NAMES.length; e++) {
                    float[] response = ResponseMeasurement.measureEffect(e, settings.device, run.values, rate);
                    // Treble and clarity share one filter: the second is dashed so both show.
                    curves.add(new ResponsePlot.Curve(ResponseMeasurement.EFFECT_NAMES[e], CurveColors.effect(e), 1.5f,
                            e == 2, ResponseMeasurement.magnitudeDb(response, frequencies, rate)));
                }
            }

            if (compared != null) {
                float[] other = ResponseMeasurement.measure(settings.device, compared.values, rate);
                curves.add(new ResponsePlot.Curve("compared " + Path.of(compare).getFileName(), CurveColors.COMPARED, 2.5f,
                        true, ResponseMeasurement.magnitudeDb(other, frequencies, rate)));
            }

            String title = "Corvassa frequency response, " + rate + " Hz";
            String subtitle = "small signal, " + (rawDefaults ? run.describe() : settings.describeMapped(run.reading))
                    + (compared == null ? "" : "; compared with " + compared.settings.describeMapped(compared.reading));
            png.write(stream -> new ResponsePlot(width, height, nyquist).write(stream, title, subtitle, frequencies,
                    curves));
            if (table != null) table.write(stream -> writeCsv(stream, frequencies, curves));
        }
    }

    /**
     * The curves as CSV: frequency in Hz, then each curve in dB (its name
     * with _ for spaces and any other character a column name had better not
     * hold, then _db).
     */
    static void writeCsv(OutputStream stream, double[] frequencies, List<ResponsePlot.Curve> curves)
            throws IOException {
        // A Writer, unlike a PrintWriter, passes a failed write on with its reason.
        Writer w = new BufferedWriter(new OutputStreamWriter(stream, StandardCharsets.US_ASCII));
        StringBuilder header = new StringBuilder("frequency_hz");
        for (ResponsePlot.Curve c : curves) header.append(',').append(c.name.replaceAll("[^A-Za-z0-9._-]", "_")).append("_db");
        w.write(header + System.lineSeparator());
        for (int i = 0; i < frequencies.length; i++) {
            StringBuilder row = new StringBuilder(String.format(Locale.ROOT, "%.2f", frequencies[i]));
            for (ResponsePlot.Curve c : curves) row.append(String.format(Locale.ROOT, ",%.4f", c.db[i]));
            w.write(row + System.lineSeparator());
        }
        w.flush();
    }
}
