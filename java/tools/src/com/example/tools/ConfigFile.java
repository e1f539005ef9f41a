package com.example.tools;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Reads a config file's values the way the library's loader does, for the
 * tools that need the values themselves (the library has no call that hands
 * them back), and says which lines named a key and which were skipped and
 * why. The response tool checks the values against the library's own
 * reading of the file.
 */
public final class ConfigFile {
    /** The loader refuses larger files. */
    public static final int MAX_BYTES = 64 * 1024;

    public static final List<String> PARAM_KEYS =
            List.of("bass_boost", "treble_boost", "spatial_width", "clarity", "volume_boost", "dynamic_range");
    private static final String SPACE = "[ \\t\\n\\x0B\\f\\r]";
    // The number is what a C++ stream's float extraction takes: the atomic
    // groups keep "12e" from matching as "1" followed by "2e"; an "e" with no
    // exponent digits after it makes the whole number fail, as it does there.
    private static final Pattern LINE = Pattern.compile(
            SPACE + "*([^ \\t\\n\\x0B\\f\\r]+)" + SPACE + "+"
            + "([+-]?(?>[0-9]+\\.?[0-9]*|\\.[0-9]+)(?>[eE][+-]?[0-9]+|(?![eE]))).*", Pattern.DOTALL);
    private static final Pattern KEY_ONLY = Pattern.compile(SPACE + "*([^ \\t\\n\\x0B\\f\\r]+)(.*)", Pattern.DOTALL);
    private static final Pattern BAND = Pattern.compile("eq([+-]?[0-9]+).*", Pattern.DOTALL);
    private static final String BYTE_ORDER_MARK = "\u00EF\u00BB\u00BF";  // UTF-8's, read as Latin-1

    /** A line that named a key, with the value the loader takes from it. */
    public static final class Entry {
        final int line;
        final String key;
        final float value;

        Entry(int line, String key, float value) {
            this.line = line;
            this.key = key;
            this.value = value;
        }
    }

    /** A line the loader passes over, and why. */
    public static final class Skipped {
        final int line;
        final String text;
        final String reason;

        Skipped(int line, String text, String reason) {
            this.line = line;
            this.text = text;
            this.reason = reason;
        }

        @Override
        public String toString() {
            return "line " + line + ": " + reason + ": " + text;
        }
    }

    /** What one reading found: the lines applied, in order, and the lines skipped. */
    public static final class Reading {
        public final List<Entry> entries;
        public final List<Skipped> skipped;

        Reading(List<Entry> entries, List<Skipped> skipped) {
            this.entries = Collections.unmodifiableList(entries);
            this.skipped = Collections.unmodifiableList(skipped);
        }
    }

    private ConfigFile() {}

    /**
     * Writes the values the file names into params (six) and eqGains (ten);
     * fields it does not name keep their values. Throws when the file cannot
     * be read or is larger than the loader accepts; nothing is written then.
     */
    public static Reading read(Path file, float[] params, float[] eqGains) throws IOException {
        byte[] bytes;
        try (InputStream in = Files.newInputStream(file)) {
            bytes = in.readNBytes(MAX_BYTES + 1);
        }
        if (bytes.length > MAX_BYTES) {
            throw new IOException("larger than " + MAX_BYTES / 1024 + " KiB, which the library refuses");
        }
        return parse(new String(bytes, StandardCharsets.ISO_8859_1), params, eqGains);
    }

    /** As {@link #read}, from the file's bytes held as Latin-1 text. */
    public static Reading parse(String text, float[] params, float[] eqGains) {
        if (text.startsWith(BYTE_ORDER_MARK)) text = text.substring(BYTE_ORDER_MARK.length());
        List<Entry> entries = new ArrayList<>();
        List<Skipped> skipped = new ArrayList<>();
        String[] lines = text.split("\n", -1);
        // A final line end leaves an empty piece that is no line of the file.
        int count = text.endsWith("\n") ? lines.length - 1 : lines.length;
        for (int i = 0; i < count; i++) {
            String line = lines[i];
            String reason = apply(line, i + 1, params, eqGains, entries);
            if (reason != null) skipped.add(new Skipped(i + 1, printable(line), reason));
        }
        return new Reading(entries, skipped);
    }

    /** Applies one line; returns why it was skipped, or null when it named a key (or holds nothing). */
    private static String apply(String line, int number, float[] params, float[] eqGains, List<Entry> entries) {
        Matcher keyOnly = KEY_ONLY.matcher(line);
        if (!keyOnly.matches()) return null;  // blank
        String key = keyOnly.group(1);
        if (key.startsWith("#")) return null;  // reads as no key at all: a comment to the reader
        Matcher m = LINE.matcher(line);
        if (!m.matches() && key.contains("=")) {
            return "key=value is not understood: put a space between key and value";
        }
        int param = PARAM_KEYS.indexOf(key);
        int band = -1;
        if (param < 0) {
            Matcher bandKey = BAND.matcher(key);
            if (!bandKey.matches()) return "unknown key \"" + key + "\"";
            try {
                band = Integer.parseInt(bandKey.group(1)) - 1;
            } catch (NumberFormatException e) {
                band = -1;  // beyond a 32-bit integer: no band
            }
            if (band < 0 || band >= Settings.BAND_COUNT) return "no band " + bandKey.group(1) + " (eq1 to eq10)";
        }
        if (!m.matches()) return keyOnly.group(2).isBlank() ? "no value after the key" : "the value is not a number";
        float value = Float.parseFloat(m.group(2));
        if (Float.isInfinite(value)) return "the value is too large for a float";
        if (param >= 0) params[param] = value;
        else eqGains[band] = value;
        entries.add(new Entry(number, key, value));
        return null;
    }

    /** The line for a message: control characters shown as escapes, long lines cut. */
    private static String printable(String line) {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < line.length() && text.length() < 80; i++) {
            char c = line.charAt(i);
            if (c == '\r' && i == line.length() - 1) break;
            if (c < 0x20 || c == 0x7f) text.append(String.format("\\x%02x", (int) c));
            else text.append(c);
        }
        if (text.length() >= 80) text.append("...");
        return text.toString();
    }
}
