package com.example.tuner;

import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.library.ValueSchema;
import java.math.BigDecimal;
import java.math.MathContext;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * What each value means inside the chain, in the units an
 * engineer thinks in, for the page's controls: every figure from the
 * settings the library's own effects hold (ChainSettings), none from a
 * mapping of the page's.
 */
final class UnitTexts {
    private UnitTexts() {}

    /** One text per value, in the order of ConfigFile.KEYS (each placed by its key). */
    static List<String> of(ChainSettings s) {
        ValueSchema schema = ValueSchema.LIBRARY;
        String[] texts = new String[schema.count()];
        ChainSettings.WeightedFilter bass = s.bass();
        texts[schema.index("bass_boost")] =
                "low-pass weight " + brief(bass.weight()) + ", shelf " + signedDb(bass.gainDbAtZero()) + " at 0 Hz";
        texts[schema.index("treble_boost")] = highShelf(s.treble());
        float side = 2 * s.width();
        texts[schema.index("spatial_width")] =
                "width " + brief(s.width()) + ", side x" + brief(side) + " (" + signedDb(db(side)) + ")";
        texts[schema.index("clarity")] = highShelf(s.clarity());
        float gain = s.volumeGain();
        texts[schema.index("volume_boost")] =
                "gain x" + brief(gain) + " (" + signedDb(db(gain)) + "), clip at full scale";
        ChainSettings.Compressor c = s.compressor();
        texts[schema.index("dynamic_range")] =
                String.format(Locale.ROOT, "threshold %.2f dBFS, ratio %s:1", c.threshold(), brief(c.ratio()));
        int first = schema.effectValueCount();
        List<ChainSettings.Band> bands = s.bands();
        for (int b = 0; b < bands.size(); b++) {
            float a = bands.get(b).gain();
            texts[first + b] = a > 0
                    ? "A " + brief(a) + ", " + signedDb(bands.get(b).centreGainDb()) + " at " + hz(bands.get(b).frequency())
                    : "A " + brief(a) + ": band passed over (0 dB)";
        }
        for (int k = 0; k < texts.length; k++) {
            if (texts[k] == null) throw new IllegalStateException("no unit text for " + schema.row(k).key);
        }
        return new ArrayList<>(Arrays.asList(texts));
    }

    /** The high-pass boosts: their lift at Nyquist, or that they do not settle. */
    private static String highShelf(ChainSettings.WeightedFilter f) {
        String weight = "weight " + brief(f.weight());
        if (!f.isStable()) return weight + ", unstable (restarts each block)";
        return weight + ", " + signedDb(f.gainDbAtNyquist()) + " at Nyquist";
    }

    private static double db(double linear) {
        return 20 * Math.log10(Math.abs(linear));
    }

    private static String signedDb(double value) {
        if (value == Double.NEGATIVE_INFINITY) return "-inf dB";
        if (!Double.isFinite(value)) return "n/a";
        return String.format(Locale.ROOT, "%+.1f dB", value + 0.0);
    }

    /** Four significant digits read better beside a control; the fields keep the exact value. */
    static String brief(float value) {
        if (!Float.isFinite(value)) return Float.toString(value);
        if (value == 0) return "0";
        BigDecimal d = new BigDecimal(value).round(new MathContext(4)).stripTrailingZeros();
        double magnitude = Math.abs(value);
        return magnitude >= 1e-6 && magnitude < 1e21 ? d.toPlainString() : d.toString();
    }

    private static String hz(float frequency) {
        return frequency >= 1000 ? brief(frequency / 1000) + " kHz" : brief(frequency) + " Hz";
    }
}
