package com.example.tools.library;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * The values of the chain, one row each, as the library's value table
 * ({@code core/value_schema.h}) gives them through the tools' native
 * library: the effect values, then the equalizer's bands, lowest first.
 * Counts, keys, labels, slider ranges, defaults and band centres in the tools
 * and the tuner come from here ({@link #LIBRARY}); the texts written from the
 * table take a schema as their input, so tests can feed them another one.
 */
public final class ValueSchema {
    /** One value: its config key, label, slider range, default, band centre (0 for an effect value), effect. */
    public static final class Row {
        public final String key;
        public final String label;
        public final float minimum;
        public final float maximum;
        public final float defaultValue;
        public final float bandHz;
        public final String effect;

        public Row(String key, String label, float minimum, float maximum, float defaultValue, float bandHz,
                String effect) {
            this.key = key;
            this.label = label;
            this.minimum = minimum;
            this.maximum = maximum;
            this.defaultValue = defaultValue;
            this.bandHz = bandHz;
            this.effect = effect;
        }

        public boolean isBand() {
            return bandHz > 0;
        }

        /** This row with another label. */
        public Row withLabel(String newLabel) {
            return new Row(key, newLabel, minimum, maximum, defaultValue, bandHz, effect);
        }

        /** This row with another slider range. */
        public Row withRange(float newMinimum, float newMaximum) {
            return new Row(key, label, newMinimum, newMaximum, defaultValue, bandHz, effect);
        }

        /** This row with another band centre. */
        public Row withBandHz(float hz) {
            return new Row(key, label, minimum, maximum, defaultValue, hz, effect);
        }
    }

    /** The library's own table. */
    public static final ValueSchema LIBRARY = fromLibrary();

    private final List<Row> rows;

    public ValueSchema(List<Row> rows) {
        this.rows = Collections.unmodifiableList(new ArrayList<>(rows));
    }

    private static ValueSchema fromLibrary() {
        String[] texts = ToolsLibrary.valueTexts();
        float[] numbers = ToolsLibrary.valueNumbers();
        if (texts == null || numbers == null) throw new OutOfMemoryError("no memory for the value table");
        List<Row> rows = new ArrayList<>();
        for (int i = 0; i < texts.length / 3; i++) {
            rows.add(new Row(texts[3 * i], texts[3 * i + 1], numbers[4 * i], numbers[4 * i + 1], numbers[4 * i + 2],
                    numbers[4 * i + 3], texts[3 * i + 2]));
        }
        return new ValueSchema(rows);
    }

    public List<Row> rows() {
        return rows;
    }

    public Row row(int i) {
        return rows.get(i);
    }

    /** The number of values. */
    public int count() {
        return rows.size();
    }

    /** The number of equalizer bands. */
    public int bandCount() {
        int n = 0;
        for (Row row : rows) n += row.isBand() ? 1 : 0;
        return n;
    }

    /** The number of effect values, before the bands. */
    public int effectValueCount() {
        return count() - bandCount();
    }

    /** The index of the value whose config key is key; an unknown key throws. */
    public int index(String key) {
        for (int i = 0; i < rows.size(); i++) {
            if (rows.get(i).key.equals(key)) return i;
        }
        throw new IllegalArgumentException("no value " + key);
    }

    /** The config keys in the order of the values. */
    public List<String> keys() {
        List<String> keys = new ArrayList<>();
        for (Row row : rows) keys.add(row.key);
        return Collections.unmodifiableList(keys);
    }

    /** Every value's default, in order. */
    public float[] defaults() {
        float[] values = new float[rows.size()];
        for (int i = 0; i < values.length; i++) values[i] = rows.get(i).defaultValue;
        return values;
    }

    /** The rows of the effect values (first) or of the bands. */
    public List<Row> rows(boolean bands) {
        List<Row> out = new ArrayList<>();
        for (Row row : rows) {
            if (row.isBand() == bands) out.add(row);
        }
        return out;
    }

    /** The same table with row i replaced. */
    public ValueSchema with(int i, Row row) {
        List<Row> changed = new ArrayList<>(rows);
        changed.set(i, row);
        return new ValueSchema(changed);
    }
}
