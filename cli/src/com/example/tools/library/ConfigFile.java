package com.example.tools.library;

import com.example.tools.cli.Settings;
import java.io.IOException;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * A configuration file as the library reads it, line by line, with what the
 * library makes of each line. The reading is the library's own (its loader's
 * code, in the tools' native library), so the values here are exactly those
 * an app's {@code initAudioProcessor} or {@code loadConfig} would load.
 *
 * <pre>{@code
 * ConfigFile.Reading reading = ConfigFile.read(Path.of("warm.conf"));
 * float[] values = reading.applyTo(ChainSettings.defaultValues());
 * for (ConfigFile.Line line : reading.problems()) System.err.println(line);
 * }</pre>
 */
public final class ConfigFile {
    /** The largest file the library reads, in bytes (64 KiB). */
    public static final int MAX_BYTES = ToolsLibrary.maxConfigBytes();

    /**
     * The keys in the order of the values everywhere in the tools (the
     * library's table): the effect values of {@code updateAudioParams}, then
     * eq1, eq2, ...
     */
    public static final List<String> KEYS = ValueSchema.LIBRARY.keys();

    /** What the library makes of one line (in the order of the native reading's codes). */
    public enum Status {
        /** Nothing but whitespace. */
        BLANK,
        /** A key that begins with '#': no key of the file, so a remark. */
        REMARK,
        /** A key that names no value (a misspelt key, key=value, eq0, eq11): skipped. */
        UNKNOWN_KEY,
        /** A known key without a number after it: skipped. */
        NO_NUMBER,
        /** A known key whose number is too large for a float: skipped. */
        TOO_LARGE,
        /** The value is stored; anything after it follows whitespace, a remark. */
        APPLIED,
        /**
         * The value is stored, but the library passed over text glued to the
         * number ({@code eq6 1,5} reads as 1, {@code eq3 0x10} as 0,
         * {@code volume_boost 0.5x} as 0.5) or to a band number ({@code eq3x}
         * is eq3).
         */
        IGNORED_TEXT;

        /** True when the line stores its value. */
        public boolean stored() {
            return this == APPLIED || this == IGNORED_TEXT;
        }

        /** True for what the tools report: a line skipped or read only in part. */
        public boolean isProblem() {
            return this == UNKNOWN_KEY || this == NO_NUMBER || this == TOO_LARGE || this == IGNORED_TEXT;
        }
    }

    /** One line of the file and what the library makes of it. */
    public static final class Line {
        private final int number;
        private final String text;
        private final Status status;
        private final String key;
        private final int field;
        private final float value;
        private final String ignoredInKey;
        private final String ignored;

        Line(int number, String text, Status status, String key, int field, float value, String ignoredInKey,
                String ignored) {
            this.number = number;
            this.text = text;
            this.status = status;
            this.key = key;
            this.field = field;
            this.value = value;
            this.ignoredInKey = ignoredInKey;
            this.ignored = ignored;
        }

        /** The line number, from 1. */
        public int number() {
            return number;
        }

        /** The line as written, without its line end. */
        public String text() {
            return text;
        }

        public Status status() {
            return status;
        }

        /** The key as written ("" on a blank line). */
        public String key() {
            return key;
        }

        /** The index of the value the key names in {@link #KEYS}, or -1. */
        public int field() {
            return field;
        }

        /** The value stored, when {@link Status#stored()}; 0 otherwise. */
        public float value() {
            return value;
        }

        /** Text after a band key's number that the library passed over ("x" of eq3x), or "". */
        public String ignoredInKey() {
            return ignoredInKey;
        }

        /** Text glued to the number that the library passed over (",5" of 1,5), or "". */
        public String ignored() {
            return ignored;
        }

        /** What is wrong with the line, in words, or null when nothing is. */
        public String problem() {
            switch (status) {
                case UNKNOWN_KEY:
                    return "unknown key \"" + printable(key) + "\"" + keyHint(key);
                case NO_NUMBER:
                    return "no number after the key";
                case TOO_LARGE:
                    return "the number is too large for a float";
                case IGNORED_TEXT:
                    List<String> passed = new ArrayList<>();
                    if (!ignoredInKey.isEmpty()) passed.add("\"" + printable(ignoredInKey) + "\" after the band number");
                    if (!ignored.isEmpty()) passed.add("\"" + printable(ignored) + "\" glued to the number");
                    return String.join(" and ", passed);
                default:
                    return null;
            }
        }

        /** Why a key names no value, or which key it looks like: "" when there is nothing to say. */
        private static String keyHint(String key) {
            if (key.contains("=")) return " (key and value are separated by whitespace, not =)";
            String lower = key.toLowerCase(java.util.Locale.ROOT);
            if (lower.matches("eq[0-9]+") && !KEYS.contains(lower)) return " (the bands are eq1 to eq10)";
            String nearest = Nearest.among(key, KEYS);
            if (nearest != null) return " (did you mean " + nearest + "?)";
            return lower.startsWith("eq") ? " (the bands are eq1 to eq10)" : "";
        }

        /** What the library does with the line, in words. */
        public String outcome() {
            if (status.stored()) return "the library reads it as " + KEYS.get(field) + " " + Settings.number(value);
            return status == Status.BLANK || status == Status.REMARK ? "nothing to read" : "the library skips it";
        }

        /** "line N: problem: text (outcome)", the form the tools report a line in. */
        @Override
        public String toString() {
            String problem = problem();
            return "line " + number + ": " + (problem == null ? status.name().toLowerCase(java.util.Locale.ROOT) : problem)
                    + ": " + printable(text) + " (" + outcome() + ")";
        }
    }

    /** Every line of one file, in order. */
    public static final class Reading {
        private final List<Line> lines;

        Reading(List<Line> lines) {
            this.lines = Collections.unmodifiableList(lines);
        }

        public List<Line> lines() {
            return lines;
        }

        /** The lines the tools report: skipped, or read only in part. */
        public List<Line> problems() {
            List<Line> problems = new ArrayList<>();
            for (Line line : lines) {
                if (line.status.isProblem()) problems.add(line);
            }
            return problems;
        }

        /** The lines that store a value, in order (a key named twice: the last one counts). */
        public List<Line> stored() {
            List<Line> stored = new ArrayList<>();
            for (Line line : lines) {
                if (line.status.stored()) stored.add(line);
            }
            return stored;
        }

        /**
         * The values after this file is loaded over {@code before}
         * (the values the record held; keys the file does not name keep
         * theirs), as a new array.
         */
        public float[] applyTo(float[] before) {
            if (before.length != KEYS.size()) {
                throw new IllegalArgumentException("expected " + KEYS.size() + " values, got " + before.length);
            }
            float[] values = before.clone();
            for (Line line : lines) {
                if (line.status.stored()) values[line.field] = line.value;
            }
            return values;
        }

        /** Whether a line of the file stores the value field (an index into {@link #KEYS}). */
        public boolean sets(int field) {
            for (Line line : lines) {
                if (line.status.stored() && line.field == field) return true;
            }
            return false;
        }
    }

    private ConfigFile() {}

    /**
     * The text of a config file that gives the library exactly these values
     * (one per key of {@link #KEYS}, in that order): one "key value" line each
     * and nothing else, so that no line is skipped, each value the shortest
     * decimal that reads back as the same float, written without an exponent.
     */
    public static String text(float[] values) {
        if (values.length != KEYS.size()) {
            throw new IllegalArgumentException("expected " + KEYS.size() + " values, got " + values.length);
        }
        StringBuilder text = new StringBuilder();
        for (int k = 0; k < values.length; k++) {
            text.append(KEYS.get(k)).append(' ').append(plainDecimal(values[k])).append('\n');
        }
        return text.toString();
    }

    /** The shortest decimal that reads back as v (Float.toString), without an exponent. */
    static String plainDecimal(float v) {
        String text = Float.toString(v);
        return text.indexOf('E') < 0 ? text : new BigDecimal(text).toPlainString();
    }

    /**
     * Reads the file with the library's own loader code: the same checks (a
     * regular file of at most {@link #MAX_BYTES} that reads to its end) and
     * the same lines. Throws when the library would refuse the file, with the
     * reason in plain words.
     */
    public static Reading read(Path file) throws IOException {
        byte[][] contents = new byte[1][];
        switch (ToolsLibrary.readConfigFile(file.toString(), contents)) {
            case ToolsLibrary.READ:
                return parse(contents[0]);
            case ToolsLibrary.TOO_LARGE:
                throw new IOException("larger than " + MAX_BYTES / 1024 + " KiB, which the library refuses");
            default:
                throw new IOException(whyUnreadable(file));
        }
    }

    /**
     * Reads a file's contents (at most {@link #MAX_BYTES}) as the library
     * reads them: a UTF-8 byte-order mark at the start is passed over, lines
     * end at LF.
     */
    public static Reading parse(byte[] contents) {
        if (contents.length > MAX_BYTES) {
            throw new IllegalArgumentException("larger than " + MAX_BYTES / 1024 + " KiB, which the library refuses");
        }
        int[] codes = ToolsLibrary.readConfigLines(contents);
        if (codes == null) throw new OutOfMemoryError("no memory for the lines of a configuration file");
        Status[] statuses = Status.values();
        List<Line> lines = new ArrayList<>(codes.length / ToolsLibrary.LINE_INTS);
        for (int i = 0; i < codes.length; i += ToolsLibrary.LINE_INTS) {
            lines.add(new Line(i / ToolsLibrary.LINE_INTS + 1, text(contents, codes, i + 3), statuses[codes[i]],
                    text(contents, codes, i + 5), codes[i + 1], Float.intBitsToFloat(codes[i + 2]),
                    text(contents, codes, i + 7), text(contents, codes, i + 9)));
        }
        return new Reading(lines);
    }

    /** The bytes from codes[at] to codes[at + 1], as UTF-8. */
    private static String text(byte[] contents, int[] codes, int at) {
        return new String(Arrays.copyOfRange(contents, codes[at], codes[at + 1]), StandardCharsets.UTF_8);
    }

    /** Why the library cannot read a file it does not call too large. */
    private static String whyUnreadable(Path file) {
        if (Files.isDirectory(file)) return "it is a folder";
        if (Files.exists(file) && !Files.isRegularFile(file)) return "it is not a regular file";
        try {
            Files.newInputStream(file).close();
            return "it cannot be read to its end";
        } catch (IOException e) {
            return PlainReason.of(e);
        }
    }

    /** Text for a message: control characters shown as escapes, long text cut. */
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
