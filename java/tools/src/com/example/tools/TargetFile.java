package com.example.tools;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Reads a target or measurement file, telling its format by its content:
 *
 * <ul>
 *   <li>GraphicEQ: one line {@code GraphicEQ: 20 -1.2; 21 -1.3; ...}, pairs of
 *       frequency and gain in dB;</li>
 *   <li>parametric: {@code Preamp: -6.1 dB} and lines such as
 *       {@code Filter 1: ON PK Fc 105 Hz Gain -3.1 dB Q 0.70} (PK, LSC/LS,
 *       HSC/HS with a gain, LP/HP without), each filter the cookbook biquad at
 *       the rate; filters marked OFF are skipped;</li>
 *   <li>two columns of frequency and dB separated by spaces, tabs, commas or
 *       semicolons, with an optional header line; further columns (a
 *       measurement's phase) are ignored.</li>
 * </ul>
 *
 * Blank lines and lines starting with {@code *} or {@code #} are comments in
 * every format. Anything else that does not parse is refused with the line
 * it is on.
 */
final class TargetFile {
    /** Larger files are refused before they are read: a measurement export is far smaller. */
    static final int MAX_BYTES = 16 * 1024 * 1024;
    /** The filters' Q when a line gives none: the cookbook's Butterworth Q (a shelf slope of 1). */
    static final double DEFAULT_Q = 1 / Math.sqrt(2);

    private static final String NUMBER = "[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?";
    private static final Pattern NUMBER_TEXT = Pattern.compile(NUMBER);
    private static final Pattern NOT_FINITE = Pattern.compile("[+-]?(?:nan|inf|infinity)", Pattern.CASE_INSENSITIVE);
    private static final Pattern GRAPHIC = Pattern.compile("GraphicEQ\\s*:(.*)", Pattern.CASE_INSENSITIVE);
    private static final Pattern PARAMETRIC_START = Pattern.compile("(?:Preamp|Filter)\\b.*", Pattern.CASE_INSENSITIVE);
    private static final Pattern PREAMP = Pattern.compile("Preamp\\s*:\\s*(\\S+)\\s*(?:dB)?", Pattern.CASE_INSENSITIVE);
    private static final Pattern FILTER = Pattern.compile("Filter(?:\\s*[0-9]+)?\\s*:\\s*(\\S+)\\s*(.*)",
            Pattern.CASE_INSENSITIVE);
    private static final Pattern ANY_SEPARATOR = Pattern.compile("\\s*[,;\\t]\\s*|\\s+");

    /** A file that is in none of the formats or has a line that does not parse. */
    static final class BadFile extends Exception {
        private static final long serialVersionUID = 1L;

        BadFile(String message) {
            super(message);
        }
    }

    /** A line that does not parse (index from 0); the reader adds the file's name. */
    private static final class BadLine extends Exception {
        private static final long serialVersionUID = 1L;
        final int line;

        BadLine(int line, String reason) {
            super(reason);
            this.line = line;
        }
    }

    private final String name;
    private final double rate;

    private TargetFile(String name, double rate) {
        this.name = name;
        this.rate = rate;
    }

    /**
     * The curve in the file; name is how messages call it. Throws
     * IOException when the file cannot be read, BadFile when it is read but
     * not understood.
     */
    static TargetCurve read(Path file, String name, double rate) throws IOException, BadFile {
        if (Files.isDirectory(file)) throw new IOException("cannot read " + name + ": it is a folder");
        if (Files.exists(file) && !Files.isRegularFile(file)) {
            throw new IOException("cannot read " + name + ": it is not a regular file");
        }
        byte[] bytes;
        try (InputStream in = Files.newInputStream(file)) {
            bytes = in.readNBytes(MAX_BYTES + 1);
        } catch (IOException e) {
            throw new IOException("cannot read " + name + ": " + PlainReason.of(e), e);
        }
        if (bytes.length > MAX_BYTES) {
            throw new BadFile(name + ": larger than " + MAX_BYTES / (1024 * 1024) + " MiB; no response file is");
        }
        return parse(new String(bytes, StandardCharsets.ISO_8859_1), name, rate);
    }

    /** As {@link #read}, from the file's bytes held as Latin-1 text. */
    static TargetCurve parse(String text, String name, double rate) throws BadFile {
        if (text.startsWith("\u00EF\u00BB\u00BF")) text = text.substring(3);  // UTF-8's byte order mark
        String[] lines = text.split("\r?\n|\r", -1);
        return new TargetFile(name, rate).parse(lines);
    }

    private TargetCurve parse(String[] lines) throws BadFile {
        for (int i = 0; i < lines.length; i++) {
            for (char c : lines[i].toCharArray()) {
                if ((c < 0x20 && c != '\t' && c != '\f') || c == 0x7f) {
                    throw new BadFile(name + " line " + (i + 1) + ": not a text file (it holds the control character "
                            + String.format("\\x%02x", (int) c) + ")");
                }
            }
        }
        int first = nextLine(lines, 0);
        if (first < 0) throw new BadFile(name + ": holds no curve (only blank or comment lines)");
        String line = lines[first].trim();
        try {
            if (GRAPHIC.matcher(line).matches()) return graphic(lines, first);
            if (PARAMETRIC_START.matcher(line).matches()) return parametric(lines, first);
            return table(lines, first);
        } catch (BadLine e) {
            throw new BadFile(name + " line " + (e.line + 1) + ": " + e.getMessage());
        }
    }

    private static BadLine bad(int line, String reason) {
        return new BadLine(line, reason);
    }

    /** The index of the first line from i on that is neither blank nor a comment, or -1. */
    private static int nextLine(String[] lines, int i) {
        for (; i < lines.length; i++) {
            String t = lines[i].trim();
            if (!t.isEmpty() && t.charAt(0) != '*' && t.charAt(0) != '#') return i;
        }
        return -1;
    }

    private TargetCurve graphic(String[] lines, int at) throws BadLine {
        Matcher m = GRAPHIC.matcher(lines[at].trim());
        m.matches();
        String[] entries = m.group(1).split(";", -1);
        List<double[]> points = new ArrayList<>();
        for (int k = 0; k < entries.length; k++) {
            String entry = entries[k].trim();
            if (entry.isEmpty() && k == entries.length - 1 && k > 0) break;  // a closing ";"
            String[] fields = entry.split("\\s+");
            if (fields.length != 2) {
                throw bad(at, "entry " + (k + 1) + " \"" + shown(entry) + "\" is not a frequency and a gain in dB");
            }
            points.add(new double[] {number(at, fields[0]), number(at, fields[1])});
        }
        int after = nextLine(lines, at + 1);
        if (after >= 0) throw bad(after, "a GraphicEQ file holds its one GraphicEQ line and comments only");
        return points("GraphicEQ", points, at, true);
    }

    private TargetCurve parametric(String[] lines, int at) throws BadLine {
        double preamp = 0;
        boolean preampSeen = false;
        List<CookbookFilter> filters = new ArrayList<>();
        for (int i = at; i >= 0; i = nextLine(lines, i + 1)) {
            String line = lines[i].trim();
            Matcher preampLine = PREAMP.matcher(line);
            Matcher filterLine = FILTER.matcher(line);
            if (preampLine.matches()) {
                if (preampSeen) throw bad(i, "a second Preamp line");
                preamp = number(i, preampLine.group(1));
                preampSeen = true;
            } else if (filterLine.matches()) {
                String state = filterLine.group(1).toUpperCase(Locale.ROOT);
                if (state.equals("OFF")) continue;
                if (!state.equals("ON")) throw bad(i, "a filter is ON or OFF, not \"" + shown(state) + "\"");
                filters.add(filter(i, filterLine.group(2)));
            } else {
                throw bad(i, "not a Preamp or Filter line: " + shown(line));
            }
        }
        return TargetCurve.parametric(preamp, filters, rate);
    }

    /** A filter from "PK Fc 105 Hz Gain -3.1 dB Q 0.70" (the words after ON). */
    private CookbookFilter filter(int line, String text) throws BadLine {
        String[] words = text.trim().split("\\s+");
        CookbookFilter.Type type = filterType(line, words[0]);
        double fc = Double.NaN;
        double gain = Double.NaN;
        double q = Double.NaN;
        for (int k = 1; k < words.length; k += 2) {
            String word = words[k].toLowerCase(Locale.ROOT);
            if (k + 1 >= words.length) throw bad(line, "\"" + shown(words[k]) + "\" has no value after it");
            double value = number(line, words[k + 1]);
            String unit = k + 2 < words.length ? words[k + 2].toLowerCase(Locale.ROOT) : "";
            switch (word) {
                case "fc":
                    fc = value;
                    if (unit.equals("hz")) k++;
                    break;
                case "gain":
                    gain = value;
                    if (unit.equals("db")) k++;
                    break;
                case "q":
                    q = value;
                    break;
                default:
                    throw bad(line, "\"" + shown(words[k]) + "\" is not Fc, Gain or Q");
            }
        }
        if (Double.isNaN(fc)) throw bad(line, "the filter has no Fc");
        if (!(fc > 0 && fc < rate / 2)) {
            throw bad(line, "Fc " + Settings.number((float) fc) + " Hz is not between 0 and half the rate ("
                    + Settings.number((float) (rate / 2)) + " Hz)");
        }
        if (type.hasGain() && Double.isNaN(gain)) throw bad(line, words[0] + " needs a Gain");
        if (!type.hasGain() && !Double.isNaN(gain)) throw bad(line, words[0] + " takes no Gain");
        if (Double.isNaN(q)) {
            if (type == CookbookFilter.Type.PEAKING) throw bad(line, "PK needs a Q");
            q = DEFAULT_Q;
        }
        if (!(q > 0)) throw bad(line, "Q " + Settings.number((float) q) + " is not above 0");
        return new CookbookFilter(type, fc, type.hasGain() ? gain : 0, q, rate);
    }

    private CookbookFilter.Type filterType(int line, String word) throws BadLine {
        switch (word.toUpperCase(Locale.ROOT)) {
            case "PK":
                return CookbookFilter.Type.PEAKING;
            case "LS":
            case "LSC":
                return CookbookFilter.Type.LOW_SHELF;
            case "HS":
            case "HSC":
                return CookbookFilter.Type.HIGH_SHELF;
            case "LP":
                return CookbookFilter.Type.LOW_PASS;
            case "HP":
                return CookbookFilter.Type.HIGH_PASS;
            default:
                throw bad(line, "filter type \"" + shown(word) + "\" is none of PK, LSC, LS, HSC, HS, LP, HP");
        }
    }

    /**
     * Two columns: the first data line's separator (a comma, a semicolon, a
     * tab, else spaces) separates the fields of every line, so that "1,5" in
     * a file of spaces is refused, not read as 1.
     */
    private TargetCurve table(String[] lines, int at) throws BadLine {
        List<double[]> points = new ArrayList<>();
        int header = -1;
        Pattern separator = null;
        for (int i = at; i >= 0; i = nextLine(lines, i + 1)) {
            String line = lines[i].trim();
            String first = ANY_SEPARATOR.split(line, 2)[0];
            boolean numeric = NUMBER_TEXT.matcher(first).matches() || NOT_FINITE.matcher(first).matches();
            if (!numeric && i == at) {
                header = i;  // a header line names the columns
                continue;
            }
            if (!numeric) {
                if (points.isEmpty()) {
                    throw bad(header, "not a GraphicEQ, parametric or two-column file: neither this line nor line "
                            + (i + 1) + " starts with a number");
                }
                throw bad(i, "not a frequency and a level: " + shown(line));
            }
            if (separator == null) separator = separatorOf(line);
            String[] fields = separator.split(line);
            double hz = number(i, fields[0]);
            if (fields.length < 2) throw bad(i, "a frequency without a level in dB: " + shown(line));
            points.add(new double[] {hz, number(i, fields[1]), i});
        }
        if (points.isEmpty()) {
            throw bad(header, "not a GraphicEQ, parametric or two-column file: a header line and no values after it");
        }
        return points("frequency response", points, -1, false);
    }

    private static Pattern separatorOf(String line) {
        for (char c : new char[] {',', ';', '\t'}) {
            if (line.indexOf(c) >= 0) return Pattern.compile(" *" + Pattern.quote(String.valueOf(c)) + " *");
        }
        return Pattern.compile("\\s+");
    }

    /**
     * The curve of points; each is {hz, db} (on line `line`) or {hz, db,
     * line}. Frequencies must be above 0 and increasing.
     */
    private TargetCurve points(String format, List<double[]> points, int line, boolean entries) throws BadLine {
        double[] hz = new double[points.size()];
        double[] db = new double[points.size()];
        for (int k = 0; k < hz.length; k++) {
            double[] p = points.get(k);
            int at = p.length > 2 ? (int) p[2] : line;
            String where = entries ? "entry " + (k + 1) + ": " : "";
            hz[k] = p[0];
            db[k] = p[1];
            if (!(hz[k] > 0)) throw bad(at, where + "the frequency " + shown(hz[k]) + " is not above 0 Hz");
            if (k > 0 && !(hz[k] > hz[k - 1])) {
                throw bad(at, where + "the frequency " + shown(hz[k]) + " Hz is not above the one before it ("
                        + shown(hz[k - 1]) + " Hz): frequencies must increase");
            }
        }
        return TargetCurve.points(format, hz, db);
    }

    /** A finite number in the plain decimal form (no hexadecimal, no type suffix). */
    private double number(int line, String text) throws BadLine {
        if (NOT_FINITE.matcher(text).matches()) throw bad(line, "\"" + shown(text) + "\" is not a finite number");
        if (!NUMBER_TEXT.matcher(text).matches()) throw bad(line, "\"" + shown(text) + "\" is not a number");
        double value = Double.parseDouble(text);
        if (!Double.isFinite(value)) throw bad(line, shown(text) + " is not a finite number");
        return value;
    }

    private static String shown(double value) {
        return value == Math.rint(value) && Math.abs(value) < 1e15 ? String.valueOf((long) value)
                : String.valueOf(value);
    }

    /** Text for a message: control characters as escapes, long text cut. */
    private static String shown(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length() && out.length() < 60; i++) {
            char c = text.charAt(i);
            if (c < 0x20 || c >= 0x7f) out.append(String.format("\\x%02x", (int) c));
            else out.append(c);
        }
        if (out.length() >= 60) out.append("...");
        return out.toString();
    }
}
