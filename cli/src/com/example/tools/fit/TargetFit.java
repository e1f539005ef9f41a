package com.example.tools.fit;

import com.example.tools.cli.Settings;
import com.example.tools.library.ChainSettings;
import com.example.tools.response.ResponseMeasurement;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * One fit from a target (and a measurement) to sixteen values, with the
 * figures measured through the library: the wanted curve on log-spaced
 * frequencies, the free values fitted on the model, the volume set for the
 * headroom by measuring, and the measurement of the result.
 *
 * <p>Without a measurement the wanted curve is the target itself: the chain
 * plays it at the target's level, or lower when the headroom asks for it.
 * With one it is the correction target minus measured, their level offset
 * taken out (its mean over the range is 0 dB), and the chain plays it as loud
 * as the headroom allows. The headroom is held by the volume alone: the
 * whole response stays at or below -headroom dB over the range.
 */
public final class TargetFit {
    /** The frequencies the curves are compared at, log-spaced over the range. */
    public static final int POINTS = ResponseMeasurement.POINTS;
    /** Files must give at least this many points inside the range. */
    static final int MIN_POINTS = 8;
    /** The range ends this far below half the rate, where the chain's filters still shape the curve. */
    public static final double TOP_OF_RATE = 0.95 * 0.5;
    /**
     * Outside the range the fit holds the response near the wanted curve's
     * level at the nearer end of the range, with this weight against 1 in
     * range: without it, a band whose centre lies outside would be pushed to
     * its limit for the little its skirt does inside.
     */
    static final double OUTSIDE_WEIGHT = 0.1;
    /**
     * Outside the range the points are at most this dense, whatever the
     * range: each stands for the weight of as many as the range's density
     * would put there, so the pull per octave stays the same.
     */
    public static final double OUTSIDE_PER_OCTAVE = 96;
    /** The narrowest range: the bands are an octave apart, so a narrower one is no fit. */
    static final double MIN_RANGE_RATIO = Math.cbrt(2);
    private static final double LOWEST_HZ = 20;
    /** The largest headroom, in dB. */
    public static final double MAX_HEADROOM = 60;
    private static final Pattern RANGE = Pattern.compile(
            "([0-9]+(?:\\.[0-9]*)?)(k?)(?:Hz)?-([0-9]+(?:\\.[0-9]*)?)(k?)(?:Hz)?", Pattern.CASE_INSENSITIVE);
    private static final int HEADROOM_STEPS = 8;

    /** What to fit. */
    public static final class Request {
        public String device = "";
        public int rate = 48000;
        public double headroomDb = 0;
        public double low = 20;
        public double high = 20000;
        public TargetCurve target;
        public String targetName;
        public TargetCurve measured;     // or null
        public String measuredName;
        public boolean[] free;           // sixteen
        public float[] base;             // sixteen: the fixed values
    }

    /** A request the fit cannot take (a file not understood, too few points in the range), in one line. */
    public static final class Refused extends Exception {
        private static final long serialVersionUID = 1L;

        Refused(String message) {
            super(message);
        }
    }

    /** A fit whose headroom the volume cannot hold, even at its lowest value. */
    public static final class Unreachable extends Exception {
        private static final long serialVersionUID = 1L;

        Unreachable(String message) {
            super(message);
        }
    }

    public final Request request;
    public final double[] frequencies;
    final double[] target;        // the target file's curve
    final double[] measuredCurve; // the measurement file's curve, or null
    final double[] wanted;        // what the chain's response should be, up to a constant
    final double levelOffset;     // the mean of target minus measured over the range; 0 without a measurement
    public FitMeasurement result;
    /** What the fit warns of, one line each: the range cut at the rate, an early stop, a rise outside the range. */
    public final List<String> warnings = new ArrayList<>();
    /** How many frequencies the model was fitted at, and how often the optimiser evaluated it. */
    public int modelPoints;
    int evaluations;

    private TargetFit(Request request, double[] frequencies) {
        this.request = request;
        this.frequencies = frequencies;
        target = request.target.at(frequencies);
        measuredCurve = request.measured == null ? null : request.measured.at(frequencies);
        wanted = target.clone();
        double mean = 0;
        if (measuredCurve != null) {
            for (int i = 0; i < wanted.length; i++) mean += (target[i] - measuredCurve[i]) / wanted.length;
            for (int i = 0; i < wanted.length; i++) wanted[i] = target[i] - measuredCurve[i] - mean;
        }
        levelOffset = mean;
    }

    /** A range LO-HI in Hz ("20-20000", "100-10k") as {low, high}, or null when the text is not one. */
    public static double[] range(String text) {
        Matcher m = RANGE.matcher(text.trim());
        if (!m.matches()) return null;
        return new double[] {Double.parseDouble(m.group(1)) * (m.group(2).isEmpty() ? 1 : 1000),
            Double.parseDouble(m.group(3)) * (m.group(4).isEmpty() ? 1 : 1000)};
    }

    /**
     * What is wrong with a fit's rate, headroom and range, worded after the
     * option ("headroom takes 0 to 60 dB"), or null.
     */
    public static String problem(int rate, double headroomDb, String range) {
        if (rate < 8000 || rate > 384000) return "rate takes 8000 to 384000 Hz";
        if (!(headroomDb >= 0 && headroomDb <= MAX_HEADROOM)) return "headroom takes 0 to " + (int) MAX_HEADROOM + " dB";
        double[] ends = range(range);
        if (ends == null) return "range takes LO-HI in Hz, such as 20-20000 or 100-10k";
        if (!(ends[0] >= 1 && ends[1] > ends[0])) return "range needs 1 Hz <= LO < HI";
        if (!(ends[1] >= MIN_RANGE_RATIO * ends[0])) return "range " + range.trim() + " spans " + narrow(ends[0]);
        if (ends[0] >= TOP_OF_RATE * rate) {
            return "range starts at " + FitReport.hz(ends[0]) + ", above the top of a fit at " + rate + " Hz ("
                    + FitReport.hz(TOP_OF_RATE * rate) + ")";
        }
        return null;
    }

    /**
     * The frequencies the request's files and range have in common; refused
     * when there are too few, or when a fixed value leaves the treble or
     * clarity filter unstable (the response would grow without bound).
     */
    public static TargetFit prepare(Request request) throws Refused {
        ChainSettings base = ChainSettings.mapped(request.base, request.device);
        if (!request.free[PresetFit.TREBLE] && !base.treble().isStable()) throw unstable(PresetFit.TREBLE, request);
        if (!request.free[PresetFit.CLARITY] && !base.clarity().isStable()) throw unstable(PresetFit.CLARITY, request);
        double low = request.low;
        double high = Math.min(request.high, TOP_OF_RATE * request.rate);
        List<String> warnings = new ArrayList<>();
        skipped(warnings, request.target, request.targetName);
        if (request.measured != null && !request.measuredName.equals(request.targetName)) {
            skipped(warnings, request.measured, request.measuredName);
        }
        if (request.high > TOP_OF_RATE * request.rate) {
            warnings.add("the range ends at " + FitReport.hz(TOP_OF_RATE * request.rate) + ", below half the rate;"
                    + " the chain cannot shape what lies above");
        }
        low = Math.max(low, request.target.low());
        high = Math.min(high, request.target.high());
        if (request.measured != null) {
            low = Math.max(low, request.measured.low());
            high = Math.min(high, request.measured.high());
        }
        if (!(high >= MIN_RANGE_RATIO * low)) {
            throw new Refused("the files and the range have only " + FitReport.hz(low) + " to " + FitReport.hz(high)
                    + " in common, " + narrow(low));
        }
        check(request.target, request.targetName, low, high);
        if (request.measured != null) check(request.measured, request.measuredName, low, high);
        TargetFit fit = new TargetFit(request, ResponseMeasurement.logFrequencies(low, high, POINTS));
        fit.warnings.addAll(warnings);
        return fit;
    }

    private static void skipped(List<String> warnings, TargetCurve curve, String name) {
        if (curve.headerLines > 0) {
            warnings.add(name + ": " + curve.headerLines + (curve.headerLines == 1 ? " line" : " lines")
                    + " before the data read as a header and skipped");
        }
    }

    /** "range 1 kHz to 1.1 kHz spans less than a third of an octave ...". */
    /** "less than a third of an octave; ... such as 1000-1260". */
    private static String narrow(double low) {
        return "less than a third of an octave; the chain's bands are an octave apart, so give a range at least that"
                + " wide, such as " + plain(low, false) + "-" + plain(MIN_RANGE_RATIO * low, true);
    }

    /** A frequency as --range takes it, to a whole Hz from 100 Hz, else to a tenth: "1000", "25.2". */
    private static String plain(double hz, boolean up) {
        double step = hz >= 100 ? 1 : 0.1;
        double v = (up ? Math.ceil(hz / step) : Math.floor(hz / step)) * step;
        String text = String.format(Locale.ROOT, step == 1 ? "%.0f" : "%.1f", v);
        return text.endsWith(".0") ? text.substring(0, text.length() - 2) : text;
    }

    private static Refused unstable(int k, Request request) {
        return new Refused(PresetFit.key(k) + " " + Settings.number(request.base[k]) + " leaves its filter unstable"
                + " (the chain's response grows without bound); give it a lower value or fit it with --free");
    }

    private static void check(TargetCurve curve, String name, double low, double high) throws Refused {
        int n = low < high ? curve.pointsBetween(low, high) : 0;
        if (n < MIN_POINTS) {
            throw new Refused(name + ": " + n + (n == 1 ? " point" : " points") + " from " + FitReport.hz(low)
                    + " to " + FitReport.hz(high) + "; the fit needs at least " + MIN_POINTS);
        }
    }

    public double low() {
        return frequencies[0];
    }

    public double high() {
        return frequencies[frequencies.length - 1];
    }

    /** Fits, sets the volume for the headroom by measurement, and measures the result. */
    public FitMeasurement run() throws Unreachable {
        // The range, then below it down to 20 Hz and above it up to the top, as densely spaced up to a bound.
        double inside = (frequencies.length - 1) / (Math.log(high() / low()) / Math.log(2));
        double perOctave = Math.min(inside, OUTSIDE_PER_OCTAVE);
        double weight = OUTSIDE_WEIGHT * (inside / perOctave);
        double top = TOP_OF_RATE * request.rate;
        double[] below = outside(Math.min(LOWEST_HZ, low()), low(), perOctave);
        double[] above = outside(high(), Math.max(high(), top), perOctave);
        int n = below.length + frequencies.length + above.length;
        double[] f = new double[n];
        double[] w = new double[n];
        double[] curve = new double[n];
        int at = 0;
        for (double hz : below) set(f, w, curve, at++, hz, weight, wanted[0]);
        for (int i = 0; i < frequencies.length; i++) set(f, w, curve, at++, frequencies[i], 1, wanted[i]);
        for (double hz : above) set(f, w, curve, at++, hz, weight, wanted[wanted.length - 1]);
        modelPoints = n;
        PresetFit.Fitted fitted = PresetFit.fit(request.device, request.rate, f, curve, w, request.free, request.base);
        evaluations = fitted.evaluations;
        if (fitted.stoppedEarly) {
            warnings.add("the fit stopped at its count of iterations before it settled; the values are the best"
                    + " it reached");
        }
        result = holdHeadroom(fitted.values);
        if (result.outsidePeak > -request.headroomDb) {
            warnings.add("outside the range the response rises to " + FitReport.signed(result.outsidePeak) + " dB at "
                    + FitReport.hz(result.outsidePeakAt) + ", above the headroom's "
                    + FitReport.signed(-request.headroomDb) + " dB");
        }
        return result;
    }

    /** Log-spaced frequencies strictly between low and high, about perOctave to the octave. */
    private static double[] outside(double low, double high, double perOctave) {
        int n = (int) Math.floor(Math.log(high / low) / Math.log(2) * perOctave);
        if (n < 2) return new double[0];
        double[] f = ResponseMeasurement.logFrequencies(low, high, n + 1);
        return Arrays.copyOfRange(f, 1, n);
    }

    private static void set(double[] f, double[] w, double[] curve, int i, double hz, double weight, double db) {
        f[i] = hz;
        w[i] = weight;
        curve[i] = db;
    }

    /** The same request with the bands set by hand (PresetFit.naive), measured the same way. */
    FitMeasurement runNaive() throws Unreachable {
        return holdHeadroom(PresetFit.naive(request.device, frequencies, wanted, request.base));
    }

    /**
     * Moves the volume until the measured response plays at the wanted
     * curve's level, or as much lower as the headroom asks, and returns the
     * measurement of those values.
     */
    private FitMeasurement holdHeadroom(float[] values) throws Unreachable {
        values = values.clone();
        double ceiling = -request.headroomDb;
        PresetFit.Mapping mapping = new PresetFit.Mapping(request.device);
        FitMeasurement m = measure(values);
        // The level that holds the headroom, from the response at the wanted curve's own level.
        double level = Math.min(0, ceiling - (m.peak - m.level));
        values[PresetFit.VOLUME] = volume(mapping, values, level - m.level);
        m = measure(values);
        for (int step = 0; m.peak > ceiling && step < HEADROOM_STEPS; step++) {
            float v = values[PresetFit.VOLUME];
            float lower = volume(mapping, values, ceiling - m.peak);
            if (lower >= v) lower = Math.nextDown(v);  // a float step can be too small to move it
            values[PresetFit.VOLUME] = lower;
            if (gain(values) < PresetFit.VOLUME_LOW) break;
            m = measure(values);
        }
        if (m.peak > ceiling) {
            throw new Unreachable("the volume cannot hold a headroom of " + FitReport.db(request.headroomDb)
                    + " dB: the response peaks at " + FitReport.db(m.peak) + " dB with volume_boost "
                    + values[PresetFit.VOLUME]);
        }
        return m;
    }

    /** The volume value whose gain is the present one changed by db decibels, within the fit's bounds. */
    private float volume(PresetFit.Mapping mapping, float[] values, double db) {
        double gain = gain(values) * Math.pow(10, db / 20);
        return mapping.value(PresetFit.VOLUME, Math.max(PresetFit.VOLUME_LOW, Math.min(PresetFit.VOLUME_HIGH, gain)));
    }

    private double gain(float[] values) {
        return ChainSettings.mapped(values, request.device).volumeGain();
    }

    private FitMeasurement measure(float[] values) {
        return FitMeasurement.of(request.device, request.rate, values, frequencies, wanted);
    }

    /** A fit's values, its one line, and the curve the chain's response was fitted to. */
    public static final class Answer {
        public final float[] values;
        public final String line;
        /** True when the fit corrected a measurement towards the target. */
        public final boolean corrects;
        /** The fit's warnings, one line each. */
        public final List<String> warnings;
        private final TargetCurve wanted;
        private final double low;
        private final double high;

        Answer(TargetFit fit) {
            values = fit.result.values.clone();
            line = FitReport.line(fit);
            corrects = fit.measuredCurve != null;
            warnings = List.copyOf(fit.warnings);
            double[] played = new double[fit.wanted.length];
            for (int i = 0; i < played.length; i++) played[i] = fit.wanted[i] + fit.result.level;
            wanted = TargetCurve.points("wanted", fit.frequencies, played);
            low = fit.low();
            high = fit.high();
        }

        /**
         * The response the chain was fitted to, at the level it plays: the
         * target, or with a measurement the correction; NaN outside the range.
         */
        public double[] wantedAt(double[] frequencies) {
            double[] db = new double[frequencies.length];
            for (int i = 0; i < db.length; i++) {
                double f = frequencies[i];
                db[i] = f >= low && f <= high ? wanted.at(f) : Double.NaN;
            }
            return db;
        }
    }

    /**
     * One fit of the ten bands and the volume from the text of a target file
     * (and of a measurement, or null), the other values as in base (the six
     * parameters, then the ten bands); the names are those messages use.
     */
    public static Answer fitText(String device, int rate, double headroomDb, String range, String targetText,
            String targetName, String measuredText, String measuredName, float[] base) throws Refused {
        String problem = problem(rate, headroomDb, range);
        if (problem != null) throw new Refused(problem);
        Request r = new Request();
        r.device = device;
        r.rate = rate;
        r.headroomDb = headroomDb;
        double[] ends = range(range);
        r.low = ends[0];
        r.high = ends[1];
        r.free = PresetFit.alwaysFree();
        r.base = base.clone();
        r.targetName = targetName;
        r.measuredName = measuredName;
        try {
            r.target = TargetFile.parse(targetText, targetName, rate, null, TargetFile.Role.TARGET);
            if (measuredText != null) {
                r.measured = TargetFile.parse(measuredText, measuredName, rate, null, TargetFile.Role.MEASURED);
            }
            TargetFit fit = prepare(r);
            fit.run();
            return new Answer(fit);
        } catch (TargetFile.BadFile | Unreachable e) {
            throw new Refused(e.getMessage());
        }
    }
}
