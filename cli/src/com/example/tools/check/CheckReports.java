package com.example.tools.check;

import com.example.tools.audio.LevelTrace;
import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Locale;

/** corvassa-check's reports: CSV, JSON and one self-contained HTML page. */
public final class CheckReports {
    public static final String CSV_HEADER =
            "file,config,frames,channels,rate,peak_dbfs,true_peak_dbtp,over_full_scale,clipped_in_chain,lufs_in,lufs_out";
    private static final String[] KEYS = (CSV_HEADER + ",lufs_change,error").split(",");

    private CheckReports() {}

    /** The row's fields in the order of KEYS; figures as text, null for none. */
    private static String[] fields(FileCheck c) {
        boolean read = c.error == null;
        return new String[] {c.file, c.config.name(), read ? Long.toString(c.frames) : null,
            read ? Integer.toString(c.channels) : null, read ? Integer.toString(c.rate) : null,
            read ? decibels(c.peakDb) : null, read ? decibels(c.truePeakDb) : null,
            read ? Long.toString(c.overFullScale) : null, read ? Long.toString(c.clippedInChain) : null,
            read ? decibels(c.lufsIn) : null, read ? decibels(c.lufsOut) : null,
            read ? decibels(c.lufsChange()) : null, c.error};
    }

    /** Three decimals; "inf", "-inf", "nan" where a figure is not finite. */
    public static String decibels(double db) {
        if (Double.isNaN(db)) return "nan";
        if (Double.isInfinite(db)) return db > 0 ? "inf" : "-inf";
        return String.format(Locale.ROOT, "%.3f", db + 0.0);
    }

    private static boolean isNumber(int key) {
        return key >= 2 && key < KEYS.length - 1;
    }

    public static void writeCsv(OutputStream stream, List<FileCheck> checks) throws IOException {
        Writer w = writer(stream);
        w.write(String.join(",", KEYS) + "\n");
        for (FileCheck c : checks) {
            String[] f = fields(c);
            for (int k = 0; k < f.length; k++) {
                if (k > 0) w.write(',');
                if (f[k] != null) w.write(isNumber(k) ? f[k] : csvText(f[k]));
            }
            w.write('\n');
        }
        w.flush();
    }

    private static String csvText(String text) {
        if (text.indexOf(',') < 0 && text.indexOf('"') < 0 && text.indexOf('\n') < 0 && text.indexOf('\r') < 0) {
            return text;
        }
        return '"' + text.replace("\"", "\"\"") + '"';
    }

    public static void writeJson(OutputStream stream, List<FileCheck> checks) throws IOException {
        Writer w = writer(stream);
        w.write(jsonRows(checks));
        w.write('\n');
        w.flush();
    }

    private static String jsonRows(List<FileCheck> checks) {
        StringBuilder b = new StringBuilder("[");
        for (int i = 0; i < checks.size(); i++) {
            b.append(i == 0 ? "\n" : ",\n").append(jsonRow(checks.get(i)));
        }
        return b.append("\n]").toString();
    }

    private static String jsonRow(FileCheck c) {
        String[] f = fields(c);
        StringBuilder b = new StringBuilder("{");
        for (int k = 0; k < f.length; k++) {
            if (k > 0) b.append(',');
            b.append(jsonString(KEYS[k])).append(':');
            if (f[k] == null) b.append("null");
            else if (isNumber(k)) b.append(finite(f[k]) ? f[k] : "null");
            else b.append(jsonString(f[k]));
        }
        return b.append('}').toString();
    }

    private static boolean finite(String number) {
        return !number.equals("inf") && !number.equals("-inf") && !number.equals("nan");
    }

    /** A JSON string that is also safe inside an HTML script element. */
    static String jsonString(String text) {
        StringBuilder b = new StringBuilder("\"");
        for (int i = 0; i < text.length(); i++) {
            char ch = text.charAt(i);
            if (ch == '"' || ch == '\\') b.append('\\').append(ch);
            else if (ch < 0x20 || ch == '<' || ch == '>' || ch == '&' || ch == 0x2028 || ch == 0x2029) {
                b.append(String.format("\\u%04x", (int) ch));
            } else {
                b.append(ch);
            }
        }
        return b.append('"').toString();
    }

    private static Writer writer(OutputStream stream) {
        return new BufferedWriter(new OutputStreamWriter(stream, StandardCharsets.UTF_8));
    }

    private static String number(double v) {
        return Double.isFinite(v) ? String.format(Locale.ROOT, "%.3f", v + 0.0) : "null";
    }

    /** The data the page draws from: the rows, the chains and the traces of each chain's worst files. */
    private static String pageData(CheckResults results, int blockFrames) {
        StringBuilder b = new StringBuilder("{\"rows\":").append(jsonRows(results.all)).append(",\"chains\":[");
        for (int i = 0; i < results.chains.size(); i++) {
            CheckConfig chain = results.chains.get(i);
            if (i > 0) b.append(',');
            b.append("{\"name\":").append(jsonString(chain.name())).append(",\"describe\":")
                    .append(jsonString(chain.describe() + "; blocks of " + blockFrames)).append(",\"worst\":[");
            List<FileCheck> worst = results.traced(chain);
            for (int w = 0; w < worst.size(); w++) {
                FileCheck c = worst.get(w);
                LevelTrace t = c.trace;
                if (w > 0) b.append(',');
                b.append("{\"file\":").append(jsonString(c.file)).append(",\"clipped\":").append(c.clippedInChain)
                        .append(",\"over\":").append(c.overFullScale).append(",\"binSeconds\":")
                        .append(number(t.binSeconds())).append(",\"peakDb\":[");
                for (int k = 0; k < t.bins(); k++) b.append(k > 0 ? "," : "").append(number(t.peakDb(k)));
                b.append("],\"inside\":[");
                for (int k = 0; k < t.bins(); k++) b.append(k > 0 ? "," : "").append(t.clippedInside(k));
                b.append("],\"overBins\":[");
                for (int k = 0; k < t.bins(); k++) b.append(k > 0 ? "," : "").append(t.overFullScale(k));
                b.append("]}");
            }
            b.append("]}");
        }
        return b.append("]}").toString();
    }

    public static void writeHtml(OutputStream stream, CheckResults results, int blockFrames) throws IOException {
        Writer w = writer(stream);
        w.write(CheckPage.HEAD);
        w.write("<script id=\"data\" type=\"application/json\">");
        w.write(pageData(results, blockFrames));
        w.write("</script>\n");
        w.write(CheckPage.SCRIPT);
        w.flush();
    }
}
