package com.example.tools.response;

import com.example.Corvassa;
import com.example.tools.cli.Settings;
import com.example.tools.library.Chain;
import com.example.tools.library.ChainSettings;
import com.example.tools.library.LibraryLog;
import com.example.tools.library.ValueSchema;
import java.util.Arrays;

/**
 * Small-signal magnitude response of the processor as it stands: silence
 * until the compressor's gain has settled, then a mono impulse 80 dB below
 * full scale, whose response is evaluated at each frequency (Goertzel).
 *
 * <p>Silent frames lie below any threshold, so the compressor's gain rises to
 * unity and stays there; the impulse and its response stay far below the
 * threshold and the volume clip, where every effect is linear. The impulse
 * sits in the middle of a block because the treble and clarity filters
 * restart at every block start.
 */
public final class ResponseMeasurement {
    public static final float IMPULSE = 1e-4f;
    /** Frequencies a response is evaluated at, log-spaced from 20 Hz to Nyquist. */
    public static final int POINTS = 400;
    /**
     * The effects that get a curve of their own, and the key of their value
     * (null: the bands). The widener and the compressor get none: the
     * measurement is a centred signal below the threshold.
     */
    public static final String[] EFFECT_NAMES = {"bass boost", "treble boost", "clarity", "volume", "equalizer"};
    private static final String[] EFFECT_KEYS = {"bass_boost", "treble_boost", "clarity", "volume_boost", null};
    private static final int BLOCK_FRAMES = 480;
    private static final double SETTLE_SECONDS = 2.0;  // 40 release time constants
    private static final int LENGTH = 1 << 17;         // long enough for the 32 Hz band's ringing

    private ResponseMeasurement() {}

    /** The response of the current processor to the impulse, LENGTH samples from the impulse on. */
    public static float[] impulseResponse(int rate) {
        int settleBlocks = (int) Math.ceil(SETTLE_SECONDS * rate / BLOCK_FRAMES);
        for (int b = 0; b < settleBlocks; b++) Corvassa.processAudio(new float[BLOCK_FRAMES], 1, rate);
        int offset = BLOCK_FRAMES / 2;
        float[] signal = new float[offset + LENGTH];
        signal[offset] = IMPULSE;
        Chain.process(signal, 1, rate, BLOCK_FRAMES);
        return Arrays.copyOfRange(signal, offset, signal.length);
    }

    /** A fresh processor holding exactly these sixteen values (mapped), and its impulse response. */
    public static float[] measure(String device, float[] values, int rate) {
        Chain.open(device, values);
        return impulseResponse(rate);
    }

    /**
     * A fresh processor with the raw defaults (no config file, no values:
     * every effect at its construction value, unmapped), and its impulse
     * response. The library's line that it opened no file stays out.
     */
    public static float[] measureRawDefaults(String device, int rate) {
        LibraryLog.warningsOnly();
        Chain.openFromFile(null, device);
        return impulseResponse(rate);
    }

    /**
     * The response of frequency-shaping effect e (an index into EFFECT_NAMES)
     * alone: it keeps its values, every other effect is neutral.
     */
    public static float[] measureEffect(int e, String device, float[] values, int rate) {
        float[] alone = ChainSettings.neutralValues(device);
        if (EFFECT_KEYS[e] != null) {
            int k = ValueSchema.LIBRARY.index(EFFECT_KEYS[e]);
            alone[k] = values[k];
        } else {
            System.arraycopy(values, Settings.PARAM_COUNT, alone, Settings.PARAM_COUNT, Settings.BAND_COUNT);
        }
        return measure(device, alone, rate);
    }

    /** Gain in dB of an impulse response at each frequency. */
    public static double[] magnitudeDb(float[] response, double[] frequencies, int rate) {
        double[] db = new double[frequencies.length];
        for (int i = 0; i < frequencies.length; i++) {
            double coefficient = 2 * Math.cos(2 * Math.PI * frequencies[i] / rate);
            double s1 = 0, s2 = 0;
            for (float x : response) {
                double s0 = x + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            db[i] = 10 * Math.log10(Math.max(power, 0)) - 20 * Math.log10(IMPULSE);
        }
        return db;
    }

    /** n frequencies evenly spaced on a log scale from low to high. */
    public static double[] logFrequencies(double low, double high, int n) {
        double[] f = new double[n];
        for (int i = 0; i < n; i++) f[i] = low * Math.pow(high / low, i / (double) (n - 1));
        return f;
    }
}
