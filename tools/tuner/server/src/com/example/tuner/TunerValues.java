package com.example.tuner;

import com.example.tools.ConfigFile;
import com.example.tools.Settings;
import java.util.Locale;

/** The sixteen values on the tuner's page and the device text they are meant for. */
final class TunerValues {
    static final int COUNT = Settings.PARAM_COUNT + Settings.BAND_COUNT;
    static final int MAX_DEVICE_LENGTH = 200;

    final String device;
    final float[] params;
    final float[] eqGains;

    TunerValues(String device, float[] params, float[] eqGains) {
        this.device = device;
        this.params = params;
        this.eqGains = eqGains;
    }

    /**
     * The values as the page sends them: sixteen comma-separated numbers, the
     * six parameters in the order of updateAudioParams, then the ten bands.
     * Non-finite values are refused: the config format cannot hold them.
     */
    static TunerValues parse(String device, String values) throws HttpError {
        if (device == null) device = "";
        if (device.length() > MAX_DEVICE_LENGTH) {
            throw new HttpError(400, "the device text is longer than " + MAX_DEVICE_LENGTH + " characters");
        }
        if (values == null) throw new HttpError(400, "no values sent");
        String[] parts = values.split(",", -1);
        if (parts.length != COUNT) throw new HttpError(400, "expected " + COUNT + " values, got " + parts.length);
        float[] all = new float[COUNT];
        for (int k = 0; k < COUNT; k++) {
            try {
                all[k] = Float.parseFloat(parts[k].trim());
            } catch (NumberFormatException e) {
                throw new HttpError(400, name(k) + ": not a number: " + clip(parts[k]));
            }
            if (!Float.isFinite(all[k])) throw new HttpError(400, name(k) + ": the value must be finite");
        }
        float[] params = new float[Settings.PARAM_COUNT];
        float[] eq = new float[Settings.BAND_COUNT];
        System.arraycopy(all, 0, params, 0, params.length);
        System.arraycopy(all, params.length, eq, 0, eq.length);
        return new TunerValues(device, params, eq);
    }

    /** The config file key of value k. */
    static String name(int k) {
        return k < Settings.PARAM_COUNT ? ConfigFile.PARAM_KEYS.get(k) : "eq" + (k - Settings.PARAM_COUNT + 1);
    }

    /**
     * A config file that sets all sixteen values. Float.toString writes the
     * shortest decimal that reads back as the same float, so the library
     * loads exactly these values.
     */
    String toConfig() {
        StringBuilder text = new StringBuilder("# Corvassa preset");
        if (!device.isEmpty()) text.append(", tuned with the device text \"").append(printable(device)).append('"');
        text.append('\n');
        for (int k = 0; k < COUNT; k++) {
            float v = k < Settings.PARAM_COUNT ? params[k] : eqGains[k - Settings.PARAM_COUNT];
            text.append(String.format(Locale.ROOT, "%-14s%s\n", name(k), Float.toString(v)));
        }
        return text.toString();
    }

    /** The device text in a comment: a line end in it would start a line of its own. */
    private static String printable(String text) {
        StringBuilder out = new StringBuilder();
        for (char c : text.toCharArray()) out.append(c < 0x20 || c == 0x7f ? '?' : c);
        return out.toString();
    }

    private static String clip(String text) {
        return text.length() > 40 ? text.substring(0, 40) + "..." : text;
    }
}
