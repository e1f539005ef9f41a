package com.example.tools;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import picocli.CommandLine.Option;

/** The options both tools share: what the chain is built from, and how much they say. */
final class ChainOptions {
    final Settings settings = new Settings();

    /** Why a value of --params or --eq is not understood (the first such), or null. */
    String problem;

    @Option(names = "--config", order = 1, paramLabel = "FILE",
            description = {"Configuration file, read by the library (one \"key value\" per line; keys as in the"
                    + " parameter table of the README). Default: none, so the chain keeps its construction values,"
                    + " as in an app whose file is missing.",
                    "Lines the library skips are reported as warnings."})
    void config(String path) {
        settings.configPath = path;
    }

    @Option(names = "--device", order = 2, paramLabel = "TEXT",
            description = "Device text given to initAudioProcessor. Text containing \"Pad\" (case-sensitive)"
                    + " applies every effect's tablet factor. Default: \"\" (a phone).")
    void device(String text) {
        settings.device = text;
    }

    @Option(names = "--params", order = 3, paramLabel = "B,T,W,C,V,R",
            description = {"The six values of one updateAudioParams call after init, in its order: bass boost,"
                    + " treble boost, spatial width, clarity, volume boost, dynamic range. Unitless; 2.0 each by"
                    + " default; neutral 0,0,0.25,0,0.6666667,10 (0.6060606 and 15 with \"Pad\").",
                    "With --params or --eq the config file's values no longer count: that call sets all sixteen,"
                    + " so what is not given is 2.0."})
    void params(String text) {
        settings.params = numbers("--params", text, Settings.PARAM_COUNT, Settings.PARAM_COUNT);
    }

    @Option(names = "--eq", order = 4, paramLabel = "G1,...,G10",
            description = "One to ten band gains, bands 32, 64, 125, 250, 500 Hz, 1, 2, 4, 8, 16 kHz; missing"
                    + " bands are 2.0. A band lifts its centre by 40*log10(2*G) dB: 0.5 is flat (neutral),"
                    + " 1.0 is +12.04 dB, 2.0 (the default) +24.08 dB; 0 or less passes the band over.")
    void eq(String text) {
        settings.eqGains = numbers("--eq", text, 1, Settings.BAND_COUNT);
    }

    @Option(names = "--verbose", order = 30,
            description = "List each key the config file sets, with its line and value.")
    boolean verbose;

    @Option(names = "--strict", order = 31,
            description = "Fail (exit status 3) when the config file has a line the library skips, such as a"
                    + " misspelt key or a value that is not a number.")
    boolean strict;

    @Option(names = {"-q", "--quiet"}, order = 32, description = "Print nothing but warnings and errors.")
    boolean quiet;

    private float[] numbers(String option, String text, int min, int max) {
        try {
            return Settings.numbers(option, text, min, max);
        } catch (UsageException e) {
            if (problem == null) problem = e.getMessage();
            return null;
        }
    }

    /** A config file with lines the library skips, under --strict. */
    static final class StrictFailure extends Exception {
        private static final long serialVersionUID = 1L;

        StrictFailure(String message) {
            super(message);
        }
    }

    /**
     * Reads the config file as the library will, into params and eqGains
     * (when given), reports its skipped lines as warnings and, with
     * --verbose, the keys it sets. Returns null without a config file.
     */
    ConfigFile.Reading readConfig(String tool, PrintStream err, float[] params, float[] eqGains)
            throws IOException, StrictFailure {
        if (settings.configPath == null) return null;
        Path file = Path.of(settings.configPath);
        String name = settings.configPath;
        if (Files.isDirectory(file)) throw new IOException("cannot read config file " + name + ": it is a folder");
        // The library reads regular files only; opening a FIFO here would wait for a writer.
        if (Files.exists(file) && !Files.isRegularFile(file)) {
            throw new IOException("cannot read config file " + name + ": it is not a regular file");
        }
        ConfigFile.Reading reading;
        try {
            reading = ConfigFile.read(file, params, eqGains);
        } catch (IOException e) {
            throw new IOException("cannot read config file " + name + ": " + PlainReason.of(e), e);
        }
        if (verbose) {
            for (ConfigFile.Entry entry : reading.entries) {
                err.println(tool + ": " + name + " line " + entry.line + ": " + entry.key + " = "
                        + Settings.number(entry.value));
            }
            if (reading.entries.isEmpty()) err.println(tool + ": " + name + " sets no key");
            if (settings.overridesParams()) {
                err.println(tool + ": --params/--eq replace every value " + name + " sets");
            }
        }
        for (ConfigFile.Skipped skipped : reading.skipped) {
            err.println(tool + ": " + (strict ? "" : "warning: ") + name + " " + skipped + " (the library skips it)");
        }
        if (strict && !reading.skipped.isEmpty()) {
            int n = reading.skipped.size();
            throw new StrictFailure(name + " has " + n + (n == 1 ? " line" : " lines")
                    + " the library skips (--strict)");
        }
        return reading;
    }
}
