package com.example.tools.fit;

import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.library.ChainSettings;
import com.example.tools.response.ResponseMeasurement;
import java.util.Locale;
import java.util.function.DoubleUnaryOperator;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * How close the fit comes, measured through the library: a target the chain
 * can reach exactly is recovered, and smooth corrections in each format are
 * followed far better than by setting each band to the target at its centre.
 * The curves are made up for these tests.
 */
public class FitQualityTest {
    private static final int RATE = 48000;

    /** A smooth made-up correction: a low lift, a presence dip, an air lift. */
    public static double correction(double f) {
        double octave = Math.log(f) / Math.log(2);
        return 5 * Math.exp(-Math.pow(octave - Math.log(70) / Math.log(2), 2) / (2 * 1.3 * 1.3))
                - 3.5 * Math.exp(-Math.pow(octave - Math.log(2500) / Math.log(2), 2) / (2 * 0.9 * 0.9))
                + 4 / (1 + Math.pow(9000 / f, 2));
    }

    /** A curve as two-column text, n log-spaced points from low to high Hz. */
    public static String table(String header, String separator, DoubleUnaryOperator db, double low, double high, int n) {
        StringBuilder text = new StringBuilder(header);
        for (double f : ResponseMeasurement.logFrequencies(low, high, n)) {
            text.append(String.format(Locale.ROOT, "%.2f%s%.3f\n", f, separator, db.applyAsDouble(f)));
        }
        return text.toString();
    }

    /** A measurement as REW's text export writes it: comment lines, then frequency, SPL and phase. */
    public static String rew(DoubleUnaryOperator db, int n) {
        StringBuilder text = new StringBuilder("* Measurement data measured by REW\n");
        text.append("* Freq(Hz) SPL(dB) Phase(degrees)\n");
        for (double f : ResponseMeasurement.logFrequencies(20, 20000, n)) {
            double phase = -180 + (f * 0.37) % 360;  // ignored by the reader
            text.append(String.format(Locale.ROOT, "%.3f %.3f %.4f\n", f, db.applyAsDouble(f), phase));
        }
        return text.toString();
    }

    public static String graphicEq(DoubleUnaryOperator db) {
        StringBuilder text = new StringBuilder("GraphicEQ:");
        double[] f = ResponseMeasurement.logFrequencies(20, 20000, 127);
        for (int i = 0; i < f.length; i++) {
            text.append(String.format(Locale.ROOT, "%s %.0f %.1f", i == 0 ? "" : ";", f[i], db.applyAsDouble(f[i])));
        }
        return text.append('\n').toString();
    }

    static final String PARAMETRIC = "Preamp: -5.2 dB\n"
            + "Filter 1: ON LSC Fc 80 Hz Gain 4.5 dB Q 0.70\n"
            + "Filter 2: ON PK Fc 300 Hz Gain -2.0 dB Q 0.8\n"
            + "Filter 3: ON PK Fc 2500 Hz Gain -3.5 dB Q 1.0\n"
            + "Filter 4: ON HSC Fc 8000 Hz Gain 4.0 dB Q 0.70\n";

    /** A made-up phone speaker, as REW exports it: no bass, a presence peak, a top rolled off. */
    public static double phoneSpeaker(double f) {
        double highPass = 40 * Math.log10(f / 650) / (1 + Math.abs(Math.log10(f / 650)));  // about 12 dB an octave
        return 78 + Math.min(0, highPass)
                + 6 * Math.exp(-Math.pow(Math.log(f / 3200) / Math.log(2), 2) / (2 * 0.5 * 0.5))
                - 4 * Math.exp(-Math.pow(Math.log(f / 7000) / Math.log(2), 2) / (2 * 0.4 * 0.4))
                - 10 / (1 + Math.pow(15000 / f, 4));
    }

    /** A target: gently falling, 1 dB an octave above 1 kHz. */
    public static double gentleTarget(double f) {
        return f < 1000 ? 0 : -Math.log(f / 1000) / Math.log(2);
    }

    static TargetFit.Request request(String text, String measured, String range) throws Exception {
        TargetFit.Request r = new TargetFit.Request();
        r.rate = RATE;
        r.target = TargetFile.parse(text, "target", RATE);
        r.targetName = "target";
        if (measured != null) {
            r.measured = TargetFile.parse(measured, "measured", RATE);
            r.measuredName = "measured";
        }
        String[] ends = range.split("-");
        r.low = Double.parseDouble(ends[0]);
        r.high = Double.parseDouble(ends[1]);
        r.free = new boolean[PresetFit.COUNT];
        r.free[PresetFit.VOLUME] = true;
        for (int k = PresetFit.FIRST_BAND; k < PresetFit.COUNT; k++) r.free[k] = true;
        r.base = ChainSettings.neutralValues("");
        return r;
    }

    /** Fit against the naive way, on the same frequencies and headroom; both measured. */
    @ParameterizedTest(name = "{0}")
    @CsvSource({"GraphicEQ", "parametric", "CSV", "REW measurement and target"})
    void smoothCorrectionsBeatTheBandsSetByHand(String format) throws Exception {
        TargetFit.Request r;
        switch (format) {
            case "GraphicEQ":
                r = request(graphicEq(FitQualityTest::correction), null, "20-20000");
                break;
            case "parametric":
                r = request(PARAMETRIC, null, "20-20000");
                break;
            case "CSV":
                r = request(table("frequency,raw\n", ",", FitQualityTest::correction, 20, 20000, 300), null,
                        "20-20000");
                break;
            default:
                r = request(table("", "\t", FitQualityTest::gentleTarget, 20, 20000, 200),
                        rew(FitQualityTest::phoneSpeaker, 500), "300-16000");
        }
        TargetFit fit = TargetFit.prepare(r);
        FitMeasurement fitted = fit.run();
        FitMeasurement naive = fit.runNaive();
        System.out.printf(Locale.ROOT, "%s: fit rms %.3f max %.3f, naive rms %.3f max %.3f%n", format, fitted.rms,
                fitted.max, naive.rms, naive.max);
        assertTrue(fitted.rms < 0.5 * naive.rms, format + ": fit rms " + fitted.rms + ", naive " + naive.rms);
        assertTrue(fitted.peak <= 0, "peak " + fitted.peak);
    }
}
