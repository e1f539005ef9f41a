package com.example.tools.check;

import com.example.tools.cli.ChainOptions;
import com.example.tools.cli.Settings;
import com.example.tools.library.ConfigFile;
import com.example.tools.library.CountingChain;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;

/** One chain corvassa-check runs every file through: a config file read by the library, or the raw defaults. */
public final class CheckConfig {
    static final String RAW_DEFAULTS = "raw defaults";

    final Settings settings;
    final ChainOptions.Run run;

    private CheckConfig(Settings settings, ConfigFile.Reading reading) {
        this.settings = settings;
        this.run = new ChainOptions.Run(settings, reading);
    }

    /** The raw defaults (no config file), as corvassa-render runs them and an app whose file is missing. */
    public static CheckConfig rawDefaults(String device) {
        Settings settings = new Settings();
        settings.device = device;
        return new CheckConfig(settings, null);
    }

    /**
     * The file read with the library's own reading; each line it skips or
     * reads only in part is one line on err, and under strict they fail the run.
     */
    public static CheckConfig read(String tool, String path, String device, boolean strict, PrintStream err)
            throws IOException, ChainOptions.StrictFailure {
        Settings settings = new Settings();
        settings.configPath = path;
        settings.device = device;
        ConfigFile.Reading reading;
        try {
            reading = ConfigFile.read(Path.of(path));
        } catch (IOException e) {
            throw new IOException("cannot read config file " + path + ": " + e.getMessage(), e);
        }
        for (ConfigFile.Line line : reading.problems()) {
            err.println(tool + ": " + (strict ? "" : "warning: ") + path + " " + line);
        }
        int problems = reading.problems().size();
        if (strict && problems > 0) {
            throw new ChainOptions.StrictFailure(path + " has " + problems + (problems == 1 ? " line" : " lines")
                    + " the library skips or reads only in part (--strict)");
        }
        return new CheckConfig(settings, reading);
    }

    /** The name in reports: the config file as given, or "raw defaults". */
    String name() {
        return settings.configPath == null ? RAW_DEFAULTS : settings.configPath;
    }

    /** The summary's words for the chain, as corvassa-render's "chain:" line has them. */
    public String describe() {
        return run.describe();
    }

    CountingChain openChain() {
        return CountingChain.open(run);
    }
}
