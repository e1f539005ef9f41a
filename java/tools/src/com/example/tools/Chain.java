package com.example.tools;

import com.example.Corvassa;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** Sets up the library's one processor the way an app does. */
public final class Chain {
    private static Path emptyConfig;

    private Chain() {}

    /**
     * A fresh processor, as in a new process: no processor, the default
     * parameter record, then initAudioProcessor with the config file and
     * device, then updateAudioParams when the settings ask for it.
     */
    public static void open(Settings settings) {
        reset();
        Corvassa.initAudioProcessor(settings.configPath, settings.device);
        if (settings.overridesParams()) {
            float[] p = settings.paramsOrDefaults();
            Corvassa.updateAudioParams(p[0], p[1], p[2], p[3], p[4], p[5], settings.eqOrDefaults());
        }
    }

    /** A fresh processor for the device holding exactly these sixteen values, mapped. */
    public static void open(String device, float[] params, float[] eqGains) {
        reset();
        // An empty file opens and names nothing; no file would be logged.
        Corvassa.initAudioProcessor(emptyConfig().toString(), device);
        Corvassa.updateAudioParams(params[0], params[1], params[2], params[3], params[4], params[5], eqGains);
    }

    public static void close() {
        Corvassa.destroyAudioProcessor();
    }

    private static synchronized Path emptyConfig() {
        if (emptyConfig == null) {
            try {
                emptyConfig = Files.createTempFile("corvassa-empty", ".conf");
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            emptyConfig.toFile().deleteOnExit();
        }
        return emptyConfig;
    }

    private static void reset() {
        Corvassa.destroyAudioProcessor();
        // Without a processor this only stores the record: back to the defaults.
        float d = Settings.DEFAULT_VALUE;
        Corvassa.updateAudioParams(d, d, d, d, d, d, null);
    }
}
