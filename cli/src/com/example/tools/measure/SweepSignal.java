package com.example.tools.measure;

import com.example.tools.fit.FitReport;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.Map;

/**
 * The measurement signal of corvassa-measure: an exponential sine sweep
 * between two timing markers, with silence around them.
 *
 * <pre>
 *   lead-in silence | marker | gap | sweep (fades at both ends) | decay gap | marker | tail silence
 * </pre>
 *
 * The sweep runs from f1 to f2 in T seconds: sin(2 pi f1 L (e^(t/L) - 1)),
 * L = T / ln(f2 / f1), so every octave takes the same time and the k-th
 * harmonic of a nonlinearity reappears L ln k earlier after deconvolution.
 * The marker is a short faded chirp; the first one tells where the sweep
 * starts in a recording whose clock started anywhere, and the distance to the
 * second one, after the sweep's end, how fast the recorder's clock runs
 * against the player's. Both markers go through the same path, so the
 * speaker's delay cancels from that distance.
 */
public final class SweepSignal {
    static final double MARKER_SECONDS = 0.1;
    static final double GAP_SECONDS = 0.5;
    /** Silence after the sweep in which the room's response decays and the noise is measured. */
    static final double DECAY_SECONDS = 1.0;
    static final double TAIL_SECONDS = 0.5;
    static final double FADE_IN_SECONDS = 0.05;
    static final double FADE_OUT_SECONDS = 0.01;
    /** The highest sweep end, as a fraction of half the rate. */
    static final double TOP_OF_RATE = 0.95;
    private static final double MARKER_LOW_HZ = 1000;
    private static final double MARKER_HIGH_HZ = 8000;
    /** The file's samples are 24-bit PCM. */
    static final double PCM_STEPS = 1 << 23;

    /** Which channels of a stereo file carry the signal. */
    public enum Play { LEFT, RIGHT, BOTH }

    public final int rate;
    public final double from;
    public final double to;
    public final double seconds;
    public final double levelDb;
    final double leadIn;
    public final int channels;
    public final Play play;

    public SweepSignal(int rate, double from, double to, double seconds, double levelDb, double leadIn, int channels,
            Play play) {
        this.rate = rate;
        this.from = from;
        this.to = to;
        this.seconds = seconds;
        this.levelDb = levelDb;
        this.leadIn = leadIn;
        this.channels = channels;
        this.play = play;
    }

    /** The highest sweep end at a rate: the lower of 20 kHz and 95 % of half the rate. */
    public static double defaultTo(int rate) {
        return Math.min(20000, TOP_OF_RATE * rate / 2);
    }

    public double amplitude() {
        return Math.pow(10, levelDb / 20);
    }

    /** L: the time the sweep takes for a factor e in frequency, in seconds. */
    double rateConstant() {
        return seconds / Math.log(to / from);
    }

    int markerLength() {
        return (int) Math.round(MARKER_SECONDS * rate);
    }

    int sweepLength() {
        return (int) Math.round(seconds * rate);
    }

    /** Where the first marker starts. */
    int firstMarker() {
        return (int) Math.round(leadIn * rate);
    }

    /** Where the sweep starts. */
    public int sweepStart() {
        return firstMarker() + markerLength() + (int) Math.round(GAP_SECONDS * rate);
    }

    /** The silence after the sweep, in samples. */
    int decayLength() {
        return (int) Math.round(DECAY_SECONDS * rate);
    }

    /** Where the second marker starts. */
    int secondMarker() {
        return sweepStart() + sweepLength() + decayLength();
    }

    public int length() {
        return secondMarker() + markerLength() + (int) Math.round(TAIL_SECONDS * rate);
    }

    /** The sweep alone with its fades, at the file's level, on the file's 24-bit steps. */
    double[] sweep() {
        double[] s = new double[sweepLength()];
        for (int i = 0; i < s.length; i++) s[i] = quantise(sweepAt(i));
        return s;
    }

    /** The marker: a chirp from 1 kHz to 8 kHz (or 40 % of the rate) under a Hann window. */
    double[] marker() {
        double[] m = new double[markerLength()];
        for (int i = 0; i < m.length; i++) m[i] = quantise(markerAt(i));
        return m;
    }

    /** The sweep at sample position i (a fraction between samples is the sweep between them), unquantised. */
    private double sweepAt(double i) {
        int n = sweepLength();
        if (i < 0 || i > n - 1) return 0;
        double l = rateConstant();
        double t = i / rate;
        double fadeIn = FADE_IN_SECONDS * rate;
        double fadeOut = FADE_OUT_SECONDS * rate;
        double fromEnd = n - 1 - i;
        double fade = i < fadeIn ? 0.5 - 0.5 * Math.cos(Math.PI * i / fadeIn)
                : fromEnd < fadeOut ? 0.5 - 0.5 * Math.cos(Math.PI * fromEnd / fadeOut) : 1;
        return amplitude() * fade * Math.sin(2 * Math.PI * from * l * Math.expm1(t / l));
    }

    private double markerAt(double i) {
        int n = markerLength();
        if (i < 0 || i > n - 1) return 0;
        double high = Math.min(MARKER_HIGH_HZ, 0.4 * rate);
        double l = MARKER_SECONDS / Math.log(high / MARKER_LOW_HZ);
        double t = i / rate;
        double window = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (n - 1));
        return amplitude() * window * Math.sin(2 * Math.PI * MARKER_LOW_HZ * l * Math.expm1(t / l));
    }

    /**
     * The signal at a time in seconds, between the samples too and not
     * quantised: what a player makes of the file, for a recorder whose clock
     * runs at another speed.
     */
    double at(double seconds) {
        double i = seconds * rate;
        return markerAt(i - firstMarker()) + sweepAt(i - sweepStart()) + markerAt(i - secondMarker());
    }

    /** The whole signal, one channel. */
    public double[] signal() {
        double[] x = new double[length()];
        double[] m = marker();
        System.arraycopy(m, 0, x, firstMarker(), m.length);
        double[] s = sweep();
        System.arraycopy(s, 0, x, sweepStart(), s.length);
        System.arraycopy(m, 0, x, secondMarker(), m.length);
        return x;
    }

    /** The signal interleaved over the channels, silent on a channel that does not play. */
    float[] frames() {
        double[] x = signal();
        float[] out = new float[x.length * channels];
        for (int i = 0; i < x.length; i++) {
            for (int c = 0; c < channels; c++) {
                boolean plays = channels == 1 || play == Play.BOTH || (play == Play.LEFT ? c == 0 : c == 1);
                out[i * channels + c] = plays ? (float) x[i] : 0f;
            }
        }
        return out;
    }

    private static double quantise(double x) {
        return Math.round(x * PCM_STEPS) / PCM_STEPS;
    }

    /** The parameters as the file's description: {@code key=value} pairs separated by spaces. */
    String describe() {
        return String.format(Locale.ROOT,
                "corvassa-measure sweep: rate=%d from=%s to=%s seconds=%s level=%s lead-in=%s channels=%d play=%s",
                rate, Double.toString(from), Double.toString(to), Double.toString(seconds),
                Double.toString(levelDb), Double.toString(leadIn), channels, play.name().toLowerCase(Locale.ROOT));
    }

    /** The parameters back from {@link #describe()}, or null when the text is not such a description. */
    static SweepSignal parse(String text) {
        String prefix = "corvassa-measure sweep:";
        if (!text.startsWith(prefix)) return null;
        Map<String, String> values = new LinkedHashMap<>();
        for (String pair : text.substring(prefix.length()).trim().split("\\s+")) {
            int eq = pair.indexOf('=');
            if (eq > 0) values.put(pair.substring(0, eq), pair.substring(eq + 1));
        }
        try {
            SweepSignal s = new SweepSignal(Integer.parseInt(values.get("rate")),
                    Double.parseDouble(values.get("from")), Double.parseDouble(values.get("to")),
                    Double.parseDouble(values.get("seconds")), Double.parseDouble(values.get("level")),
                    Double.parseDouble(values.get("lead-in")), Integer.parseInt(values.get("channels")),
                    Play.valueOf(values.get("play").toUpperCase(Locale.ROOT)));
            return s.problem() == null ? s : null;
        } catch (RuntimeException e) {
            return null;
        }
    }

    /** What is wrong with the parameters, in the words of the options, or null. */
    public String problem() {
        if (rate < 8000 || rate > 384000) return "--rate: " + rate + " Hz is outside 8000 to 384000";
        if (!(from >= 1)) return "--from: the sweep starts at 1 Hz or above";
        double top = TOP_OF_RATE * rate / 2;
        if (!(to <= top)) {
            return "--to: " + FitReport.hz(to) + " is above 95 % of half the rate (" + FitReport.hz(top) + ")";
        }
        if (!(to >= 2 * from)) return "--to: the sweep needs at least an octave (--to at least twice --from)";
        if (!(seconds >= 1 && seconds <= 60)) return "--seconds: the sweep lasts 1 to 60 seconds";
        if (!(levelDb <= 0 && levelDb >= -60)) return "--level: -60 to 0 dBFS";
        if (!(leadIn >= 0.5 && leadIn <= 30)) return "--lead-in: 0.5 to 30 seconds";
        if (channels != 1 && channels != 2) return "--channels: 1 or 2";
        if (channels == 1 && play != Play.BOTH) return "--play: a mono sweep plays on its one channel";
        return null;
    }
}
