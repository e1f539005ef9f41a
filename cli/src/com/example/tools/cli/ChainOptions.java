package com.example.tools.cli;

import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.library.ValueSchema;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;
import java.util.Locale;
import java.util.ResourceBundle;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;

/** The options of a tool that runs one chain: what the chain is built from, and the options every tool takes. */
public final class ChainOptions {
    final Settings settings = new Settings();

    /** Why a value of --params or --eq is not understood (the first such), or null. */
    String problem;

    @Option(names = "--config", order = 1, paramLabel = "FILE",
            description = {"Configuration file, read by the library (one \"key value\" per line; keys as in the"
                    + " parameter table of the README). Without one, corvassa-render runs the raw defaults (every"
                    + " effect at its construction value, no mapping: an app whose file is missing) and"
                    + " corvassa-response measures the mapped defaults (every value 2.0 through the effects'"
                    + " mappings: what an empty file gives).",
                    "Lines the library skips, or reads only in part (text glued to a number is passed over), are"
                    + " reported as warnings."})
    void config(String path) {
        settings.configPath = path;
    }

    @Option(names = "--params", order = 3, paramLabel = "${bundle:params.label}",
            description = {"The ${bundle:params.count} values in the order of updateAudioParams:"
                    + " ${bundle:params.names}. Unitless; ${bundle:params.default} each by default; neutral"
                    + " ${bundle:neutral.phone} (${bundle:neutral.pad} with \"Pad\").",
                    "They replace the config file's ${bundle:params.count}; its band gains stay. One"
                    + " updateAudioParams call after init sets the values, so every effect maps them."})
    void params(String text) {
        settings.params = numbers("--params", text, Settings.PARAM_COUNT, Settings.PARAM_COUNT);
    }

    @Option(names = "--eq", order = 4, paramLabel = "${bundle:eq.label}",
            description = "One to ${bundle:eq.count} band gains, bands ${bundle:eq.bands}, replacing"
                    + " the first bands of the config file; the rest stay as the file says (${bundle:params.default}"
                    + " without one). On a phone a band lifts its centre by ${bundle:band.lift}; 0 or less passes"
                    + " the band over.")
    void eq(String text) {
        settings.eqGains = numbers("--eq", text, 1, Settings.BAND_COUNT);
    }

    @Option(names = "--verbose", order = 30,
            description = "List each value the config file and the command line set, with its line and value.")
    boolean verbose;

    /** --device, --strict, --quiet and --overwrite, which every tool takes. */
    @Mixin
    CommonOptions common = new CommonOptions();

    /**
     * The figures and names the options' help quotes (${bundle:...}), from
     * the library's value table and its own mappings; worked out only when
     * the help is shown.
     */
    public static ResourceBundle helpFigures() {
        return helpFigures(ValueSchema.LIBRARY);
    }

    /** The same for a value table (the names and counts; the figures are the library's). */
    public static ResourceBundle helpFigures(ValueSchema schema) {
        List<String> keys = List.of("neutral.phone", "neutral.pad", "band.lift", "params.label", "params.count",
                "params.names", "params.default", "eq.label", "eq.count", "eq.bands", "values.count");
        return new ResourceBundle() {
            @Override
            protected Object handleGetObject(String key) {
                switch (key) {
                    case "params.label":
                        return HelpNames.initials(schema);
                    case "params.count":
                        return HelpNames.countWord(schema.effectValueCount());
                    case "params.names":
                        return HelpNames.names(schema);
                    case "params.default":
                        return HelpNames.defaults(schema);
                    case "eq.label":
                        return "G1,...,G" + schema.bandCount();
                    case "eq.count":
                        return HelpNames.countWord(schema.bandCount());
                    case "eq.bands":
                        return HelpNames.bands(schema);
                    case "values.count":
                        return HelpNames.countWord(schema.count());
                    case "neutral.phone":
                        return neutralParams("");
                    case "neutral.pad":
                        return neutralParams("Pad");
                    case "band.lift":
                        return bandLift(0.5f) + " at 0.5 (flat), " + bandLift(1) + " at 1.0 and " + bandLift(2)
                                + " at 2.0 (the default)";
                    default:
                        return null;
                }
            }

            @Override
            public Enumeration<String> getKeys() {
                return Collections.enumeration(keys);
            }
        };
    }

    private static String neutralParams(String device) {
        return Settings.join(Arrays.copyOf(ChainSettings.neutralValues(device), Settings.PARAM_COUNT));
    }

    /** The lift in dB at a band's centre for band value g on a phone. */
    private static String bandLift(float g) {
        float[] values = ChainSettings.defaultValues();
        values[ValueSchema.LIBRARY.index("eq1")] = g;
        double db = ChainSettings.mapped(values, "").band(0).centreGainDb();
        return String.format(Locale.ROOT, "%+.2f dB", db + 0.0);
    }

    private float[] numbers(String option, String text, int min, int max) {
        try {
            return Settings.numbers(option, text, min, max);
        } catch (UsageException e) {
            if (problem == null) problem = e.getMessage();
            return null;
        }
    }

    /** A config file with lines the library skips or reads only in part, under --strict. */
    public static final class StrictFailure extends Exception {
        private static final long serialVersionUID = 1L;

        public StrictFailure(String message) {
            super(message);
        }
    }

    /** What a run uses: the config file's lines (null without one) and the sixteen values. */
    public static final class Run {
        public final Settings settings;
        final ConfigFile.Reading reading;
        public final float[] values;

        public Run(Settings settings, ConfigFile.Reading reading) {
            this.settings = settings;
            this.reading = reading;
            this.values = settings.values(reading);
        }

        /** The summary's words for it. */
        public String describe() {
            return settings.describe(reading);
        }
    }

    /**
     * The run of another config file alone (no --params or --eq), read and
     * reported as --config is: same device, --strict and --verbose.
     */
    Run runOf(String configPath, String tool, PrintStream err) throws IOException, StrictFailure {
        ChainOptions other = new ChainOptions();
        other.common = common;
        other.verbose = verbose;
        other.settings.configPath = configPath;
        return other.run(tool, err);
    }

    /**
     * Reads the config file with the library's own reading, reports each line
     * it skips or reads only in part (one line each) and, with --verbose, the
     * values set; under --strict such a line fails the run.
     */
    Run run(String tool, PrintStream err) throws IOException, StrictFailure {
        settings.device = common.device;
        ConfigFile.Reading reading = null;
        String name = settings.configPath;
        if (name != null) {
            try {
                reading = ConfigFile.read(Path.of(name));
            } catch (IOException e) {
                throw new IOException("cannot read config file " + name + ": " + e.getMessage(), e);
            }
            for (ConfigFile.Line line : reading.problems()) {
                err.println(tool + ": " + (common.strict ? "" : "warning: ") + name + " " + line);
            }
        }
        Run run = new Run(settings, reading);
        if (verbose) {
            if (reading != null) {
                for (ConfigFile.Line line : reading.stored()) {
                    err.println(tool + ": " + name + " line " + line.number() + ": " + ConfigFile.KEYS.get(line.field())
                            + " = " + Settings.number(line.value()));
                }
                if (reading.stored().isEmpty()) err.println(tool + ": " + name + " sets no value");
            }
            for (int f = 0; f < ConfigFile.KEYS.size(); f++) {
                if (settings.overrides(f)) {
                    err.println(tool + ": " + (f < Settings.PARAM_COUNT ? "--params" : "--eq") + ": "
                            + ConfigFile.KEYS.get(f) + " = " + Settings.number(run.values[f]));
                }
            }
        }
        int problems = reading == null ? 0 : reading.problems().size();
        if (common.strict && problems > 0) {
            throw new StrictFailure(name + " has " + problems + (problems == 1 ? " line" : " lines")
                    + " the library skips or reads only in part (--strict)");
        }
        return run;
    }
}
