package com.example.tools.library;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.example.Corvassa;
import com.example.tools.cli.ChainOptions;
import com.example.tools.cli.Settings;
import com.example.tools.fit.PresetFit;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.ResourceBundle;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/**
 * The library's value table as the tools see it, the texts written from a
 * table (a table with one row changed must change them accordingly), the
 * hand-written Java API held to the table, and the settings record's layout.
 */
class ValueSchemaTest {
    private static final ValueSchema LIBRARY = ValueSchema.LIBRARY;

    @Test
    void theLibrarysTableReachesTheTools() {
        assertEquals(ConfigFile.KEYS, LIBRARY.keys());
        assertEquals(ChainSettings.VALUE_COUNT, LIBRARY.count());
        assertEquals(ChainSettings.BAND_COUNT, LIBRARY.bandCount());
        assertEquals(Settings.PARAM_COUNT, LIBRARY.effectValueCount());
        ValueSchema.Row treble = LIBRARY.row(LIBRARY.index("treble_boost"));
        assertEquals(List.of("Treble boost", 0f, 2.5f, 2f, 0f, "TrebleBoost"),
                List.of(treble.label, treble.minimum, treble.maximum, treble.defaultValue, treble.bandHz, treble.effect));
        // The bands' centres are the equalizer's, bit for bit.
        ChainSettings settings = ChainSettings.mapped(ChainSettings.defaultValues(), "");
        List<ValueSchema.Row> bands = LIBRARY.rows(true);
        for (int b = 0; b < bands.size(); b++) {
            assertEquals(Float.floatToRawIntBits(bands.get(b).bandHz),
                    Float.floatToRawIntBits(settings.band(b).frequency()), "band " + b);
        }
    }

    /** The help's names and counts for the library's table, and for one with a row changed. */
    @Test
    void helpTextsFollowTheTable() {
        String[][] cases = {
            // label, count, names, eq label, eq count, bands, all values
            {"B,T,W,C,V,R", "six", "bass boost, treble boost, spatial width, clarity, volume boost, dynamic range",
                "G1,...,G10", "ten", "32, 64, 125, 250, 500 Hz, 1, 2, 4, 8, 16 kHz", "sixteen"},
            {"B,P,W,C,V,R", "six", "bass boost, presence boost, spatial width, clarity, volume boost, dynamic range",
                "G1,...,G10", "ten", "32, 64, 125, 250, 500 Hz, 1, 2, 4, 8, 12.5 kHz", "sixteen"},
        };
        ValueSchema changed = LIBRARY
                .with(1, rowWithKey(LIBRARY.row(1), "presence_boost"))
                .with(LIBRARY.count() - 1, LIBRARY.row(LIBRARY.count() - 1).withBandHz(12500));
        ValueSchema[] schemas = {LIBRARY, changed};
        for (int i = 0; i < schemas.length; i++) {
            ResourceBundle help = ChainOptions.helpFigures(schemas[i]);
            List<String> shown = new ArrayList<>();
            for (String key : List.of("params.label", "params.count", "params.names", "eq.label", "eq.count", "eq.bands",
                    "values.count")) {
                shown.add(help.getString(key));
            }
            assertEquals(Arrays.asList(cases[i]), shown, "table " + i);
        }
    }

    @Test
    void rowsAreFoundByKey() {
        assertEquals(0, LIBRARY.index("bass_boost"));
        assertEquals(LIBRARY.effectValueCount(), LIBRARY.index("eq1"));
        assertEquals(LIBRARY.count() - 1, LIBRARY.index("eq" + LIBRARY.bandCount()));
        assertEquals(PresetFit.VOLUME, LIBRARY.index("volume_boost"));
        org.junit.jupiter.api.Assertions.assertThrows(IllegalArgumentException.class, () -> LIBRARY.index("eq0"));
    }

    /**
     * Corvassa.java is written by hand (apps copy it): its updateAudioParams
     * takes one float per effect value, named after the value's key, in the
     * table's order, then the band gains, whose documented centres are the
     * table's.
     */
    @Test
    void theJavaApiMatchesTheTable() throws IOException, NoSuchMethodException {
        Class<?>[] parameters = new Class<?>[LIBRARY.effectValueCount() + 1];
        Arrays.fill(parameters, float.class);
        parameters[parameters.length - 1] = float[].class;
        Corvassa.class.getMethod("updateAudioParams", parameters);

        String source = Files.readString(Path.of(System.getProperty("corvassa.api")));
        Matcher signature = Pattern.compile("void updateAudioParams\\(([^)]*)\\)").matcher(source);
        assertEquals(true, signature.find(), "updateAudioParams in Corvassa.java");
        List<String> names = new ArrayList<>();
        for (String parameter : signature.group(1).split(",")) {
            String[] words = parameter.trim().split("\\s+");
            names.add(words[words.length - 1]);
        }
        List<String> expected = new ArrayList<>();
        for (ValueSchema.Row row : LIBRARY.rows(false)) expected.add(camelCase(row.key));
        expected.add("eqGains");
        assertEquals(expected, names);
        for (String name : expected) {
            assertEquals(true, source.contains("@param " + name + " "), "@param " + name);
        }

        Matcher bands = Pattern.compile("@param eqGains band values of the bands ([^H]*) Hz").matcher(source);
        assertEquals(true, bands.find(), "the bands in the eqGains comment");
        List<String> documented = Arrays.asList(bands.group(1).replaceAll("\\s+\\*\\s+", " ").split(",\\s*| and "));
        List<String> centres = new ArrayList<>();
        for (ValueSchema.Row row : LIBRARY.rows(true)) centres.add(String.format(Locale.ROOT, "%.0f", row.bandHz));
        assertEquals(centres, documented);
    }

    /** The record chainSettings answers is as long as its layout says, slot names once each. */
    @Test
    void theSettingsRecordIsDescribedOnce() {
        List<String> head = ToolsLibrary.SETTINGS_HEAD;
        List<String> band = ToolsLibrary.SETTINGS_BAND;
        assertEquals(head.size(), new HashSet<>(head).size(), head.toString());
        assertEquals(band.size(), new HashSet<>(band).size(), band.toString());
        float[] record = ToolsLibrary.chainSettings(ChainSettings.defaultValues(), "", true, 48000);
        assertEquals(head.size() + band.size() * LIBRARY.bandCount(), record.length);
        // Each named slot lands where its name says: the compressor's ratio and
        // the last band's centre.
        ChainSettings settings = ChainSettings.mapped(ChainSettings.defaultValues(), "");
        assertEquals(settings.compressor().ratio(), record[head.indexOf("compressor.ratio")]);
        int lastBand = head.size() + band.size() * (LIBRARY.bandCount() - 1);
        assertEquals(LIBRARY.row(LIBRARY.count() - 1).bandHz, record[lastBand + band.indexOf("frequency")]);
        assertNotEquals(-1, band.indexOf("bypassed"));
    }

    private static ValueSchema.Row rowWithKey(ValueSchema.Row row, String key) {
        return new ValueSchema.Row(key, row.label, row.minimum, row.maximum, row.defaultValue, row.bandHz, row.effect);
    }

    private static String camelCase(String key) {
        StringBuilder out = new StringBuilder();
        for (String word : key.split("_")) {
            out.append(out.length() == 0 ? word : Character.toUpperCase(word.charAt(0)) + word.substring(1));
        }
        return out.toString();
    }
}
