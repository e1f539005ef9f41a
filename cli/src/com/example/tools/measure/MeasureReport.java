package com.example.tools.measure;

import com.example.tools.cli.MeasureTool;
import com.example.tools.cli.Version;
import com.example.tools.fit.FitReport;
import com.example.tools.response.ResponsePlot;
import java.awt.Color;
import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/** What corvassa-measure analyse writes and prints about one analysis. */
public final class MeasureReport {
    private static final int PLOT_WIDTH = 1200;
    private static final int PLOT_HEIGHT = 700;

    private final SweepSignal sweep;
    private final SweepAnalysis.Result r;
    private final String sweepName;
    private final String recordingName;
    private final int channel;
    private final String micCalName;  // null: none

    public MeasureReport(SweepSignal sweep, SweepAnalysis.Result r, String sweepName, String recordingName, int channel,
            String micCalName) {
        this.sweep = sweep;
        this.r = r;
        this.sweepName = sweepName;
        this.recordingName = recordingName;
        this.channel = channel;
        this.micCalName = micCalName;
    }

    /** The lines printed on standard output. */
    public List<String> summary() {
        List<String> lines = new ArrayList<>();
        lines.add(String.format(Locale.ROOT, "sweep:    found %.3f s into %s; delay %.2f ms", r.sweepAt, recordingName,
                r.delay * 1000));
        lines.add("clock:    " + clock());
        lines.add("response: " + how());
        StringBuilder bands = new StringBuilder("octave:  ");
        StringBuilder noise = new StringBuilder("noise:   ");
        StringBuilder snr = new StringBuilder("SNR:     ");
        for (int i = 0; i < r.octaves.length; i++) {
            bands.append(String.format(Locale.ROOT, " %6s", octaveName(r.octaves[i])));
            noise.append(String.format(Locale.ROOT, " %6.1f", r.noiseDb[i]));
            snr.append(String.format(Locale.ROOT, " %6.1f", r.snrDb[i]));
        }
        lines.add(bands + "  Hz");
        lines.add(noise + "  dB (the response's scale)");
        lines.add(snr + "  dB");
        if (r.thdPercent != null) {
            StringBuilder thd = new StringBuilder();
            for (double f : new double[] {100, 1000, 5000}) {
                int i = nearest(f);
                if (i < 0 || Double.isNaN(r.thdPercent[i])) continue;
                thd.append(thd.length() == 0 ? "" : ", ").append(String.format(Locale.ROOT, "%.2f %% (%.1f dB) at %s",
                        r.thdPercent[i], 20 * Math.log10(r.thdPercent[i] / 100), FitReport.hz(r.frequencies[i])));
            }
            if (thd.length() > 0) lines.add("THD:      " + thd);
        }
        return lines;
    }

    /** The output point nearest f, or -1 when f lies outside them. */
    private int nearest(double f) {
        double[] x = r.frequencies;
        if (f < x[0] || f > x[x.length - 1]) return -1;
        int best = 0;
        for (int i = 1; i < x.length; i++) {
            if (Math.abs(Math.log(x[i] / f)) < Math.abs(Math.log(x[best] / f))) best = i;
        }
        return best;
    }

    private String clock() {
        String direction = r.clockPpm >= 0 ? "fast" : "slow";
        return String.format(Locale.ROOT, "the recorder runs %.1f ppm %s against the player; %s",
                Math.abs(r.clockPpm), direction, r.clockCorrected ? "corrected" : "negligible, not corrected");
    }

    private String how() {
        return String.format(Locale.ROOT, "%s to %s, smoothing %s, gate %s ms (reflections later than that left out;"
                + " reliable above %s)", FitReport.hz(r.frequencies[0]),
                FitReport.hz(r.frequencies[r.frequencies.length - 1]), r.smoothing, MeasureTool.number(r.gateMs),
                FitReport.hz(SweepAnalysis.lowestReliable(r.gateMs)));
    }

    /** The octave's nominal name: 31.5, 63, 125 ... 1k, 2k ... */
    private static String octaveName(double centre) {
        if (centre < 20) return "16";
        if (centre < 40) return "31.5";
        if (centre < 90) return "63";
        if (centre < 1000) return String.valueOf((int) Math.round(centre));
        return (int) Math.round(centre / 1000) + "k";
    }

    /** REW's text export layout: "* " header lines, then Freq(Hz) SPL(dB) Phase(degrees) rows. */
    public void writeText(OutputStream stream) throws IOException {
        Writer w = new BufferedWriter(new OutputStreamWriter(stream, StandardCharsets.US_ASCII));
        String nl = System.lineSeparator();
        w.write("* Measurement data measured by " + MeasureTool.NAME + " " + Version.NUMBER + nl);
        w.write("* Recording: " + recordingName + ", channel " + channel + nl);
        w.write(String.format(Locale.ROOT, "* Sweep: %s, %s to %s in %s s at %s dBFS, %d Hz%s", sweepName,
                FitReport.hz(sweep.from), FitReport.hz(sweep.to), MeasureTool.number(sweep.seconds),
                MeasureTool.number(sweep.levelDb), sweep.rate, nl));
        w.write("* Level: dB relative to the sweep as played (a recording that is the sweep file reads 0 dB)" + nl);
        w.write("* Response: " + how() + nl);
        w.write(String.format(Locale.ROOT, "* Delay: %.2f ms; clock: %s%s", r.delay * 1000, clock(), nl));
        if (micCalName != null) w.write("* Microphone calibration: " + micCalName + ", subtracted" + nl);
        StringBuilder noise = new StringBuilder("* Noise floor and SNR per octave (Hz: dB, dB):");
        for (int i = 0; i < r.octaves.length; i++) {
            noise.append(String.format(Locale.ROOT, " %s: %.1f, %.1f;", octaveName(r.octaves[i]), r.noiseDb[i],
                    r.snrDb[i]));
        }
        w.write(noise + nl);
        w.write("* Phase: with the response's peak as time zero" + nl);
        w.write("* Freq(Hz) SPL(dB) Phase(degrees)" + nl);
        for (int i = 0; i < r.frequencies.length; i++) {
            w.write(String.format(Locale.ROOT, "%.3f %.3f %.2f%s", r.frequencies[i], r.db[i], r.phase[i], nl));
        }
        w.flush();
    }

    public void writeCsv(OutputStream stream) throws IOException {
        Writer w = new BufferedWriter(new OutputStreamWriter(stream, StandardCharsets.US_ASCII));
        String nl = System.lineSeparator();
        w.write("frequency_hz,response_db,phase_deg");
        if (r.harmonicDb != null) w.write(",h2_db,h3_db,thd_db,thd_percent");
        w.write(nl);
        for (int i = 0; i < r.frequencies.length; i++) {
            w.write(String.format(Locale.ROOT, "%.3f,%.4f,%.2f", r.frequencies[i], r.db[i], r.phase[i]));
            if (r.harmonicDb != null) {
                w.write("," + cell(r.harmonicDb[0][i]) + "," + cell(r.harmonicDb[1][i]) + ","
                        + cell(20 * Math.log10(r.thdPercent[i] / 100)) + "," + cell(r.thdPercent[i]));
            }
            w.write(nl);
        }
        w.flush();
    }

    private static String cell(double v) {
        return Double.isNaN(v) ? "" : String.format(Locale.ROOT, "%.4f", v);
    }

    public void writePlot(OutputStream stream) throws IOException {
        List<ResponsePlot.Curve> curves = new ArrayList<>();
        curves.add(new ResponsePlot.Curve("response", new Color(31, 119, 180), 2.5f, false, r.db));
        if (r.harmonicDb != null) {
            int n = r.frequencies.length;
            double[] h2 = new double[n];
            double[] h3 = new double[n];
            double[] thd = new double[n];
            for (int i = 0; i < n; i++) {
                h2[i] = r.db[i] + r.harmonicDb[0][i];
                h3[i] = r.db[i] + r.harmonicDb[1][i];
                thd[i] = r.db[i] + 20 * Math.log10(r.thdPercent[i] / 100);
            }
            curves.add(new ResponsePlot.Curve("2nd harmonic" + atOneKilohertz(r.harmonicDb[0]), new Color(255, 127, 14), 1.5f,
                    false, h2));
            curves.add(new ResponsePlot.Curve("3rd harmonic" + atOneKilohertz(r.harmonicDb[1]), new Color(44, 160, 44), 1.5f,
                    false, h3));
            double[] thdDb = new double[n];
            for (int i = 0; i < n; i++) thdDb[i] = 20 * Math.log10(r.thdPercent[i] / 100);
            curves.add(new ResponsePlot.Curve("THD" + atOneKilohertz(thdDb), new Color(214, 39, 40), 1.5f, true, thd));
        }
        String title = "Corvassa measurement of " + recordingName + " with " + sweepName;
        String subtitle = how() + String.format(Locale.ROOT, "; delay %.2f ms; clock %+.1f ppm", r.delay * 1000,
                r.clockPpm) + (r.harmonicDb == null ? "" : "; harmonics drawn at their level below the response,"
                        + " at the frequency played") + (micCalName == null ? "" : "; " + micCalName + " subtracted");
        new ResponsePlot(PLOT_WIDTH, PLOT_HEIGHT, r.frequencies[r.frequencies.length - 1]).write(stream, title,
                subtitle, r.frequencies, curves);
    }

    /** " (-45.1 dB, 0.56 % at 1 kHz)": the level relative to the response at 1 kHz. */
    private String atOneKilohertz(double[] relativeDb) {
        int i = nearest(1000);
        if (i < 0 || Double.isNaN(relativeDb[i])) return "";
        return String.format(Locale.ROOT, " (%.1f dB, %.2f %% at 1 kHz)", relativeDb[i],
                100 * Math.pow(10, relativeDb[i] / 20));
    }
}
