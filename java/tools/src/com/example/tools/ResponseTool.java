package com.example.tools;

import java.awt.Color;
import java.io.IOException;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * corvassa-response: measures the chain's small-signal magnitude response
 * through the library and draws it as PNG (and CSV on request).
 *
 * <p>With --effects every frequency-shaping effect also gets a curve of its
 * own, measured with the other effects set to neutral values:
 * bass_boost, treble_boost and clarity 0 (the filtered part added with
 * weight 0), volume_boost 1/1.5 (gain 1; 1/1.65 on a "Pad" device),
 * dynamic_range 10 (threshold 0 dBFS, which no sample passes after the
 * volume clip; 15 on a "Pad" device), spatial_width 0.25 (width 0.5) and
 * band gains 0 (the band is passed over). The widener and the compressor get
 * no curve: the measurement is a centred (mono) signal below the threshold,
 * on which neither acts.
 */
public final class ResponseTool {
    static final String USAGE = "usage: corvassa-response [--config FILE] [--device TEXT] [--params B,T,W,C,V,R]"
            + " [--eq G1,...,G10] [--rate HZ] [--effects] [--csv FILE] [--size WxH] OUTPUT.png";
    static final int POINTS = 400;

    /** The effects that get a curve of their own: name, index in params (-1: the bands), colour. */
    private static final String[] EFFECT_NAMES = {"bass boost", "treble boost", "clarity", "volume", "equalizer"};
    private static final int[] EFFECT_PARAMS = {0, 1, 3, 4, -1};
    private static final Color[] EFFECT_COLORS = {
        new Color(214, 39, 40), new Color(31, 119, 180), new Color(23, 190, 207), new Color(127, 127, 127),
        new Color(44, 160, 44)
    };

    private final Settings settings = new Settings();
    private int rate = 48000;
    private boolean effects;
    private Path csv;
    private int width = 1200;
    private int height = 700;
    private Path output;

    private ResponseTool() {}

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the tool; returns the exit status (0 done, 1 failed, 2 bad command line). */
    static int run(String[] args, PrintStream out, PrintStream err) {
        ResponseTool tool = new ResponseTool();
        try {
            if (!tool.parse(args)) {
                out.println(USAGE);
                return 0;
            }
            tool.measureAndDraw(out);
            return 0;
        } catch (UsageException e) {
            err.println("corvassa-response: " + e.getMessage() + " (--help for usage)");
            return 2;
        } catch (IOException e) {
            err.println("corvassa-response: " + e.getMessage());
            return 1;
        } finally {
            Chain.close();
        }
    }

    private boolean parse(String[] args) throws UsageException {
        for (int i = 0; i < args.length;) {
            int next = settings.parseOption(args, i);
            if (next != i) {
                i = next;
                continue;
            }
            switch (args[i]) {
                case "--help":
                case "-h":
                    return false;
                case "--rate":
                    rate = (int) Settings.numbers("--rate", Settings.value(args, i), 1, 1)[0];
                    if (rate < 8000 || rate > 384000) throw new UsageException("--rate takes 8000 to 384000 Hz");
                    i += 2;
                    break;
                case "--effects":
                    effects = true;
                    i++;
                    break;
                case "--csv":
                    csv = Path.of(Settings.value(args, i));
                    i += 2;
                    break;
                case "--size":
                    parseSize(Settings.value(args, i));
                    i += 2;
                    break;
                default:
                    if (args[i].startsWith("--") || output != null) {
                        throw new UsageException("unexpected argument " + args[i]);
                    }
                    output = Path.of(args[i]);
                    i++;
            }
        }
        if (output == null) throw new UsageException("needs OUTPUT.png");
        return true;
    }

    private void parseSize(String text) throws UsageException {
        String[] parts = text.split("x");
        try {
            width = Integer.parseInt(parts[0]);
            height = Integer.parseInt(parts[1]);
        } catch (RuntimeException e) {
            width = 0;
        }
        if (parts.length != 2 || width < 400 || height < 300 || width > 8000 || height > 8000) {
            throw new UsageException("--size takes WIDTHxHEIGHT, at least 400x300");
        }
    }

    private void measureAndDraw(PrintStream out) throws IOException {
        float[] params = Settings.filled(Settings.PARAM_COUNT, Settings.DEFAULT_VALUE);
        float[] eq = Settings.filled(Settings.BAND_COUNT, Settings.DEFAULT_VALUE);
        if (settings.overridesParams()) {
            params = settings.paramsOrDefaults();
            eq = settings.eqOrDefaults();
        } else if (settings.configPath != null) {
            ConfigFile.read(Path.of(settings.configPath), params, eq);
        }
        double nyquist = rate / 2.0;
        double[] frequencies = ResponseMeasurement.logFrequencies(20, nyquist, POINTS);

        float[] chain = measure(settings.device, params, eq);
        if (effects && settings.configPath != null && !settings.overridesParams()) {
            // The per-effect curves use this tool's reading of the file: it
            // must give the chain exactly what the library's own reading gives.
            Chain.open(settings);
            if (!Arrays.equals(chain, ResponseMeasurement.impulseResponse(rate))) {
                throw new IOException("cannot draw --effects: " + settings.configPath
                        + " reads differently here than in the library");
            }
        }
        List<ResponsePlot.Curve> curves = new ArrayList<>();
        curves.add(new ResponsePlot.Curve("whole chain", Color.BLACK, 2.5f, false,
                ResponseMeasurement.magnitudeDb(chain, frequencies, rate)));
        if (effects) {
            for (int e = 0; e < EFFECT_NAMES.length; e++) {
                float[] p = neutralParams(settings.device);
                float[] bands = new float[Settings.BAND_COUNT];
                if (EFFECT_PARAMS[e] >= 0) {
                    p[EFFECT_PARAMS[e]] = params[EFFECT_PARAMS[e]];
                } else {
                    bands = eq;
                }
                // Treble and clarity share one filter: the second is dashed so both show.
                curves.add(new ResponsePlot.Curve(EFFECT_NAMES[e], EFFECT_COLORS[e], 1.5f, e == 2,
                        ResponseMeasurement.magnitudeDb(measure(settings.device, p, bands), frequencies, rate)));
            }
        }

        String title = "Corvassa frequency response, " + rate + " Hz";
        String subtitle = describe(params, eq) + "   (small signal, " + settings.describe() + ")";
        new ResponsePlot(width, height, nyquist).write(output, title, subtitle, frequencies, curves);
        out.println("wrote " + output + " (" + width + "x" + height + ")");
        if (csv != null) {
            writeCsv(frequencies, curves);
            out.println("wrote " + csv);
        }
    }

    /** The impulse response of a fresh processor holding these values. */
    private float[] measure(String device, float[] params, float[] eq) {
        Chain.open(device, params, eq);
        return ResponseMeasurement.impulseResponse(rate);
    }

    /** Parameter values with which an effect leaves a small centred signal unchanged. */
    static float[] neutralParams(String device) {
        boolean pad = device.contains("Pad");
        return new float[] {0, 0, 0.25f, 0, pad ? 1 / 1.65f : 1 / 1.5f, pad ? 15 : 10};
    }

    private static String describe(float[] params, float[] eq) {
        return "bass " + Settings.number(params[0]) + ", treble " + Settings.number(params[1])
                + ", width " + Settings.number(params[2]) + ", clarity " + Settings.number(params[3])
                + ", volume " + Settings.number(params[4]) + ", range " + Settings.number(params[5])
                + ", eq " + Settings.join(eq);
    }

    private void writeCsv(double[] frequencies, List<ResponsePlot.Curve> curves) throws IOException {
        try (PrintWriter w = new PrintWriter(Files.newBufferedWriter(csv))) {
            StringBuilder header = new StringBuilder("frequency_hz");
            for (ResponsePlot.Curve c : curves) header.append(',').append(c.name.replace(' ', '_')).append("_db");
            w.println(header);
            for (int i = 0; i < frequencies.length; i++) {
                StringBuilder row = new StringBuilder(String.format(Locale.ROOT, "%.2f", frequencies[i]));
                for (ResponsePlot.Curve c : curves) row.append(String.format(Locale.ROOT, ",%.4f", c.db[i]));
                w.println(row);
            }
        }
    }
}
