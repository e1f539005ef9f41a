package com.example.tools;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * The options both tools share: configuration file, device text, and the
 * values for one {@code updateAudioParams} call.
 */
public final class Settings {
    public static final float DEFAULT_VALUE = 2.0f;
    public static final int PARAM_COUNT = 6;
    public static final int BAND_COUNT = 10;

    public String configPath;      // null: no file, the chain keeps its construction values
    public String device = "";
    float[] params;         // six values, or null
    float[] eqGains;        // one to ten values, or null

    /** True when --params or --eq asked for an updateAudioParams call after init. */
    boolean overridesParams() {
        return params != null || eqGains != null;
    }

    /** The six values of the update call; 2.0 each when only --eq was given. */
    float[] paramsOrDefaults() {
        return params != null ? params : filled(PARAM_COUNT, DEFAULT_VALUE);
    }

    /** The band gains of the update call; bands not given are 2.0, as in the API. */
    float[] eqOrDefaults() {
        float[] all = filled(BAND_COUNT, DEFAULT_VALUE);
        if (eqGains != null) System.arraycopy(eqGains, 0, all, 0, eqGains.length);
        return all;
    }

    /**
     * Takes the shared option at args[i] (and its value); returns the index of
     * the next argument, or i when args[i] is not a shared option.
     */
    int parseOption(String[] args, int i) throws UsageException {
        switch (args[i]) {
            case "--config":
                configPath = value(args, i);
                if (!Files.isRegularFile(Path.of(configPath)) || !Files.isReadable(Path.of(configPath))) {
                    throw new UsageException("cannot read config file " + configPath);
                }
                return i + 2;
            case "--device":
                device = value(args, i);
                return i + 2;
            case "--params":
                params = numbers(args[i], value(args, i), PARAM_COUNT, PARAM_COUNT);
                return i + 2;
            case "--eq":
                eqGains = numbers(args[i], value(args, i), 1, BAND_COUNT);
                return i + 2;
            default:
                return i;
        }
    }

    /** One line for titles and summaries. */
    String describe() {
        StringBuilder text = new StringBuilder();
        text.append(configPath == null ? "no config file" : Path.of(configPath).getFileName().toString());
        if (!device.isEmpty()) text.append(", device \"").append(device).append('"');
        if (params != null) text.append(", params ").append(join(params));
        if (eqGains != null) text.append(", eq ").append(join(eqGains));
        return text.toString();
    }

    static String value(String[] args, int i) throws UsageException {
        if (i + 1 >= args.length) throw new UsageException(args[i] + " needs a value");
        return args[i + 1];
    }

    static float[] numbers(String option, String text, int min, int max) throws UsageException {
        String[] parts = text.split(",", -1);
        if (parts.length < min || parts.length > max) {
            String count = min == max ? String.valueOf(min) : min + " to " + max;
            throw new UsageException(option + " takes " + count + " comma-separated numbers");
        }
        float[] values = new float[parts.length];
        for (int k = 0; k < parts.length; k++) {
            try {
                values[k] = Float.parseFloat(parts[k].trim());
            } catch (NumberFormatException e) {
                throw new UsageException(option + ": not a number: " + parts[k]);
            }
        }
        return values;
    }

    static float[] filled(int n, float value) {
        float[] a = new float[n];
        Arrays.fill(a, value);
        return a;
    }

    static String join(float[] values) {
        StringBuilder text = new StringBuilder();
        for (float v : values) {
            if (text.length() > 0) text.append(',');
            text.append(number(v));
        }
        return text.toString();
    }

    /** Whole numbers without ".0". */
    static String number(float v) {
        return v == Math.rint(v) && Math.abs(v) < 1e9 ? String.valueOf((int) v) : String.valueOf(v);
    }
}
