package com.example.tools.library;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.cli.Settings;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The README's parameter table against the settings the library's effects
 * hold: its mappings, its figures for the defaults and its neutral values,
 * each as many digits as the README prints. The table is read by its key
 * column and by these columns: mapping, what it does, default 2.0, neutral.
 */
class ReadmeTest {
    private static final Path README = Path.of(System.getProperty("corvassa.readme"));
    private static final String PHONE = "";
    private static final String PAD = "MiPad";

    private static final Map<String, String[]> ROWS = new LinkedHashMap<>();

    @BeforeAll
    static void readTable() throws IOException {
        String text = Files.readString(README);
        int start = text.indexOf("\n## Parameters\n");
        assertTrue(start >= 0, "README.md has a Parameters section");
        int end = text.indexOf("\n## ", start + 1);
        String section = text.substring(start, end < 0 ? text.length() : end);
        for (String line : section.split("\n")) {
            Matcher m = Pattern.compile("^\\| `(\\w+)`").matcher(line);
            if (!m.find()) continue;
            String[] cells = line.substring(1, line.length() - 1).trim().split(" \\| ");
            assertEquals(5, cells.length, line);
            ROWS.put(m.group(1), cells);
        }
        assertEquals(List.of("bass_boost", "treble_boost", "spatial_width", "clarity", "volume_boost", "dynamic_range",
                "eq1"), new ArrayList<>(ROWS.keySet()));
    }

    /**
     * The figures of a cell, in order: signed numbers (dB), numbers after
     * "x" (factors) or before ":1" (ratios), and plain numbers unless they
     * are a frequency or a time.
     */
    private static List<double[]> figures(String cell, boolean plain) {
        List<double[]> figures = new ArrayList<>();
        Matcher m = Pattern.compile("(x)?([+-]?\\d+(?:\\.(\\d+))?)(:1| ?k?Hz| ms| Pad| dBFS| dB)?").matcher(cell);
        while (m.find()) {
            String suffix = m.group(4) == null ? "" : m.group(4);
            boolean signed = m.group(2).startsWith("+") || m.group(2).startsWith("-");
            if (suffix.matches(" ?k?Hz| ms")) continue;
            if (!plain && !signed && m.group(1) == null && !suffix.equals(":1")) continue;
            int digits = m.group(3) == null ? 0 : m.group(3).length();
            figures.add(new double[] {Double.parseDouble(m.group(2)), digits});
        }
        return figures;
    }

    /** The cell's figures are the expected values, each to the digits printed. */
    private static void assertFigures(String key, int column, boolean plain, double... expected) {
        String cell = ROWS.get(key)[column];
        List<double[]> figures = figures(cell, plain);
        assertEquals(expected.length, figures.size(), key + ": figures of \"" + cell + "\"");
        for (int i = 0; i < expected.length; i++) {
            double half = 0.5 * Math.pow(10, -figures.get(i)[1]);
            assertEquals(expected[i], figures.get(i)[0], half + 1e-9, key + ": figure " + (i + 1) + " of \"" + cell + "\"");
        }
    }

    private static ChainSettings mapped(String device) {
        return ChainSettings.mapped(ChainSettings.defaultValues(), device);
    }

    private static ChainSettings mappedAt(int field, float value, String device) {
        float[] values = ChainSettings.defaultValues();
        values[field] = value;
        return ChainSettings.mapped(values, device);
    }

    private static double db(double linear) {
        return 20 * Math.log10(linear);
    }

    @Test
    void defaultColumnIsWhatTheEffectsMakeOfTwo() {
        ChainSettings phone = mapped(PHONE);
        ChainSettings pad = mapped(PAD);
        assertFigures("bass_boost", 3, false, phone.bass().gainDbAtZero(), phone.bass().gainDbAtNyquist(),
                pad.bass().gainDbAtZero(), pad.bass().gainDbAtNyquist());
        assertFigures("treble_boost", 3, false, phone.treble().gainDbAtNyquist(), pad.treble().gainDbAtNyquist());
        assertFigures("spatial_width", 3, false, 2 * phone.width(), db(2 * phone.width()), 2 * pad.width(),
                db(2 * pad.width()));
        assertFigures("clarity", 3, false, phone.clarity().gainDbAtNyquist(), pad.clarity().gainDbAtNyquist());
        assertFigures("volume_boost", 3, false, phone.volumeGain(), db(phone.volumeGain()), pad.volumeGain(),
                db(pad.volumeGain()));
        assertFigures("dynamic_range", 3, false, phone.compressor().threshold(), phone.compressor().ratio(),
                pad.compressor().threshold(), pad.compressor().ratio());
        // One figure for all ten bands on a phone, two on a tablet.
        for (int b = 1; b < ChainSettings.BAND_COUNT; b++) {
            assertEquals(phone.band(0).gain(), phone.band(b).gain());
            assertEquals(pad.band(b < 5 ? 0 : 5).gain(), pad.band(b).gain());
        }
        assertFigures("eq1", 3, false, phone.band(0).centreGainDb(), pad.band(0).centreGainDb(),
                pad.band(5).centreGainDb());
    }

    @Test
    void mappingColumnIsTheEffectsMapping() {
        double[] weightFactors = new double[3];
        int[] fields = {0, 1, 3};
        String[] keys = {"bass_boost", "treble_boost", "clarity"};
        for (int i = 0; i < 3; i++) {
            ChainSettings phone = mappedAt(fields[i], 1, PHONE);
            ChainSettings pad = mappedAt(fields[i], 1, PAD);
            ChainSettings.WeightedFilter[] filters = {phone.bass(), phone.treble(), phone.clarity()};
            ChainSettings.WeightedFilter[] padFilters = {pad.bass(), pad.treble(), pad.clarity()};
            weightFactors[i] = filters[i].weight();
            assertFigures(keys[i], 1, true, filters[i].weight(), padFilters[i].weight() / filters[i].weight());
        }
        assertFigures("spatial_width", 1, true, mappedAt(2, 1, PHONE).width(),
                mappedAt(2, 1, PAD).width() / mappedAt(2, 1, PHONE).width());
        assertFigures("volume_boost", 1, true, mappedAt(4, 1, PHONE).volumeGain(),
                mappedAt(4, 1, PAD).volumeGain() / mappedAt(4, 1, PHONE).volumeGain());
        ChainSettings.Compressor phone = mappedAt(5, 0, PHONE).compressor();
        ChainSettings.Compressor pad = mappedAt(5, 0, PAD).compressor();
        assertFigures("dynamic_range", 1, true, -phone.threshold(), phone.ratio(), -pad.threshold(), pad.ratio());
        ChainSettings band = mappedAt(6, 1, PHONE);
        ChainSettings padBand = mappedAt(6, 1, PAD);
        ChainSettings padHigh = mappedAt(11, 1, PAD);
        assertFigures("eq1", 1, true, band.band(0).gain(), padBand.band(0).gain() / band.band(0).gain(),
                padHigh.band(5).gain() / band.band(0).gain());
    }

    @Test
    void whatItDoesColumnStatesTheFiltersConstants() {
        ChainSettings phone = mapped(PHONE);
        String bass = ROWS.get("bass_boost")[2];
        assertTrue(bass.contains("coefficient " + phone.bass().coefficient()), bass);
        String eq = ROWS.get("eq1")[2];
        assertTrue(eq.contains(String.format(java.util.Locale.ROOT, "Q %.3f", ChainSettings.BAND_Q)), eq);
        String compressor = ROWS.get("dynamic_range")[2];
        assertTrue(compressor.contains("attack " + Math.round(phone.compressor().attackTime() * 1000) + " ms, release "
                + Math.round(phone.compressor().releaseTime() * 1000) + " ms"), compressor);
        // "unstable from v = 3; 2.31 with Pad": the high-pass stops decaying there, and not below.
        for (String key : List.of("treble_boost", "clarity")) {
            Matcher m = Pattern.compile("v = (\\d+(?:\\.\\d+)?); (\\d+\\.\\d+) with Pad").matcher(ROWS.get(key)[2]);
            assertTrue(m.find(), ROWS.get(key)[2]);
            int field = key.equals("clarity") ? 3 : 1;
            for (String device : List.of(PHONE, PAD)) {
                String printed = device.equals(PHONE) ? m.group(1) : m.group(2);
                double v = Double.parseDouble(printed);
                double step = printed.contains(".") ? 0.005 : 0.5;
                ChainSettings below = mappedAt(field, (float) (v - step), device);
                ChainSettings at = mappedAt(field, (float) (v + step), device);
                assertTrue((field == 1 ? below.treble() : below.clarity()).isStable(), key + " below " + printed);
                assertFalse((field == 1 ? at.treble() : at.clarity()).isStable(), key + " above " + printed);
            }
        }
    }

    /**
     * Each neutral value (and its "Pad" one where the tablet factor moves it)
     * makes its setting neutral: weight 0, side x1, gain 1, 0 dBFS, A = 1.
     */
    @Test
    void neutralColumnIsNeutral() {
        String[] keys = {"bass_boost", "treble_boost", "spatial_width", "clarity", "volume_boost", "dynamic_range"};
        for (int i = 0; i < keys.length; i++) {
            String cell = ROWS.get(keys[i])[4];
            Matcher first = Pattern.compile("^(\\d+(?:\\.\\d+)?)").matcher(cell);
            assertTrue(first.find(), cell);
            Matcher padded = Pattern.compile("(\\d+\\.\\d+|\\d+) Pad").matcher(cell);
            String pad = padded.find() ? padded.group(1) : null;
            // A weight of 0 stays 0 under any factor; the others need a value of their own.
            boolean weight = i == 0 || i == 1 || i == 3;
            assertTrue(pad != null || weight, keys[i] + ": a neutral value for \"Pad\" too: " + cell);
            for (String device : List.of(PHONE, PAD)) {
                String value = device.equals(PHONE) || pad == null ? first.group(1) : pad;
                ChainSettings s = mappedAt(i, Float.parseFloat(value), device);
                String what = keys[i] + " " + value + " on \"" + device + "\"";
                switch (i) {
                    case 0: assertEquals(0f, s.bass().weight(), what); break;
                    case 1: assertEquals(0f, s.treble().weight(), what); break;
                    case 2: assertEquals(1f, 2 * s.width(), what); break;
                    case 3: assertEquals(0f, s.clarity().weight(), what); break;
                    case 4: assertEquals(1f, s.volumeGain(), what); break;
                    default: assertEquals(0f, s.compressor().threshold(), what); break;
                }
            }
        }
        String bands = ROWS.get("eq1")[4];
        Matcher m = Pattern.compile("^(\\d+(?:\\.\\d+)?) \\(A = 1; Pad: (\\d+\\.\\d+) below 1 kHz, (\\d+\\.\\d+) from 1 kHz\\)$")
                .matcher(bands);
        assertTrue(m.find(), bands);
        for (int b = 0; b < ChainSettings.BAND_COUNT; b++) {
            int field = Settings.PARAM_COUNT + b;
            assertEquals(1f, mappedAt(field, Float.parseFloat(m.group(1)), PHONE).band(b).gain(), "band " + b);
            float pad = Float.parseFloat(b < 5 ? m.group(2) : m.group(3));
            assertEquals(1f, mappedAt(field, pad, PAD).band(b).gain(), "band " + b + " on \"Pad\"");
        }
    }
}
