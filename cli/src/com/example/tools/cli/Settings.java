package com.example.tools.cli;

import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.library.ValueSchema;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The options both tools share: configuration file, device text, and the
 * values for one {@code updateAudioParams} call.
 */
public final class Settings {
    public static final int BAND_COUNT = ChainSettings.BAND_COUNT;
    public static final int PARAM_COUNT = ValueSchema.LIBRARY.effectValueCount();

    public String configPath;      // null: no file
    public String device = "";
    float[] params;         // six values, or null
    float[] eqGains;        // one to ten values, or null

    /** True when --params or --eq asked for an updateAudioParams call after init. */
    public boolean overridesParams() {
        return params != null || eqGains != null;
    }

    /**
     * Whether the chain keeps its construction values: no config file and no
     * updateAudioParams call, so no value goes through a mapping.
     */
    public boolean usesRawDefaults() {
        return configPath == null && !overridesParams();
    }

    /**
     * The sixteen values of a run: the defaults, the config file's lines over
     * them (reading may be null: no file), then the values of --params and
     * --eq over those.
     */
    float[] values(ConfigFile.Reading reading) {
        float[] values = ChainSettings.defaultValues();
        if (reading != null) values = reading.applyTo(values);
        if (params != null) System.arraycopy(params, 0, values, 0, PARAM_COUNT);
        if (eqGains != null) System.arraycopy(eqGains, 0, values, PARAM_COUNT, eqGains.length);
        return values;
    }

    /** Whether --params or --eq names field (an index into ConfigFile.KEYS). */
    boolean overrides(int field) {
        return field < PARAM_COUNT ? params != null : eqGains != null && field - PARAM_COUNT < eqGains.length;
    }

    /**
     * What a run gives the chain, in one line for summaries and titles: the
     * raw defaults, or where the values come from and the sixteen values.
     */
    String describe(ConfigFile.Reading reading) {
        return describe(reading, usesRawDefaults());
    }

    /** The same for a run that maps its values in any case (the response tool's). */
    String describeMapped(ConfigFile.Reading reading) {
        return describe(reading, false);
    }

    private String describe(ConfigFile.Reading reading, boolean raw) {
        StringBuilder text = new StringBuilder();
        if (raw) {
            text.append("raw defaults (no config file: every effect at its construction value, no mapping)");
        } else {
            List<String> origin = new ArrayList<>();
            if (configPath != null) origin.add(Path.of(configPath).getFileName().toString());
            if (params != null) origin.add("--params");
            if (eqGains != null) origin.add("--eq");
            int named = 0;
            for (int f = 0; f < ConfigFile.KEYS.size(); f++) {
                if (overrides(f) || (reading != null && reading.sets(f))) named++;
            }
            String from = String.join(" + ", origin);
            if (origin.isEmpty()) text.append("mapped defaults");
            else if (named == 0) text.append("mapped defaults (").append(from).append(" sets no value)");
            else if (named < ConfigFile.KEYS.size()) text.append(from).append(" on the mapped defaults");
            else text.append(from);
            text.append(": ").append(describeValues(values(reading)));
        }
        if (!device.isEmpty()) {
            text.append("; device \"").append(device).append('"');
            if (raw) text.append(" (unused: the raw values take no device factor)");
        }
        return text.toString();
    }

    /** The values, named briefly. */
    static String describeValues(float[] values) {
        ValueSchema schema = ValueSchema.LIBRARY;
        return "bass " + number(values[schema.index("bass_boost")]) + ", treble "
                + number(values[schema.index("treble_boost")]) + ", width " + number(values[schema.index("spatial_width")])
                + ", clarity " + number(values[schema.index("clarity")]) + ", volume "
                + number(values[schema.index("volume_boost")]) + ", range " + number(values[schema.index("dynamic_range")])
                + ", eq " + join(Arrays.copyOfRange(values, PARAM_COUNT, values.length));
    }

    public static float[] numbers(String option, String text, int min, int max) throws UsageException {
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

    static String join(float[] values) {
        StringBuilder text = new StringBuilder();
        for (float v : values) {
            if (text.length() > 0) text.append(',');
            text.append(number(v));
        }
        return text.toString();
    }

    /** Whole numbers without ".0". */
    public static String number(float v) {
        return v == Math.rint(v) && Math.abs(v) < 1e9 ? String.valueOf((int) v) : String.valueOf(v);
    }
}
