package com.example.tools.fit;

import com.example.tools.library.ConfigFile;
import com.example.tools.response.ResponsePlot;
import java.awt.Color;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/** What a fit tells: its one line and the curves as a plot or CSV (the config file is ConfigFile.text). */
public final class FitReport {
    private FitReport() {}

    /** "9.8 kHz", "125 Hz", "31.5 Hz". */
    public static String hz(double f) {
        if (f >= 1000) return trim(String.format(Locale.ROOT, "%.1f", f / 1000)) + " kHz";
        return trim(String.format(Locale.ROOT, f < 100 ? "%.1f" : "%.0f", f)) + " Hz";
    }

    /** One decimal, never "-0.0". */
    static String db(double v) {
        String text = String.format(Locale.ROOT, "%.1f", v);
        return text.equals("-0.0") ? "0.0" : text;
    }

    private static String trim(String number) {
        return number.endsWith(".0") ? number.substring(0, number.length() - 2) : number;
    }

    /**
     * fit: rms 0.42 dB, max 1.31 dB at 9.8 kHz (20 Hz to 20 kHz), level -3.2 dB; and when a file's
     * column was chosen among several: "; target column equalization, measured column raw".
     */
    public static String line(TargetFit fit) {
        FitMeasurement m = fit.result;
        String line = String.format(Locale.ROOT, "fit: rms %.2f dB, max %.2f dB at %s (%s to %s), level %s dB", m.rms,
                m.max, hz(m.maxAt), hz(fit.low()), hz(fit.high()), db(m.level));
        List<String> columns = new ArrayList<>();
        if (fit.request.target.column != null) columns.add("target column " + fit.request.target.column);
        if (fit.request.measured != null && fit.request.measured.column != null) {
            columns.add("measured column " + fit.request.measured.column);
        }
        return columns.isEmpty() ? line : line + "; " + String.join(", ", columns);
    }

    /** The curves drawn and written: measured (when given), target, fitted or corrected, error. */
    public static List<ResponsePlot.Curve> curves(TargetFit fit, boolean forPlot) {
        FitMeasurement m = fit.result;
        int n = fit.frequencies.length;
        double[] error = new double[n];
        for (int i = 0; i < n; i++) error[i] = m.error(i);
        List<ResponsePlot.Curve> curves = new ArrayList<>();
        Color errorColor = new Color(214, 39, 40);
        // On the plot the target is drawn at the level the chain plays it.
        ResponsePlot.Curve target = new ResponsePlot.Curve(forPlot ? "target (moved " + signed(m.level) + " dB)"
                : "target", Color.BLACK, 1.5f, true, forPlot ? shifted(fit.target, m.level) : fit.target);
        if (fit.measuredCurve == null) {
            curves.add(target);
            curves.add(new ResponsePlot.Curve("fitted", new Color(31, 119, 180), 2.5f, false, m.measured));
        } else {
            // Measured and corrected are drawn moved by the offset between measurement and target.
            double offset = fit.levelOffset;
            double shift = forPlot ? offset : 0;
            double[] corrected = new double[n];
            for (int i = 0; i < n; i++) corrected[i] = fit.measuredCurve[i] + shift + m.measured[i];
            curves.add(new ResponsePlot.Curve(forPlot ? "measured (moved " + signed(offset) + " dB)" : "measured",
                    new Color(127, 127, 127), 1.5f, false, shifted(fit.measuredCurve, shift)));
            curves.add(target);
            curves.add(new ResponsePlot.Curve("corrected", new Color(31, 119, 180), 2.5f, false, corrected));
            curves.add(new ResponsePlot.Curve("fitted chain", new Color(44, 160, 44), 1.5f, false, m.measured));
        }
        curves.add(new ResponsePlot.Curve("error", errorColor, 1.5f, false, error));
        return curves;
    }

    /** One decimal with its sign: "+6.6", "-1.0", "0.0". */
    static String signed(double v) {
        String text = db(v);
        return text.startsWith("-") || text.equals("0.0") ? text : "+" + text;
    }

    private static double[] shifted(double[] db, double by) {
        double[] out = new double[db.length];
        for (int i = 0; i < db.length; i++) out[i] = db[i] + by;
        return out;
    }
}
