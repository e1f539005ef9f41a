package com.example.tools.fit;

import com.example.tools.cli.Settings;
import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.library.ValueSchema;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.apache.commons.math3.exception.TooManyEvaluationsException;
import org.apache.commons.math3.exception.TooManyIterationsException;
import org.apache.commons.math3.fitting.leastsquares.LeastSquaresBuilder;
import org.apache.commons.math3.fitting.leastsquares.LeastSquaresOptimizer;
import org.apache.commons.math3.fitting.leastsquares.LeastSquaresProblem;
import org.apache.commons.math3.fitting.leastsquares.LevenbergMarquardtOptimizer;
import org.apache.commons.math3.fitting.leastsquares.MultivariateJacobianFunction;
import org.apache.commons.math3.linear.Array2DRowRealMatrix;
import org.apache.commons.math3.linear.ArrayRealVector;
import org.apache.commons.math3.util.Pair;

/**
 * Chooses the free values among the sixteen so that the chain's response
 * follows a wanted curve in dB: a bounded Levenberg-Marquardt least-squares
 * fit (Apache Commons Math) of the model's curve ({@link ChainModel}, from
 * the library's own settings) to the wanted one, the level left free (the
 * volume carries it).
 *
 * <p>The fit works on the settings the values map to: each band's lift at its
 * centre in dB (40 log10 A), the volume's gain in dB, the bass, treble and
 * clarity weights. The library's mappings are affine, so two mapped points
 * give each value back from its setting ({@link Mapping}). A small pull
 * towards flat keeps a value the curve hardly depends on from wandering.
 */
public final class PresetFit {
    /** Indices into the values (ConfigFile.KEYS): the effect values by key, then the bands. */
    public static final int BASS = ValueSchema.LIBRARY.index("bass_boost");
    public static final int TREBLE = ValueSchema.LIBRARY.index("treble_boost");
    static final int WIDTH = ValueSchema.LIBRARY.index("spatial_width");
    public static final int CLARITY = ValueSchema.LIBRARY.index("clarity");
    public static final int VOLUME = ValueSchema.LIBRARY.index("volume_boost");
    static final int RANGE = ValueSchema.LIBRARY.index("dynamic_range");
    public static final int FIRST_BAND = Settings.PARAM_COUNT;
    public static final int COUNT = ChainSettings.VALUE_COUNT;

    /**
     * The settings the fit keeps to: bands within +-24.08 dB at the centre
     * (A from 0.25 to 4), the volume's gain from -60 to +15.6 dB, the bass
     * weight up to 8 (+19.1 dB at 0 Hz), the treble and clarity weights up to
     * 5, where their feedback's pole is -0.8 (it no longer decays from 6).
     */
    static final double BAND_LIMIT_DB = 40 * Math.log10(4);
    static final double VOLUME_LOW = 0.001;
    static final double VOLUME_HIGH = 6;
    static final double BASS_HIGH = 8;
    static final double HIGH_PASS_HIGH = 5;

    private static final double PULL = 0.05;        // per dB of a band, per 0.1 of a weight
    private static final double DB_STEP = 0.01;     // finite-difference steps
    private static final double WEIGHT_STEP = 1e-3;
    private static final int MAX_ITERATIONS = 400;

    private PresetFit() {}

    /** The config file key of value k. */
    public static String key(int k) {
        return ConfigFile.KEYS.get(k);
    }

    /** Whether value k shapes the small-signal response of a centred signal (the widener and compressor do not). */
    public static boolean shapesResponse(int k) {
        return k != WIDTH && k != RANGE;
    }

    /** A new array of the sixteen, true for the values every fit frees: the volume and the ten bands. */
    public static boolean[] alwaysFree() {
        boolean[] free = new boolean[COUNT];
        free[VOLUME] = true;
        Arrays.fill(free, FIRST_BAND, COUNT, true);
        return free;
    }

    /** The library's mapping of each value to the setting the fit works on, for one device. */
    static final class Mapping {
        private final float[] at0;
        private final float[] at1;

        Mapping(String device) {
            float[] values = new float[COUNT];
            at0 = settings(ChainSettings.mapped(values, device));
            Arrays.fill(values, 1);
            at1 = settings(ChainSettings.mapped(values, device));
        }

        /** Each value's setting: weights, width, volume gain, threshold, the bands' A. */
        static float[] settings(ChainSettings s) {
            float[] out = new float[COUNT];
            out[BASS] = s.bass().weight();
            out[TREBLE] = s.treble().weight();
            out[WIDTH] = s.width();
            out[CLARITY] = s.clarity().weight();
            out[VOLUME] = s.volumeGain();
            out[RANGE] = s.compressor().threshold();
            for (int b = 0; b < ChainSettings.BAND_COUNT; b++) out[FIRST_BAND + b] = s.band(b).gain();
            return out;
        }

        /** The value of k whose setting is setting. */
        float value(int k, double setting) {
            return (float) ((setting - at0[k]) / ((double) at1[k] - at0[k]));
        }
    }

    /** A fit's values, and whether the optimiser stopped at its count before it settled. */
    static final class Fitted {
        final float[] values;
        final boolean stoppedEarly;
        final int evaluations;

        Fitted(float[] values, boolean stoppedEarly, int evaluations) {
            this.values = values;
            this.stoppedEarly = stoppedEarly;
            this.evaluations = evaluations;
        }
    }

    /**
     * The values that make the model's curve follow wanted at the
     * frequencies, up to a constant, each frequency's squared error counted
     * with its weight: the free values fitted (start holds the fixed ones),
     * the volume at the level the fit found. An optimiser that reaches its
     * count of iterations before it settles ends with the best point it
     * evaluated, and says so.
     */
    static Fitted fit(String device, int rate, double[] frequencies, double[] wanted, double[] weights,
            boolean[] free, float[] start) {
        Variables vars = new Variables(device, rate, new ChainModel(frequencies, rate), weights, free, start);
        double[] y0 = vars.start(wanted);
        int n = frequencies.length;
        double[] observed = Arrays.copyOf(wanted, n + vars.size());  // the pulls aim at 0
        for (int r = 0; r < n; r++) observed[r] *= vars.scale[r];
        Best best = new Best(y0);
        MultivariateJacobianFunction model = point -> {
            double[] y = point.toArray();
            double[] value = vars.curve(y);
            best.offer(y, value, observed);
            double[][] jacobian = new double[value.length][y.length];
            for (int i = 0; i < y.length; i++) {
                double step = vars.step(i);
                double[] moved = y.clone();
                moved[i] += step;
                double[] other = vars.curve(moved);
                for (int r = 0; r < value.length; r++) jacobian[r][i] = (other[r] - value[r]) / step;
            }
            return new Pair<>(new ArrayRealVector(value, false), new Array2DRowRealMatrix(jacobian, false));
        };
        LeastSquaresProblem problem = new LeastSquaresBuilder()
                .start(y0)
                .model(model)
                .target(observed)
                .maxIterations(MAX_ITERATIONS)
                .maxEvaluations(4 * MAX_ITERATIONS)
                .build();
        try {
            LeastSquaresOptimizer.Optimum optimum = new LevenbergMarquardtOptimizer()
                    .withCostRelativeTolerance(1e-9)
                    .withParameterRelativeTolerance(1e-7)
                    .optimize(problem);
            return new Fitted(vars.values(optimum.getPoint().toArray()), false, best.evaluations);
        } catch (TooManyEvaluationsException | TooManyIterationsException e) {
            return new Fitted(vars.values(best.point), true, best.evaluations);
        }
    }

    /** The evaluated point of least cost (the sum of squared residuals). */
    private static final class Best {
        double[] point;
        double cost = Double.POSITIVE_INFINITY;
        int evaluations;

        Best(double[] start) {
            point = start.clone();
        }

        void offer(double[] y, double[] value, double[] observed) {
            evaluations++;
            double sum = 0;
            for (int r = 0; r < value.length; r++) {
                double d = value[r] - observed[r];
                sum += d * d;
            }
            if (sum < cost) {
                cost = sum;
                point = y.clone();
            }
        }
    }

    /**
     * The way a person sets the bands by hand: each band lifted at its centre
     * by the wanted curve there (within the bands' limits), the other values
     * as in start.
     */
    static float[] naive(String device, double[] frequencies, double[] wanted, float[] start) {
        Mapping mapping = new Mapping(device);
        float[] values = start.clone();
        TargetCurve curve = TargetCurve.points("wanted", frequencies, wanted);
        ChainSettings settings = ChainSettings.mapped(start, device);
        for (int b = 0; b < ChainSettings.BAND_COUNT; b++) {
            double centre = settings.band(b).frequency();
            double f = Math.max(frequencies[0], Math.min(frequencies[frequencies.length - 1], centre));
            double db = Math.max(-BAND_LIMIT_DB, Math.min(BAND_LIMIT_DB, curve.at(f)));
            values[FIRST_BAND + b] = mapping.value(FIRST_BAND + b, Math.pow(10, db / 40));
        }
        return values;
    }

    /**
     * The fit's variables and their bounds. The optimiser moves an unbounded
     * coordinate y; a bounded variable is low + (high - low) (1 + sin y) / 2,
     * so no step can leave its range. The volume carries the level and has
     * no bounds here (the headroom step bounds it).
     */
    private static final class Variables {
        private final String device;
        private final int rate;
        private final ChainModel model;
        private final Mapping mapping;
        private final float[] start;
        private final int[] index;     // variable i is value index[i]
        private final double[] low;
        private final double[] high;
        final double[] scale;          // the square roots of the weights
        private final double[] weights;

        Variables(String device, int rate, ChainModel model, double[] weights, boolean[] free, float[] start) {
            this.device = device;
            this.rate = rate;
            this.model = model;
            this.mapping = new Mapping(device);
            this.start = start.clone();
            this.weights = weights.clone();
            scale = Arrays.stream(weights).map(Math::sqrt).toArray();
            List<Integer> chosen = new ArrayList<>();
            for (int k = 0; k < COUNT; k++) {
                if (free[k]) chosen.add(k);
            }
            index = chosen.stream().mapToInt(Integer::intValue).toArray();
            low = new double[index.length];
            high = new double[index.length];
            for (int i = 0; i < index.length; i++) {
                int k = index[i];
                boolean band = k >= FIRST_BAND;
                low[i] = band ? -BAND_LIMIT_DB : 0;
                high[i] = band ? BAND_LIMIT_DB : k == BASS ? BASS_HIGH : HIGH_PASS_HIGH;
            }
        }

        int size() {
            return index.length;
        }

        private boolean bounded(int i) {
            return index[i] != VOLUME;
        }

        /**
         * Flat: every band at 0 dB, the weights 0 (a hair inside their
         * bounds, where the coordinate still moves them), the volume at the
         * wanted curve's mean level.
         */
        double[] start(double[] wanted) {
            double[] x = new double[index.length];
            int volume = -1;
            for (int i = 0; i < index.length; i++) {
                if (index[i] == VOLUME) volume = i;
                else x[i] = Math.max(low[i] + 0.01 * (high[i] - low[i]), 0);
            }
            if (volume >= 0) {
                double[] curve = curveAt(x);
                double offset = 0;
                double total = 0;
                for (int r = 0; r < wanted.length; r++) {
                    offset += weights[r] * (wanted[r] - curve[r]);
                    total += weights[r];
                }
                x[volume] = offset / total;
            }
            double[] y = new double[x.length];
            for (int i = 0; i < x.length; i++) {
                y[i] = bounded(i) ? Math.asin(2 * (x[i] - low[i]) / (high[i] - low[i]) - 1) : x[i];
            }
            return y;
        }

        /** The variables at the optimiser's coordinates. */
        private double[] variables(double[] y) {
            double[] x = new double[y.length];
            for (int i = 0; i < y.length; i++) {
                x[i] = bounded(i) ? low[i] + (high[i] - low[i]) * (1 + Math.sin(y[i])) / 2 : y[i];
            }
            return x;
        }

        /** The sixteen values at the optimiser's coordinates y. */
        float[] values(double[] y) {
            return valuesOf(variables(y));
        }

        private float[] valuesOf(double[] x) {
            float[] values = start.clone();
            for (int i = 0; i < index.length; i++) {
                int k = index[i];
                double setting = k >= FIRST_BAND ? Math.pow(10, x[i] / 40) : k == VOLUME ? Math.pow(10, x[i] / 20) : x[i];
                values[k] = mapping.value(k, setting);
            }
            return values;
        }

        /** The model's curve for the variables x. */
        private double[] curveAt(double[] x) {
            ChainSettings settings = ChainSettings.mapped(valuesOf(x), device);
            return model.db(settings, settings.atRate(rate));
        }

        /** The model's curve times the weights' roots, then the pulls towards flat, at coordinates y. */
        double[] curve(double[] y) {
            double[] x = variables(y);
            double[] db = curveAt(x);
            for (int r = 0; r < db.length; r++) db[r] *= scale[r];
            double[] out = Arrays.copyOf(db, db.length + index.length);
            for (int i = 0; i < index.length; i++) {
                int k = index[i];
                // A band's variable is its dB; a weight of 1 is some 6 to 10 dB.
                out[db.length + i] = k == VOLUME ? 0 : PULL * (k >= FIRST_BAND ? x[i] : 10 * x[i]);
            }
            return out;
        }

        /** The coordinate step that moves variable i by about its finite-difference step. */
        double step(int i) {
            double step = index[i] >= FIRST_BAND || index[i] == VOLUME ? DB_STEP : WEIGHT_STEP;
            return bounded(i) ? 2 * step / (high[i] - low[i]) : step;
        }
    }
}
