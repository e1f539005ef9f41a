package com.example.tuner;

import com.example.tools.cli.Settings;
import com.example.tools.library.Chain;
import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.library.CountingChain;
import java.util.Arrays;

/**
 * What the chain runs with on the tuner's page: the device text and either
 * sixteen values, mapped by the effects as an app's updateAudioParams call or
 * a config file maps them ("mapped"), or no values at all: no config file
 * read, every effect at its construction value ("raw defaults").
 */
final class TunerValues {
    static final int COUNT = Settings.PARAM_COUNT + Settings.BAND_COUNT;
    static final int MAX_DEVICE_LENGTH = 200;
    /** The form field that asks for the raw defaults instead of values. */
    static final String RAW = "raw";

    final String device;
    final float[] values;  // the sixteen, the six parameters first; null: raw defaults

    TunerValues(String device, float[] values) {
        this.device = device;
        this.values = values;
    }

    static TunerValues rawDefaults(String device) {
        return new TunerValues(device, null);
    }

    boolean raw() {
        return values == null;
    }

    /** A fresh processor for these values, as an app that runs with them has. */
    void openChain() {
        if (raw()) {
            Chain.openFromFile(null, device);
        } else {
            Chain.open(device, all());
        }
    }

    /** The same chain in the tools' library, which counts the samples its volume boost clips. */
    CountingChain countingChain() {
        return CountingChain.open(raw() ? ChainSettings.defaultValues() : all(), device, !raw());
    }

    /** The same device text and the same floats, bit for bit (or both raw). */
    boolean sameAs(TunerValues other) {
        return device.equals(other.device) && Arrays.equals(values, other.values);
    }

    /** As the page sends them: the chain field "raw" asks for the raw defaults, the values are then not read. */
    static TunerValues parse(String device, String values, String chain) throws HttpError {
        if (RAW.equals(chain)) return rawDefaults(checkedDevice(device));
        return parse(device, values);
    }

    private static String checkedDevice(String device) throws HttpError {
        if (device == null) return "";
        if (device.length() > MAX_DEVICE_LENGTH) {
            throw new HttpError(400, "the device text is longer than " + MAX_DEVICE_LENGTH + " characters");
        }
        return device;
    }

    /**
     * The values as the page sends them: sixteen comma-separated numbers, the
     * six parameters in the order of updateAudioParams, then the ten bands.
     * Non-finite values are refused: the config format cannot hold them.
     */
    static TunerValues parse(String device, String values) throws HttpError {
        device = checkedDevice(device);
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
        return new TunerValues(device, all);
    }

    /** The config file key of value k. */
    static String name(int k) {
        return ConfigFile.KEYS.get(k);
    }

    /** The sixteen values in one array, the six parameters first. */
    float[] all() {
        return values.clone();
    }

    /**
     * A config file that sets all sixteen values, written as corvassa-fit
     * writes one (ConfigFile.text), so the library loads exactly these values.
     */
    String toConfig() throws HttpError {
        if (raw()) {
            throw new HttpError(409, "the raw defaults have no config file: the library maps the values of any file"
                    + " it reads, even an empty one; an app gets them only by reading none");
        }
        return ConfigFile.text(values);
    }

    private static String clip(String text) {
        return text.length() > 40 ? text.substring(0, 40) + "..." : text;
    }
}
