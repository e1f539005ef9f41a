package com.example.tools.fit;

import com.example.tools.cli.Settings;
import com.example.tools.library.PlainReason;
import com.example.tools.response.ResponseMeasurement;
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
 *   <li>a table of frequency and dB separated by spaces, tabs, commas or
 *       semicolons, after header lines (the last one may name the columns);
 *       named columns are read by name, a phase column is ignored.</li>
 * </ul>
 *
 * Blank lines and lines starting with {@code *}, {@code #} or {@code ;} are
 * comments in every format. Anything else that does not parse is refused
 * with the line it is on.
 */
public final class TargetFile {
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
    private static final Pattern STARTS_LIKE_NUMBER = Pattern.compile("[+-]?\\.?[0-9]");
    /** Lines before the data that a table may have (a measurement program's header). */
    static final int MAX_HEADER_LINES = 50;
    /** No response file holds a level beyond this, in dB; larger ones would overflow the fit's arithmetic. */
    static final double MAX_LEVEL_DB = 200;
    private static final String LEVEL_BOUND = "+-200 dB";
    /** Which of a results file's columns a reading takes when none is named. */
    public enum Role { TARGET, MEASURED, ITS_TARGET }

    /** A file that is in none of the formats or has a line that does not parse. */
    public static final class BadFile extends Exception {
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
    private final String requested;  // the column asked for, or null
    private final Role role;
    private boolean byName;          // the level's column was chosen by its name among several

    private TargetFile(String name, double rate, String requested, Role role) {
        this.name = name;
        this.rate = rate;
        this.requested = requested;
        this.role = role;
    }

    /**
     * The curve in the file; name is how messages call it. Throws
     * IOException when the file cannot be read, BadFile when it is read but
     * not understood.
     */
    public static TargetCurve read(Path file, String name, double rate) throws IOException, BadFile {
        return read(file, name, rate, null, Role.TARGET);
    }

    /** As read(file, name, rate), the level's column the one named (or null) or the role's. */
    public static TargetCurve read(Path file, String name, double rate, String column, Role role)
            throws IOException, BadFile {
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
        return parse(new String(bytes, StandardCharsets.ISO_8859_1), name, rate, column, role);
    }

    /** As {@link #read}, from the file's bytes held as Latin-1 text. */
    public static TargetCurve parse(String text, String name, double rate) throws BadFile {
        return parse(text, name, rate, null, Role.TARGET);
    }

    public static TargetCurve parse(String text, String name, double rate, String column, Role role) throws BadFile {
        if (text.startsWith("\u00EF\u00BB\u00BF")) text = text.substring(3);  // UTF-8's byte order mark
        String[] lines = text.split("\r?\n|\r", -1);
        return new TargetFile(name, rate, column, role).parse(lines);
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
            if (!t.isEmpty() && !isComment(t)) return i;
        }
        return -1;
    }

    /** REW's comments start with *, others' with # or ; (";;" in some equalizer files). */
    private static boolean isComment(String trimmed) {
        char c = trimmed.charAt(0);
        return c == '*' || c == '#' || c == ';';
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
            double gain = number(at, fields[1]);
            if (!(Math.abs(gain) <= MAX_LEVEL_DB)) {
                throw bad(at, "entry " + (k + 1) + ": a gain of " + shown(gain) + " dB is beyond " + LEVEL_BOUND);
            }
            points.add(new double[] {number(at, fields[0]), gain});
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
                if (!(Math.abs(preamp) <= MAX_LEVEL_DB)) {
                    throw bad(i, "a preamp of " + shown(preamp) + " dB is beyond " + LEVEL_BOUND);
                }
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
        if (type.hasGain() && !(Math.abs(gain) <= MAX_LEVEL_DB)) {
            throw bad(line, "a gain of " + shown(gain) + " dB is beyond " + LEVEL_BOUND);
        }
        CookbookFilter filter = new CookbookFilter(type, fc, type.hasGain() ? gain : 0, q, rate);
        // Extreme Fc or Q give a response beyond what the fit can work with, or none (a magnitude of 0),
        // where a fit reads it: from the lowest range to the top of a fit at this rate.
        for (double f : ResponseMeasurement.logFrequencies(1, TargetFit.TOP_OF_RATE * rate, 200)) {
            double db = filter.db(f);
            if (!(Math.abs(db) <= MAX_LEVEL_DB)) {
                throw bad(line, "the filter's response reaches " + (Double.isFinite(db) ? FitReport.db(db) + " dB"
                        : "no finite level") + " at " + FitReport.hz(f) + ", beyond " + LEVEL_BOUND);
            }
        }
        return filter;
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
     * A table: header lines (those that do not start like a number, at most
     * MAX_HEADER_LINES), the last of them the columns' names when it has
     * several, then rows of a frequency and levels. The first row's
     * separator holds for the file: a semicolon, else a tab, else a comma,
     * else spaces; with a semicolon or a tab a comma is a decimal comma.
     * In a comma-separated file every row has the header's number of fields
     * (without a header, the first row's), so a decimal comma is never read
     * as a separator. The level's column is chosen as {@link #chooseColumn}
     * says.
     */
    private TargetCurve table(String[] lines, int at) throws BadLine {
        int first = at;
        int headers = 0;
        for (; first >= 0 && !startsLikeNumber(lines[first].trim()); first = nextLine(lines, first + 1)) {
            if (++headers > MAX_HEADER_LINES) {
                throw bad(first, "more than " + MAX_HEADER_LINES + " lines before the first that starts with a number:"
                        + " not a GraphicEQ, parametric or two-column file");
            }
        }
        if (first < 0) {
            if (headers == 1) {
                throw bad(at, "not a GraphicEQ, parametric or two-column file: a header line and no values after it");
            }
            throw bad(at, "not a GraphicEQ, parametric or two-column file: no line starts with a number");
        }
        String firstRow = lines[first].trim();
        char separator = separatorOf(firstRow);
        boolean decimalComma = separator == ';' || separator == '\t';
        int rowFields = fields(firstRow, separator).length;
        List<String> names = null;
        int namesLine = -1;
        if (headers > 0) {
            namesLine = previousLine(lines, first);
            String text = lines[namesLine].trim();
            String[] split = fields(text, separator);
            if (split.length < 2 && rowFields >= 2) split = text.split("\\s+");
            if (split.length >= 2) {
                names = new ArrayList<>();
                for (String n : split) names.add(n.trim());
            } else {
                namesLine = -1;
            }
        }
        int expected = separator == ',' ? (names != null ? names.size() : rowFields) : -1;
        List<String[]> rows = new ArrayList<>();
        List<Integer> rowLines = new ArrayList<>();
        for (int i = first; i >= 0; i = nextLine(lines, i + 1)) {
            String line = lines[i].trim();
            if (!startsLikeNumber(line)) throw bad(i, "not a frequency and a level: " + shown(line));
            String[] f = fields(line, separator);
            if (expected >= 0 && f.length != expected) {
                throw bad(i, f.length + (f.length == 1 ? " field" : " fields") + " where "
                        + (names != null ? "the header has " : "the first row has ") + expected
                        + ": with decimal commas, separate the fields with ; or a tab");
            }
            rows.add(f);
            rowLines.add(i);
        }
        int column = chooseColumn(names, rowFields, separator, namesLine >= 0 ? namesLine : first);
        List<double[]> points = new ArrayList<>();
        for (int r = 0; r < rows.size(); r++) {
            String[] f = rows.get(r);
            int i = rowLines.get(r);
            String line = lines[i].trim();
            double hz = number(i, f[0], decimalComma);
            if (f.length < 2) throw bad(i, "a frequency without a level in dB: " + shown(line));
            if (column >= f.length || f[column].isEmpty()) {
                throw bad(i, "no level in " + (names != null && column < names.size() ? "the column "
                        + shown(names.get(column)) : "column " + (column + 1)) + ": " + shown(line));
            }
            points.add(new double[] {hz, level(i, number(i, f[column], decimalComma)), i});
        }
        TargetCurve curve = points("frequency response", points, -1, false);
        curve.column = byName ? shown(names.get(column)) : null;
        curve.headerLines = namesLine >= 0 ? headers - 1 : headers;
        return curve;
    }

    /**
     * The index of the level's column: the one --column names (by its name
     * in the header, or by its number), else the known layouts' (a results
     * file's equalization, raw or target column by the role; a header whose
     * second name is raw; a frequency, a level and a phase), else the only
     * value column. Several value columns and no choice are refused.
     */
    private int chooseColumn(List<String> names, int rowFields, char separator, int line) throws BadLine {
        byName = false;
        if (requested != null) {
            if (names != null) {
                for (int k = 1; k < names.size(); k++) {
                    if (names.get(k).equalsIgnoreCase(requested)) {
                        byName = true;
                        return k;
                    }
                }
            }
            if (requested.matches("[0-9]{1,3}")) {
                int k = Integer.parseInt(requested) - 1;
                if (k >= 1) return k;
            }
            throw bad(line, "no column " + shown(requested) + (names == null ? " (the file names none; give its"
                    + " number, 2 for the second)" : "; the columns are " + shown(String.join(", ", names))));
        }
        if (names != null && hasAll(names, "raw", "equalization", "target")) {
            byName = true;
            return indexOf(names, role == Role.TARGET ? "equalization" : role == Role.MEASURED ? "raw" : "target");
        }
        if (role == Role.ITS_TARGET) {
            throw bad(line, "without --target the measurement's own target column is read, and this file has none:"
                    + " give --target");
        }
        if (names != null && names.get(1).equalsIgnoreCase("raw")) return 1;
        int values = names != null ? names.size() - 1 : rowFields - 1;
        boolean phase = names != null ? names.size() == 3 && isPhase(names.get(2))
                : rowFields == 3 && separator != ',' && separator != ';';
        if (values <= 1 || phase) return 1;
        throw bad(line, values + " level columns " + (names == null ? "and no header naming them"
                : "(" + shown(String.join(", ", names.subList(1, names.size()))) + ")")
                + ": choose one with --column" + (separator == ',' ? " (with decimal commas, separate the fields"
                + " with ; or a tab)" : ""));
    }

    private static boolean hasAll(List<String> names, String... wanted) {
        for (String w : wanted) {
            if (indexOf(names, w) < 0) return false;
        }
        return true;
    }

    private static int indexOf(List<String> names, String name) {
        for (int k = 1; k < names.size(); k++) {
            if (names.get(k).equalsIgnoreCase(name)) return k;
        }
        return -1;
    }

    private static boolean isPhase(String name) {
        String n = name.toLowerCase(Locale.ROOT);
        return n.startsWith("phase") || n.startsWith("deg");
    }

    /** Whether a line starts as a number does: a digit, after a sign or a point; or is nan or inf. */
    private static boolean startsLikeNumber(String line) {
        return STARTS_LIKE_NUMBER.matcher(line).lookingAt()
                || NOT_FINITE.matcher(ANY_SEPARATOR.split(line, 2)[0]).matches();
    }

    /** The index of the last line before i that is neither blank nor a comment. */
    private static int previousLine(String[] lines, int i) {
        for (i--; i >= 0; i--) {
            String t = lines[i].trim();
            if (!t.isEmpty() && !isComment(t)) return i;
        }
        return -1;
    }

    private static char separatorOf(String line) {
        for (char c : new char[] {';', '\t', ','}) {
            if (line.indexOf(c) >= 0) return c;
        }
        return ' ';
    }

    /** A line's fields, empty ones kept (spaces around a separator are not part of a field). */
    private static String[] fields(String line, char separator) {
        if (separator == ' ') return line.trim().split("\\s+");
        String[] f = line.split(Pattern.quote(String.valueOf(separator)), -1);
        for (int k = 0; k < f.length; k++) f[k] = f[k].trim();
        return f;
    }

    /** A level in dB, within what any response file holds. */
    private static double level(int line, double db) throws BadLine {
        if (!(Math.abs(db) <= MAX_LEVEL_DB)) {
            throw bad(line, "a level of " + shown(db) + " dB is beyond " + LEVEL_BOUND + ": no response file holds one");
        }
        return db;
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
        return number(line, text, false);
    }

    /** As number(line, text), with a decimal comma read as a point when decimalComma. */
    private double number(int line, String text, boolean decimalComma) throws BadLine {
        if (decimalComma && text.indexOf(',') >= 0 && text.indexOf('.') < 0) {
            String pointed = text.replace(',', '.');
            if (NUMBER_TEXT.matcher(pointed).matches()) text = pointed;
        }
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
