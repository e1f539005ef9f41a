package com.example.tools.library;

import com.example.Corvassa;
import com.example.tools.cli.ChainOptions;
import com.example.tools.cli.OutputFile;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Path;

/** Sets up the library's one processor the way an app does. */
public final class Chain {
    private static Path emptyConfig;

    private Chain() {}

    /**
     * A fresh processor, as in a new process: no processor, the default
     * parameter record, then initAudioProcessor with the config file and
     * device, then, when --params or --eq are given, updateAudioParams with
     * the run's sixteen values (the file's, with those given over them).
     */
    public static void open(ChainOptions.Run run) {
        openFromFile(run.settings.configPath, run.settings.device);
        if (run.settings.overridesParams()) update(run.values);
    }

    /**
     * A fresh processor as an app builds it: initAudioProcessor with the
     * config file (null: none, the raw defaults) and the device.
     */
    public static void openFromFile(String configPath, String device) {
        reset();
        Corvassa.initAudioProcessor(configPath, device);
    }

    /** A fresh processor for the device holding exactly these sixteen values, mapped. */
    public static void open(String device, float[] values) {
        reset();
        // An empty file opens and names nothing; no file would be logged. A Ctrl-C
        // removes it only once the library has read it, so that this is never logged either.
        OutputFile.whileScratchFilesStay(() -> Corvassa.initAudioProcessor(emptyConfig().toString(), device));
        update(values);
    }

    /**
     * Runs interleaved samples through the current processor in place, in
     * blocks of blockFrames frames, as an app hands them over; processAudio
     * works on the whole array it is given, so a short last block gets an
     * array of its own.
     */
    public static void process(float[] signal, int channels, int rate, int blockFrames) {
        int blockSamples = blockFrames * channels;
        float[] block = new float[blockSamples];
        for (int start = 0; start < signal.length; start += blockSamples) {
            int n = Math.min(blockSamples, signal.length - start);
            float[] part = n == blockSamples ? block : new float[n];
            System.arraycopy(signal, start, part, 0, n);
            Corvassa.processAudio(part, channels, rate);
            System.arraycopy(part, 0, signal, start, n);
        }
    }

    public static void close() {
        Corvassa.destroyAudioProcessor();
    }

    /** updateAudioParams with values in the order of the library's table, each argument by its key. */
    private static void update(float[] v) {
        ValueSchema schema = ValueSchema.LIBRARY;
        float[] eq = new float[schema.bandCount()];
        System.arraycopy(v, schema.effectValueCount(), eq, 0, eq.length);
        Corvassa.updateAudioParams(v[schema.index("bass_boost")], v[schema.index("treble_boost")],
                v[schema.index("spatial_width")], v[schema.index("clarity")], v[schema.index("volume_boost")],
                v[schema.index("dynamic_range")], eq);
    }

    private static synchronized Path emptyConfig() {
        if (emptyConfig == null) {
            try {
                // Removed when the JVM ends, also when Ctrl-C comes while it is made.
                emptyConfig = OutputFile.scratchFile("corvassa-empty", ".conf");
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
        return emptyConfig;
    }

    private static void reset() {
        Corvassa.destroyAudioProcessor();
        // Without a processor this only stores the record: back to the defaults.
        update(ValueSchema.LIBRARY.defaults());
    }
}
