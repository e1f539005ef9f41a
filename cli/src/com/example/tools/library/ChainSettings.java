package com.example.tools.library;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.function.Function;

/**
 * What the chain's seven effects hold for sixteen values on a device, read
 * from the library's own effects (a processor built in the tools' native
 * library): nothing here repeats a mapping or a device factor.
 *
 * <p>The values are the sixteen of {@link ConfigFile#KEYS}: bass_boost,
 * treble_boost, spatial_width, clarity, volume_boost, dynamic_range, then
 * eq1 .. eq10. {@link #mapped} gives the settings after the effects' mappings
 * (what a config file or {@code updateAudioParams} gives); {@link #raw} those
 * of a chain that never mapped them (no config file: each value taken as the
 * setting itself, the compressor at its construction values).
 *
 * <p>Small-signal model. Below the compressor's threshold and the volume
 * clip every effect is linear, and a centred (mono) signal passes the
 * widener unchanged, so the chain's response is the product, with
 * z = e^(i 2 pi f / rate), of
 * <ul>
 * <li>the bass boost: 1 + g c / (1 - (1 - c) z^-1) ({@link #bass()});
 * <li>the treble boost and the clarity enhancer, each
 *     1 + g c (1 - z^-1) / (1 - c (1 - g) z^-1) ({@link #treble()},
 *     {@link #clarity()}); they restart at every block, so this is their
 *     response away from a block's start, and it is stable only for
 *     -4 &lt; g &lt; 6;
 * <li>the volume gain ({@link #volumeGain()});
 * <li>each band that is not passed over: (b0 + k z^-1 + b2 z^-2) /
 *     (1 + k z^-1 + a2 z^-2) ({@link AtRate#band(int)}), a peaking filter
 *     with Q = {@link #BAND_Q} whose centre is lifted by A^2.
 * </ul>
 * The one-pole filters' coefficient c is the same at every rate, so their
 * corners move with the rate (about 0.036 x rate for the bass); the bands'
 * coefficients, which bands are passed over (a centre at or above Nyquist, a
 * gain that is not a positive normal float) and the compressor's envelope
 * coefficients depend on the rate: {@link #atRate(int)}.
 * {@link AtRate#gainDb(double)} evaluates the model. Measured through the
 * library (an impulse mid-block, as corvassa-response measures) the chain
 * differs from it by the compressor's settled gain, -0.0006 dB, and by the
 * high-pass filters' restarts: under 0.01 dB with treble and clarity weights
 * below 1, a few hundredths of a dB with larger ones, most at the low end.
 */
public final class ChainSettings {
    /** The number of values. */
    public static final int VALUE_COUNT = ValueSchema.LIBRARY.count();
    /** The number of equalizer bands. */
    public static final int BAND_COUNT = ValueSchema.LIBRARY.bandCount();

    // Offsets into the native record, found by the names the native side gives.
    private static final int TABLET = head("tablet");
    private static final int BASS_WEIGHT = head("bass.weight");
    private static final int BASS_COEFFICIENT = head("bass.coefficient");
    private static final int TREBLE_WEIGHT = head("treble.weight");
    private static final int TREBLE_COEFFICIENT = head("treble.coefficient");
    private static final int CLARITY_WEIGHT = head("clarity.weight");
    private static final int CLARITY_COEFFICIENT = head("clarity.coefficient");
    private static final int WIDTH = head("width");
    private static final int VOLUME_GAIN = head("volume.gain");
    private static final int THRESHOLD = head("compressor.threshold");
    private static final int RATIO = head("compressor.ratio");
    private static final int ATTACK_TIME = head("compressor.attackTime");
    private static final int RELEASE_TIME = head("compressor.releaseTime");
    private static final int ATTACK_COEFFICIENT = head("compressor.attackCoefficient");
    private static final int RELEASE_COEFFICIENT = head("compressor.releaseCoefficient");
    private static final int BAND_FREQUENCY = band("frequency");
    private static final int BAND_GAIN = band("gain");
    private static final int BAND_BYPASSED = band("bypassed");
    private static final int BAND_B0 = band("b0");
    private static final int BAND_K = band("k");
    private static final int BAND_B2 = band("b2");
    private static final int BAND_A2 = band("a2");

    private static int head(String name) {
        return offset(ToolsLibrary.SETTINGS_HEAD, name);
    }

    private static int band(String name) {
        return offset(ToolsLibrary.SETTINGS_BAND, name);
    }

    private static int offset(java.util.List<String> names, String name) {
        int at = names.indexOf(name);
        if (at < 0) throw new IllegalStateException("the tools' library gives no setting " + name);
        return at;
    }
    /** The quality factor of every band (alpha = sin(w0) / sqrt 2). */
    public static final double BAND_Q = 1 / Math.sqrt(2);

    private final float[] values;
    private final String device;
    private final boolean mapped;
    private final float[] s;

    /** A one-pole filter added to the signal with a weight: y = x + g * filtered(x). */
    public static final class WeightedFilter {
        private final boolean highPass;
        private final float weight;
        private final float coefficient;

        WeightedFilter(boolean highPass, float weight, float coefficient) {
            this.highPass = highPass;
            this.weight = weight;
            this.coefficient = coefficient;
        }

        /** True for the treble boost's and the clarity enhancer's high-pass, false for the bass boost's low-pass. */
        public boolean isHighPass() {
            return highPass;
        }

        /** g: the weight of the filtered signal. */
        public float weight() {
            return weight;
        }

        /** c: the one-pole coefficient. */
        public float coefficient() {
            return coefficient;
        }

        /** Whether the filter's feedback decays (the high-pass: -4 &lt; g &lt; 6; the low-pass always). */
        public boolean isStable() {
            if (!highPass) return true;
            double pole = coefficient * (1 - (double) weight);
            return Math.abs(pole) < 1;
        }

        /** |H| at angular frequency w (radians per sample). */
        public double magnitude(double w) {
            double c = coefficient;
            double g = weight;
            // 1 / (1 - p e^-iw) with p the pole
            double p = highPass ? c * (1 - g) : 1 - c;
            double dr = 1 - p * Math.cos(w);
            double di = p * Math.sin(w);
            // numerator of the filtered part: c (1 - e^-iw) or c
            double nr = highPass ? c * (1 - Math.cos(w)) : c;
            double ni = highPass ? c * Math.sin(w) : 0;
            double d2 = dr * dr + di * di;
            double fr = (nr * dr + ni * di) / d2;
            double fi = (ni * dr - nr * di) / d2;
            return Math.hypot(1 + g * fr, g * fi);
        }

        /** The gain in dB at 0 Hz and at Nyquist, the shelf's two ends. */
        public double gainDbAtZero() {
            return 20 * Math.log10(magnitude(0));
        }

        public double gainDbAtNyquist() {
            return 20 * Math.log10(magnitude(Math.PI));
        }
    }

    /** One equalizer band. */
    public static final class Band {
        private final float frequency;
        private final float gain;

        Band(float frequency, float gain) {
            this.frequency = frequency;
            this.gain = gain;
        }

        /** The centre frequency in Hz. */
        public float frequency() {
            return frequency;
        }

        /** A: the peaking filter's linear amplitude factor; the centre is lifted by A^2. */
        public float gain() {
            return gain;
        }

        /** 40 log10 A, the lift at the centre in dB (NaN for A of 0 or less: the band is passed over). */
        public double centreGainDb() {
            return gain > 0 ? 40 * Math.log10(gain) : Double.NaN;
        }
    }

    /** A band's coefficients at one rate, exactly the float values the equalizer filters with. */
    public static final class BandCoefficients {
        private final float b0;
        private final float k;
        private final float b2;
        private final float a2;

        BandCoefficients(float b0, float k, float b2, float a2) {
            this.b0 = b0;
            this.k = k;
            this.b2 = b2;
            this.a2 = a2;
        }

        public float b0() {
            return b0;
        }

        /** b1 and a1, which are equal. */
        public float k() {
            return k;
        }

        public float b2() {
            return b2;
        }

        public float a2() {
            return a2;
        }

        /** |H| at angular frequency w (radians per sample). */
        public double magnitude(double w) {
            double c1 = Math.cos(w);
            double s1 = Math.sin(w);
            double c2 = Math.cos(2 * w);
            double s2 = Math.sin(2 * w);
            double nr = b0 + k * c1 + b2 * c2;
            double ni = -(k * s1 + b2 * s2);
            double dr = 1 + k * c1 + a2 * c2;
            double di = -(k * s1 + a2 * s2);
            return Math.hypot(nr, ni) / Math.hypot(dr, di);
        }
    }

    /** The compressor's settings. */
    public static final class Compressor {
        private final float threshold;
        private final float ratio;
        private final float attackTime;
        private final float releaseTime;

        Compressor(float threshold, float ratio, float attackTime, float releaseTime) {
            this.threshold = threshold;
            this.ratio = ratio;
            this.attackTime = attackTime;
            this.releaseTime = releaseTime;
        }

        /** In dBFS: a frame's peak level above it is reduced by the ratio. */
        public float threshold() {
            return threshold;
        }

        public float ratio() {
            return ratio;
        }

        /** The envelope follower's time constants, in seconds. */
        public float attackTime() {
            return attackTime;
        }

        public float releaseTime() {
            return releaseTime;
        }
    }

    /** The settings that depend on the sample rate. */
    public final class AtRate {
        private final int rate;
        private final float[] r;

        AtRate(int rate, float[] r) {
            this.rate = rate;
            this.r = r;
        }

        public int rate() {
            return rate;
        }

        /** Band b's coefficients (0 = 32 Hz), or null when the band is passed over at this rate. */
        public BandCoefficients band(int b) {
            int at = bandOffset(b);
            if (r[at + BAND_BYPASSED] != 0) return null;
            return new BandCoefficients(r[at + BAND_B0], r[at + BAND_K], r[at + BAND_B2], r[at + BAND_A2]);
        }

        /** The compressor's envelope coefficients: env = coef * env + (1 - coef) * target. */
        public float attackCoefficient() {
            return r[ATTACK_COEFFICIENT];
        }

        public float releaseCoefficient() {
            return r[RELEASE_COEFFICIENT];
        }

        /**
         * The small-signal model's gain in dB at frequency hz for a centred
         * signal (see the class comment); NaN where the treble or clarity
         * filter is unstable.
         */
        public double gainDb(double hz) {
            if (!treble().isStable() || !clarity().isStable()) return Double.NaN;
            double w = 2 * Math.PI * hz / rate;
            double h = bass().magnitude(w) * treble().magnitude(w) * clarity().magnitude(w) * Math.abs(volumeGain());
            for (int b = 0; b < BAND_COUNT; b++) {
                BandCoefficients c = band(b);
                if (c != null) h *= c.magnitude(w);
            }
            return 20 * Math.log10(h);
        }
    }

    private ChainSettings(float[] values, String device, boolean mapped, float[] s) {
        this.values = values;
        this.device = device;
        this.mapped = mapped;
        this.s = s;
    }

    /** The settings after the effects' mappings and device factors: what a config file or updateAudioParams gives. */
    public static ChainSettings mapped(float[] values, String device) {
        return of(values, device, true);
    }

    /** The settings of a chain that never mapped the values: each value is the setting itself. */
    public static ChainSettings raw(float[] values, String device) {
        return of(values, device, false);
    }

    /** Every value's default, in order. */
    public static float[] defaultValues() {
        return ValueSchema.LIBRARY.defaults();
    }

    /**
     * Values with which every effect passes a small centred signal unchanged
     * on the device, found through the library's own mappings: the three
     * weights 0, width 0.5 (each side of a pair is its own sample again),
     * volume gain exactly 1, a threshold of 0 dBFS (which no sample passes
     * after the clip) and every band 0 (a gain that is not positive passes
     * the band over).
     */
    public static float[] neutralValues(String device) {
        float[] values = new float[VALUE_COUNT];
        ValueSchema schema = ValueSchema.LIBRARY;
        int width = schema.index("spatial_width");
        int volume = schema.index("volume_boost");
        int range = schema.index("dynamic_range");
        values[width] = solve(device, width, 0.5f, ChainSettings::width);
        values[volume] = solve(device, volume, 1.0f, ChainSettings::volumeGain);
        values[range] = solve(device, range, 0.0f, c -> c.compressor().threshold());
        return values;
    }

    /**
     * The value of field whose mapped setting is target, or the closest one:
     * each mapping is affine, so two points give a first guess, and the
     * floats around it are tried for the one that rounds to target.
     */
    private static float solve(String device, int field, float target, Function<ChainSettings, Float> setting) {
        float[] values = new float[VALUE_COUNT];
        float at0 = setting.apply(mapped(values, device));
        values[field] = 1;
        float at1 = setting.apply(mapped(values, device));
        float guess = (float) ((target - (double) at0) / (at1 - (double) at0));
        // The guess and its neighbours: of those that map exactly to target,
        // the one with the shortest decimal; else the closest.
        float best = guess;
        double bestError = Double.POSITIVE_INFINITY;
        float x = guess;
        for (int i = 0; i < 8; i++) x = Math.nextDown(x);
        for (int i = 0; i <= 16; i++, x = Math.nextUp(x)) {
            values[field] = x;
            double error = Math.abs(setting.apply(mapped(values, device)) - (double) target);
            boolean shorter = Float.toString(x).length() < Float.toString(best).length();
            if (error < bestError || (error == bestError && shorter)) {
                best = x;
                bestError = error;
            }
        }
        return best;
    }

    private static ChainSettings of(float[] values, String device, boolean mapped) {
        if (values.length != VALUE_COUNT) {
            throw new IllegalArgumentException("expected " + VALUE_COUNT + " values, got " + values.length);
        }
        String text = device == null ? "" : device;
        return new ChainSettings(values.clone(), text, mapped, call(values, text, mapped, 0));
    }

    private static float[] call(float[] values, String device, boolean mapped, int rate) {
        float[] s = ToolsLibrary.chainSettings(values, device, mapped, rate);
        if (s == null) throw new OutOfMemoryError("no memory for the chain's settings");
        return s;
    }

    /** The values these settings were made from. */
    public float[] values() {
        return values.clone();
    }

    public String device() {
        return device;
    }

    /** True for settings after the mappings ({@link #mapped}), false for {@link #raw} ones. */
    public boolean isMapped() {
        return mapped;
    }

    /**
     * Whether the device text names a tablet ("Pad", case-sensitive,
     * anywhere): the mappings then apply each effect's tablet factor.
     */
    public boolean isTablet() {
        return s[TABLET] != 0;
    }

    public WeightedFilter bass() {
        return new WeightedFilter(false, s[BASS_WEIGHT], s[BASS_COEFFICIENT]);
    }

    public WeightedFilter treble() {
        return new WeightedFilter(true, s[TREBLE_WEIGHT], s[TREBLE_COEFFICIENT]);
    }

    public WeightedFilter clarity() {
        return new WeightedFilter(true, s[CLARITY_WEIGHT], s[CLARITY_COEFFICIENT]);
    }

    /**
     * The widener's width w: stereo pairs become mid + w (L - R) and
     * mid - w (L - R), so the side part L - R is multiplied by 2w; mono and
     * centred signals pass unchanged.
     */
    public float width() {
        return s[WIDTH];
    }

    /** The volume boost's gain, applied before the clip to -1.0 .. 1.0. */
    public float volumeGain() {
        return s[VOLUME_GAIN];
    }

    public Compressor compressor() {
        return new Compressor(s[THRESHOLD], s[RATIO], s[ATTACK_TIME], s[RELEASE_TIME]);
    }

    /** Band b, from 0, the lowest. */
    public Band band(int b) {
        int at = bandOffset(b);
        return new Band(s[at + BAND_FREQUENCY], s[at + BAND_GAIN]);
    }

    /** The bands, lowest first. */
    public List<Band> bands() {
        List<Band> bands = new ArrayList<>();
        for (int b = 0; b < BAND_COUNT; b++) bands.add(band(b));
        return Collections.unmodifiableList(bands);
    }

    /** The rate-dependent settings at rate Hz (above 0). */
    public AtRate atRate(int rate) {
        if (rate <= 0) throw new IllegalArgumentException("the rate must be above 0 Hz");
        return new AtRate(rate, call(values, device, mapped, rate));
    }

    private static int bandOffset(int b) {
        if (b < 0 || b >= BAND_COUNT) throw new IndexOutOfBoundsException("band " + b);
        return ToolsLibrary.SETTINGS_HEAD.size() + ToolsLibrary.SETTINGS_BAND.size() * b;
    }
}
