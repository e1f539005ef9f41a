package com.example.tools.measure;

import java.util.Locale;

/**
 * Finds a sweep written by {@link SweepSignal} in a recording and measures
 * the path it went through.
 *
 * <ol>
 *   <li>The two markers are found by cross-correlation; the first says where
 *       the sweep starts, their distance how fast the recorder's clock runs
 *       against the player's. A small mismatch is corrected by resampling
 *       the recording (a windowed sinc); a large one is refused.</li>
 *   <li>The recording is deconvolved with the sweep's inverse filter (the
 *       sweep reversed in time, weighted by 6 dB an octave so that the two
 *       together are flat): the linear impulse response comes out at the
 *       sweep's end and the k-th harmonic's L ln k earlier.</li>
 *   <li>Each is gated and transformed, and divided by the same analysis of
 *       the sweep itself (a loopback, gated alike), which takes out the
 *       inverse filter's scale, the fades' and the band edges' ripple and the
 *       gate's own effect on a flat path: a recording that is the sweep file
 *       gives 0 dB.</li>
 * </ol>
 *
 * The noise floor comes from a stretch of the deconvolution after the linear
 * response has decayed, gated as the response is.
 */
public final class SweepAnalysis {
    /** The default gate: reflections arriving 10 ms or more after the direct sound are left out. */
    static final double DEFAULT_GATE_MS = 10;
    public static final double MIN_GATE_MS = 1;
    public static final double MAX_GATE_MS = 300;
    /** The largest clock mismatch that is corrected, as a fraction. */
    static final double MAX_CLOCK_MISMATCH = 0.005;
    /** Below this the recording is used as it is. */
    static final double NEGLIGIBLE_CLOCK_MISMATCH = 1e-6;
    /** Output points per octave. */
    static final int POINTS_PER_OCTAVE = 48;
    /** The harmonics whose sum is the THD. */
    static final int HIGHEST_HARMONIC = 5;
    private static final double PRE_SECONDS = 0.001;
    /** Harmonics are read up to this fraction of the sweep's end, below its fade-out. */
    static final double HARMONIC_TOP = 0.9;
    private static final double HARMONIC_HALF_SECONDS = 0.05;
    private static final double PAD_SECONDS = 0.01;
    private static final double MARKER_SEARCH = 0.05;   // the second marker's distance may be 5 % off
    private static final int SINC_HALF_WIDTH = 32;
    private static final int WINDOW_STEPS = 1024;        // table points per sample of the sinc's window

    /** A recording the analysis cannot use; the message says why in one line. */
    public static final class Refused extends Exception {
        private static final long serialVersionUID = 1L;

        Refused(String message) {
            super(message);
        }
    }

    /** What was measured. */
    public static final class Result {
        public double[] frequencies;
        public double[] db;          // the response, 0 dB: the sweep as played
        double[] phase;       // degrees, the response's peak taken as time zero
        double[][] harmonicDb;  // [k - 2]: the k-th harmonic's level relative to the response, dB; null without
        double[] thdPercent;
        double[] octaves;     // centres
        double[] noiseDb;     // per octave, in the response's dB
        double[] snrDb;
        double sweepAt;       // seconds into the recording
        double delay;         // seconds: the file's start in the recording, plus the response's peak
        double clockPpm;      // how much faster the recorder's clock runs, parts per million
        boolean clockCorrected;
        double gateMs;
        String smoothing;
    }

    private final SweepSignal sweep;
    private final int rate;
    private final double gateMs;
    private final int smoothing;   // 1/N octave; 0: none
    private final boolean distortion;

    public SweepAnalysis(SweepSignal sweep, double gateMs, int smoothing, boolean distortion) {
        this.sweep = sweep;
        this.rate = sweep.rate;
        this.gateMs = gateMs;
        this.smoothing = smoothing;
        this.distortion = distortion;
    }

    /** The lowest frequency a gate of ms resolves: about two cycles within it. */
    static double lowestReliable(double gateMs) {
        return 2000 / gateMs;
    }

    public Result analyse(float[] recording) throws Refused {
        double[] marker = sweep.marker();
        double[] c = correlate(recording, marker);
        int span = recording.length - marker.length;
        if (span <= 0) throw new Refused("the recording is shorter than the sweep's marker: the sweep is not in it");
        double[] found = findMarkers(c, span);
        double first = found[0];
        double nominal = sweep.secondMarker() - sweep.firstMarker();
        double ratio = (found[1] - first) / nominal;
        double mismatch = ratio - 1;
        if (Math.abs(mismatch) > MAX_CLOCK_MISMATCH) {
            throw new Refused(String.format(Locale.ROOT, "the recorder's clock runs %.2f %% %s than the player's"
                    + " (at most %.1f %% is corrected): was it recorded at another rate and converted?",
                    Math.abs(mismatch) * 100, mismatch > 0 ? "faster" : "slower", MAX_CLOCK_MISMATCH * 100));
        }
        Result r = new Result();
        r.sweepAt = (first + (sweep.sweepStart() - sweep.firstMarker()) * ratio) / rate;
        r.clockPpm = mismatch * 1e6;
        r.clockCorrected = Math.abs(mismatch) > NEGLIGIBLE_CLOCK_MISMATCH;
        r.gateMs = gateMs;
        r.smoothing = smoothing == 0 ? "none" : "1/" + smoothing + " octave";

        int ns = sweep.sweepLength();
        int pad = (int) Math.round(PAD_SECONDS * rate);
        int decay = sweep.decayLength() - (int) Math.round(PAD_SECONDS * rate);
        int start = sweep.sweepStart() - pad;
        double[] y = r.clockCorrected ? resample(recording, first, ratio, start, pad + ns + decay)
                : shifted(recording, (int) Math.round(first) - sweep.firstMarker() + start, pad + ns + decay);

        double l = sweep.rateConstant();
        double[][] deconvolved = deconvolve(y, sweep.sweep(), l);
        double[] h = deconvolved[0];     // the path's impulse response (circular: the harmonics' wrap to the end)
        double[] ref = deconvolved[1];   // the sweep's own: the band limit alone

        int zero = pad;
        int reach = (int) (0.002 * rate);
        int peak = peak(h, zero - reach, zero + (int) (0.05 * rate));
        int refPeak = peak(ref, -reach, reach);
        // Where the file's start lies in the recording, on the recorder's clock, plus the response's own delay.
        r.delay = (first - sweep.firstMarker() * ratio + (peak - zero) - refPeak) / rate;

        int pre = (int) Math.round(PRE_SECONDS * rate);
        int gate = (int) Math.round(gateMs / 1000 * rate);
        int points = PairedTransforms.powerOfTwoAtLeast(Math.max(2L * rate, 4L * (pre + gate)));
        double[][][] lin = gatedPair(ref, refPeak, h, peak, pre, gate, points);
        double[][] reference = lin[0];
        double[][] response = divide(lin[1], reference);

        double top = Math.min(sweep.to, SweepSignal.TOP_OF_RATE * rate / 2);
        int count = (int) Math.floor(POINTS_PER_OCTAVE * Math.log(top / sweep.from) / Math.log(2) + 1e-9) + 1;
        r.frequencies = new double[count];
        for (int i = 0; i < count; i++) r.frequencies[i] = sweep.from * Math.pow(2, i / (double) POINTS_PER_OCTAVE);
        double binHz = rate / (double) points;
        Smoother linear = new Smoother(response, binHz);
        r.db = new double[count];
        r.phase = new double[count];
        for (int i = 0; i < count; i++) {
            r.db[i] = 10 * Math.log10(linear.power(r.frequencies[i], smoothing));
            r.phase[i] = linear.phaseDegrees(r.frequencies[i]);
        }

        // Noise: the same gate over a stretch near the end of the decay, where only noise is left.
        int noisePeak = zero + decay - gate - pre;
        double[][] noise = divide(gatedPair(ref, refPeak, h, noisePeak, pre, gate, points)[1], reference);
        Smoother noiseSmoother = new Smoother(noise, binHz);
        octaves(r, linear, noiseSmoother, top);

        if (distortion) harmonics(r, h, ref, refPeak, peak, l, pre, gate, points, binHz, top, linear);
        return r;
    }

    /**
     * The recording's and the sweep's own deconvolution: y and the sweep are
     * transformed together, y is filtered by the inverse filter and divided
     * by what the inverse filter makes of the sweep (R, the loopback; where R
     * falls 60 dB below its peak, outside the sweep, the division fades out),
     * and both are band-limited by a causal high-pass at half the sweep's
     * start, so that the band edge rings after the response's peak, inside
     * the gate, rather than before it. Returns {path, band limit}, circular,
     * lag 0 at index 0.
     */
    private double[][] deconvolve(double[] y, double[] s, double l) {
        int ns = s.length;
        double[] inv = new double[ns];
        for (int n = 0; n < ns; n++) inv[n] = s[ns - 1 - n] * Math.exp(-n / (rate * l));
        int size = PairedTransforms.powerOfTwoAtLeast((long) y.length + ns);
        double[][] z = PairedTransforms.pair(size, y, s);
        PairedTransforms.forward(z);
        double[][] w = PairedTransforms.pair(size, inv, null);
        PairedTransforms.forward(w);
        double largest = 0;
        for (int k = 0; k <= size / 2; k++) {
            int m = (size - k) & (size - 1);
            double sRe = (z[1][k] + z[1][m]) / 2;
            double sIm = (z[0][m] - z[0][k]) / 2;
            double rRe = sRe * w[0][k] - sIm * w[1][k];
            double rIm = sRe * w[1][k] + sIm * w[0][k];
            largest = Math.max(largest, rRe * rRe + rIm * rIm);
        }
        double floor = largest * 1e-6;
        double[][] band = bandLimit(sweep.from / 2);
        for (int k = 0; k <= size / 2; k++) {
            int m = (size - k) & (size - 1);
            double yRe = (z[0][k] + z[0][m]) / 2;
            double yIm = (z[1][k] - z[1][m]) / 2;
            double sRe = (z[1][k] + z[1][m]) / 2;
            double sIm = (z[0][m] - z[0][k]) / 2;
            double wRe = w[0][k];
            double wIm = w[1][k];
            double rRe = sRe * wRe - sIm * wIm;           // R = S W
            double rIm = sRe * wIm + sIm * wRe;
            double aRe = yRe * wRe - yIm * wIm;           // Y W
            double aIm = yRe * wIm + yIm * wRe;
            double d = rRe * rRe + rIm * rIm + floor;
            double pRe = (aRe * rRe + aIm * rIm) / d;     // Y W conj(R) / (|R|^2 + floor)
            double pIm = (aIm * rRe - aRe * rIm) / d;
            double q = (rRe * rRe + rIm * rIm) / d;       // the same for the sweep itself: real
            double[] b = highPassAt(band, 2 * Math.PI * k / size);
            double hRe = pRe * b[0] - pIm * b[1];
            double hIm = pRe * b[1] + pIm * b[0];
            double gRe = q * b[0];
            double gIm = q * b[1];
            // Both results are real: pack them as h + i g, bin m the conjugates of bin k.
            z[0][k] = hRe - gIm;
            z[1][k] = hIm + gRe;
            z[0][m] = hRe + gIm;
            z[1][m] = -hIm + gRe;
        }
        PairedTransforms.inverse(z);
        return z;
    }

    /** A fourth-order Butterworth high-pass at f (two cookbook sections): b0 b1 b2 a0 a1 a2 each. */
    private double[][] bandLimit(double f) {
        double w = 2 * Math.PI * f / rate;
        double c = Math.cos(w);
        double[][] sections = new double[2][];
        double[] qs = {0.5411961, 1.3065630};
        for (int i = 0; i < 2; i++) {
            double alpha = Math.sin(w) / (2 * qs[i]);
            sections[i] = new double[] {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        }
        return sections;
    }

    /** The sections' response at w radians a sample, {re, im}. */
    private static double[] highPassAt(double[][] sections, double w) {
        double c1 = Math.cos(w);
        double s1 = -Math.sin(w);
        double c2 = c1 * c1 - s1 * s1;
        double s2 = 2 * c1 * s1;
        double re = 1;
        double im = 0;
        for (double[] k : sections) {
            double nRe = k[0] + k[1] * c1 + k[2] * c2;
            double nIm = k[1] * s1 + k[2] * s2;
            double dRe = k[3] + k[4] * c1 + k[5] * c2;
            double dIm = k[4] * s1 + k[5] * s2;
            double d = dRe * dRe + dIm * dIm;
            double qRe = (nRe * dRe + nIm * dIm) / d;
            double qIm = (nIm * dRe - nRe * dIm) / d;
            double r = re * qRe - im * qIm;
            im = re * qIm + im * qRe;
            re = r;
        }
        return new double[] {re, im};
    }

    private void harmonics(Result r, double[] h, double[] ref, int refPeak, int peak, double l, int pre, int gate,
            int points, double binHz, double top, Smoother linear) {
        int count = r.frequencies.length;
        r.harmonicDb = new double[HIGHEST_HARMONIC - 1][count];
        r.thdPercent = new double[count];
        double[] sum = new double[count];
        for (int k = 2; k <= HIGHEST_HARMONIC; k++) {
            // A harmonic's response has a constant phase of its own (sin^2 is a cosine), so its impulse
            // response spreads to both sides: the window reaches 50 ms each way, or less when the nearer
            // neighbour, L ln((k+1)/k) away, is closer. A longer one would take in more noise.
            int half = (int) Math.min(0.45 * l * rate * Math.log((k + 1) / (double) k), HARMONIC_HALF_SECONDS * rate);
            int at = (int) Math.round(peak - l * rate * Math.log(k));
            double[][][] pair = gatedPair(ref, refPeak, h, at, half, half, points);
            Smoother harmonic = new Smoother(divide(pair[1], pair[0]), binHz);
            for (int i = 0; i < count; i++) {
                double f = r.frequencies[i];
                if (k * f > top * HARMONIC_TOP) {
                    r.harmonicDb[k - 2][i] = Double.NaN;
                    continue;
                }
                double relative = harmonic.power(k * f, smoothing) / linear.power(f, smoothing);
                sum[i] += relative;
                r.harmonicDb[k - 2][i] = 10 * Math.log10(relative);
            }
        }
        for (int i = 0; i < count; i++) {
            r.thdPercent[i] = 2 * r.frequencies[i] > top * HARMONIC_TOP ? Double.NaN : 100 * Math.sqrt(sum[i]);
        }
    }

    /** Signal and noise per octave band, in the response's dB. */
    private void octaves(Result r, Smoother signal, Smoother noise, double top) {
        int first = (int) Math.ceil(Math.log(sweep.from / 1000) / Math.log(2) - 1e-9);
        int last = (int) Math.floor(Math.log(top / 1000) / Math.log(2) + 1e-9);
        int n = Math.max(0, last - first + 1);
        r.octaves = new double[n];
        r.noiseDb = new double[n];
        r.snrDb = new double[n];
        for (int i = 0; i < n; i++) {
            double centre = 1000 * Math.pow(2, first + i);
            r.octaves[i] = centre;
            double lo = Math.max(sweep.from, centre / Math.sqrt(2));
            double hi = Math.min(top, centre * Math.sqrt(2));
            double s = signal.mean(lo, hi);
            double q = noise.mean(lo, hi);
            r.noiseDb[i] = 10 * Math.log10(q);
            r.snrDb[i] = 10 * Math.log10(s / q);
        }
    }

    /** The cross-correlation c[t] = sum of recording[n + t] marker[n], for t from 0. */
    private static double[] correlate(float[] recording, double[] marker) {
        int size = PairedTransforms.powerOfTwoAtLeast((long) recording.length + marker.length);
        double[] x = new double[recording.length];
        for (int i = 0; i < x.length; i++) x[i] = recording[i];
        double[][] z = PairedTransforms.pair(size, x, marker);
        PairedTransforms.forward(z);
        // A times the conjugate of B, from Z = A + iB; the result is real, so bin n - k is the conjugate of bin k.
        for (int k = 0; k <= size / 2; k++) {
            int m = (size - k) & (size - 1);
            double aRe = (z[0][k] + z[0][m]) / 2;
            double aIm = (z[1][k] - z[1][m]) / 2;
            double bRe = (z[1][k] + z[1][m]) / 2;
            double bIm = (z[0][m] - z[0][k]) / 2;
            double re = aRe * bRe + aIm * bIm;
            double im = aIm * bRe - aRe * bIm;
            z[0][k] = re;
            z[1][k] = im;
            z[0][m] = re;
            z[1][m] = -im;
        }
        PairedTransforms.inverse(z);
        return z[0];
    }

    /**
     * The two markers' positions (fractional samples), the first the
     * strongest peak of the correlation and the second the strongest at the
     * markers' distance from it on either side, both standing far above the
     * correlation elsewhere.
     */
    private double[] findMarkers(double[] c, int span) throws Refused {
        int best = 0;
        for (int t = 1; t <= span; t++) {
            if (Math.abs(c[t]) > Math.abs(c[best])) best = t;
        }
        double nominal = sweep.secondMarker() - sweep.firstMarker();
        int reach = (int) Math.ceil(nominal * MARKER_SEARCH);
        int after = strongest(c, best + (int) nominal - reach, best + (int) nominal + reach, span);
        int before = strongest(c, best - (int) nominal - reach, best - (int) nominal + reach, span);
        int other = after < 0 ? before : before < 0 ? after : Math.abs(c[after]) >= Math.abs(c[before]) ? after : before;
        double peak = Math.abs(c[best]);
        if (peak == 0 || other < 0 || Math.abs(c[other]) < 0.5 * peak || Math.signum(c[other]) != Math.signum(c[best])
                || peak < 10 * rms(c, span, best, other)) {
            throw new Refused("the sweep is not in the recording (its two timing markers are not found"
                    + " " + String.format(Locale.ROOT, "%.2f", nominal / rate) + " s apart; was it recorded with this"
                    + " sweep, and all of it?)");
        }
        int a = Math.min(best, other);
        int b = Math.max(best, other);
        return new double[] {refine(c, a), refine(c, b)};
    }

    private static int strongest(double[] c, int from, int to, int span) {
        from = Math.max(0, from);
        to = Math.min(span, to);
        int best = -1;
        for (int t = from; t <= to; t++) {
            if (best < 0 || Math.abs(c[t]) > Math.abs(c[best])) best = t;
        }
        return best;
    }

    /** The rms of the correlation away from the two peaks (10 ms either side). */
    private double rms(double[] c, int span, int a, int b) {
        int keep = (int) (0.01 * rate);
        double sum = 0;
        long n = 0;
        for (int t = 0; t <= span; t++) {
            if (Math.abs(t - a) < keep || Math.abs(t - b) < keep) continue;
            sum += c[t] * c[t];
            n++;
        }
        return n == 0 ? 0 : Math.sqrt(sum / n);
    }

    /** The peak's position to a fraction of a sample: the vertex of the parabola through it and its neighbours. */
    private static double refine(double[] c, int t) {
        if (t <= 0 || t >= c.length - 1) return t;
        double sign = Math.signum(c[t]);
        double a = sign * c[t - 1];
        double b = sign * c[t];
        double d = sign * c[t + 1];
        double denominator = a - 2 * b + d;
        return denominator >= 0 ? t : t + 0.5 * (a - d) / denominator;
    }

    /** The lag from..to (indices taken circularly) at which |x| is largest. */
    private static int peak(double[] x, int from, int to) {
        int best = from;
        for (int t = from; t <= to; t++) {
            if (Math.abs(x[Math.floorMod(t, x.length)]) > Math.abs(x[Math.floorMod(best, x.length)])) best = t;
        }
        return best;
    }

    /** n samples of the recording from index start on (zero outside it). */
    private static double[] shifted(float[] recording, int start, int n) {
        double[] y = new double[n];
        for (int j = 0; j < n; j++) {
            int i = start + j;
            if (i >= 0 && i < recording.length) y[j] = recording[i];
        }
        return y;
    }

    /**
     * n samples on the player's clock from the sweep file's index start on:
     * file index i lies at first + (i - firstMarker) ratio in the recording,
     * read there by a Blackman-windowed sinc of 64 taps.
     */
    private double[] resample(float[] recording, double first, double ratio, int start, int n) {
        double[] window = new double[SINC_HALF_WIDTH * WINDOW_STEPS + 1];
        for (int i = 0; i < window.length; i++) {
            double u = i / (double) (SINC_HALF_WIDTH * WINDOW_STEPS);  // 0 at the centre, 1 at the end
            double x = Math.PI * (1 + u);
            window[i] = 0.42 - 0.5 * Math.cos(x) + 0.08 * Math.cos(2 * x);
        }
        double[] y = new double[n];
        for (int j = 0; j < n; j++) {
            double position = first + (start + j - sweep.firstMarker()) * ratio;
            int base = (int) Math.floor(position);
            double frac = position - base;
            double sinPi = Math.sin(Math.PI * frac);
            double sum = 0;
            for (int k = -SINC_HALF_WIDTH + 1; k <= SINC_HALF_WIDTH; k++) {
                int i = base + k;
                if (i < 0 || i >= recording.length) continue;
                double d = k - frac;   // distance from the point read
                double sinc;
                if (Math.abs(d) < 1e-12) {
                    sinc = 1;
                } else {
                    // sin(pi (k - frac)) = (-1)^(k+1) sin(pi frac)
                    sinc = ((k & 1) == 0 ? -sinPi : sinPi) / (Math.PI * d);
                }
                int w = (int) Math.round(Math.abs(d) * WINDOW_STEPS);
                if (w >= window.length) continue;
                sum += recording[i] * sinc * window[w];
            }
            y[j] = sum;
        }
        return y;
    }

    /** The gate: a half-Hann rise over the first half of pre, flat to half the gate, a half-Hann fall to zero at gate. */
    private static double gateWindow(int t, int pre, int gate) {
        if (t < -pre || t > gate) return 0;
        int rise = Math.max(1, pre / 2);
        if (t < -pre + rise) return 0.5 - 0.5 * Math.cos(Math.PI * (t + pre) / rise);
        int flat = gate / 2;
        if (t <= flat) return 1;
        return 0.5 + 0.5 * Math.cos(Math.PI * (t - flat) / (gate - flat));
    }

    /**
     * The spectra of a and b, each gated around its own peak (the sample at
     * the peak placed pre samples into the transform); {A, B}.
     */
    private static double[][][] gatedPair(double[] a, int aPeak, double[] b, int bPeak, int pre, int gate,
            int points) {
        double[][] z = new double[2][points];
        for (int t = -pre; t <= gate; t++) {
            double w = gateWindow(t, pre, gate);
            z[0][t + pre] = a[Math.floorMod(aPeak + t, a.length)] * w;
            z[1][t + pre] = b[Math.floorMod(bPeak + t, b.length)] * w;
        }
        PairedTransforms.forward(z);
        return PairedTransforms.split(z);
    }

    /** x / y bin by bin (up to half the transform). */
    private static double[][] divide(double[][] x, double[][] y) {
        int n = x[0].length / 2 + 1;
        double[][] q = new double[2][n];
        for (int k = 0; k < n; k++) {
            double d = y[0][k] * y[0][k] + y[1][k] * y[1][k];
            q[0][k] = (x[0][k] * y[0][k] + x[1][k] * y[1][k]) / d;
            q[1][k] = (x[1][k] * y[0][k] - x[0][k] * y[1][k]) / d;
        }
        return q;
    }

    /** Power of a spectrum at a frequency, averaged over a fraction of an octave, and its phase. */
    private static final class Smoother {
        private final double[][] spectrum;
        private final double[] cumulative;  // cumulative[k]: the sum of the powers of bins below k
        private final double binHz;

        Smoother(double[][] spectrum, double binHz) {
            this.spectrum = spectrum;
            this.binHz = binHz;
            int n = spectrum[0].length;
            cumulative = new double[n + 1];
            for (int k = 0; k < n; k++) cumulative[k + 1] = cumulative[k] + power(k);
        }

        private double power(int k) {
            return spectrum[0][k] * spectrum[0][k] + spectrum[1][k] * spectrum[1][k];
        }

        /** The mean power over [f 2^(-1/2n), f 2^(1/2n)]; with n = 0, or no bin inside, read between bins. */
        double power(double f, int n) {
            if (n > 0) {
                double half = Math.pow(2, 1 / (2.0 * n));
                double p = mean(f / half, f * half);
                if (!Double.isNaN(p)) return p;
            }
            double x = f / binHz;
            int k = Math.min((int) Math.floor(x), spectrum[0].length - 2);
            double t = x - k;
            return (1 - t) * power(k) + t * power(k + 1);
        }

        /** The mean power of the bins from lo to hi Hz; NaN when none lies there. */
        double mean(double lo, double hi) {
            int a = (int) Math.ceil(lo / binHz);
            int b = Math.min((int) Math.floor(hi / binHz), spectrum[0].length - 1);
            if (b < a) return Double.NaN;
            return (cumulative[b + 1] - cumulative[a]) / (b - a + 1);
        }

        double phaseDegrees(double f) {
            int k = (int) Math.round(f / binHz);
            return Math.toDegrees(Math.atan2(spectrum[1][k], spectrum[0][k]));
        }
    }
}
