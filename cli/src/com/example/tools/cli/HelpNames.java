package com.example.tools.cli;

import com.example.tools.library.ValueSchema;
import java.util.ArrayList;
import java.util.List;

/** The names and counts the tools' help writes, from a value table. */
final class HelpNames {
    private static final String[] WORDS = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight",
        "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
        "nineteen", "twenty"};

    private HelpNames() {}

    /** "six" for 6 (digits above twenty). */
    static String countWord(int n) {
        return n >= 0 && n < WORDS.length ? WORDS[n] : Integer.toString(n);
    }

    /** The effect values' letters, "B,T,W,C,V,R": each key's last word's initial, or its first's before "boost". */
    static String initials(ValueSchema schema) {
        List<String> letters = new ArrayList<>();
        for (ValueSchema.Row row : schema.rows(false)) {
            String[] words = row.key.split("_");
            String word = words[words.length - 1];
            if (word.equals("boost") && words.length > 1) word = words[0];
            letters.add(word.substring(0, 1).toUpperCase(java.util.Locale.ROOT));
        }
        return String.join(",", letters);
    }

    /** The effect values' keys as words: "bass boost, treble boost, ...". */
    static String names(ValueSchema schema) {
        List<String> names = new ArrayList<>();
        for (ValueSchema.Row row : schema.rows(false)) names.add(row.key.replace('_', ' '));
        return String.join(", ", names);
    }

    /** The effect values' default, "2.0", or each one's where they differ. */
    static String defaults(ValueSchema schema) {
        List<String> texts = new ArrayList<>();
        for (ValueSchema.Row row : schema.rows()) {
            String text = Float.toString(row.defaultValue);
            if (!texts.contains(text)) texts.add(text);
        }
        return String.join("/", texts);
    }

    /** The band centres, "32, 64, 125, 250, 500 Hz, 1, 2, 4, 8, 16 kHz". */
    static String bands(ValueSchema schema) {
        List<String> hz = new ArrayList<>();
        List<String> khz = new ArrayList<>();
        for (ValueSchema.Row row : schema.rows(true)) {
            if (row.bandHz >= 1000) khz.add(Settings.number(row.bandHz / 1000));
            else hz.add(Settings.number(row.bandHz));
        }
        List<String> parts = new ArrayList<>();
        if (!hz.isEmpty()) parts.add(String.join(", ", hz) + " Hz");
        if (!khz.isEmpty()) parts.add(String.join(", ", khz) + " kHz");
        return String.join(", ", parts);
    }
}
