package com.example.tools;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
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
 * fit (Apache Commons Math) of the model's curve to the wanted one at
 * log-spaced frequencies, the level left free (the volume carries it).
 *
 * <p>The variables are the band values as their nominal dB on a phone
 * (40 log10 2G), the volume as 20 log10 v, and the bass, treble and clarity
 * values as they are; each stays inside {@link #low}..{@link #high}. A small
 * pull towards flat keeps a value the curve hardly depends on (a band far
 * outside the range) from wandering to its limit.
 */
public final class PresetFit {
    /** Indices into the sixteen values: the six parameters, then the ten bands. */
    static final int BASS = 0;
    static final int TREBLE = 1;
    static final int WIDTH = 2;
    static final int CLARITY = 3;
    static final int VOLUME = 4;
    static final int RANGE = 5;
    static final int FIRST_BAND = Settings.PARAM_COUNT;
    static final int COUNT = Settings.PARAM_COUNT + Settings.BAND_COUNT;

    private static final double PULL = 0.05;        // per dB of a band, per 0.1 of the other values
    private static final double DB_STEP = 0.01;     // finite-difference steps
    private static final double VALUE_STEP = 1e-3;
    private static final int MAX_ITERATIONS = 400;

    private PresetFit() {}

    /** The config file key of value k. */
    static String key(int k) {
        return k < Settings.PARAM_COUNT ? ConfigFile.PARAM_KEYS.get(k) : "eq" + (k - FIRST_BAND + 1);
    }

    /** Whether value k shapes the small-signal response of a centred signal (the widener and compressor do not). */
    static boolean shapesResponse(int k) {
        return k != WIDTH && k != RANGE;
    }

    /**
     * The lowest value the fit gives value k. Bands stay within 0.125..2
     * (-24..+24 dB at the centre on a phone); the volume within 0.001..4.
     */
    static float low(int k, String device) {
        if (k >= FIRST_BAND) return 0.125f;
        return k == VOLUME ? 0.001f : 0;
    }

    /**
     * The highest value the fit gives value k: the treble and clarity filters
     * stay well clear of the values from which their feedback no longer
     * decays (3 on a phone; 2.31 and 2.14 with "Pad").
     */
    static float high(int k, String device) {
        boolean pad = device.contains("Pad");
        switch (k) {
            case BASS:
                return 4;
            case TREBLE:
                return pad ? 2.2f : 2.5f;
            case CLARITY:
                return pad ? 2.0f : 2.5f;
            case VOLUME:
                return 4;
            default:
                return k >= FIRST_BAND ? 2 : Float.NaN;
        }
    }

    /** The neutral values for a device: every effect flat on a centred small signal. */
    static float[] neutral(String device) {
        float[] values = new float[COUNT];
        float[] params = ResponseMeasurement.neutralParams(device);
        System.arraycopy(params, 0, values, 0, params.length);
        Arrays.fill(values, FIRST_BAND, COUNT, 0.5f);
        return values;
    }

    static float[] params(float[] values) {
        return Arrays.copyOfRange(values, 0, Settings.PARAM_COUNT);
    }

    static float[] bands(float[] values) {
        return Arrays.copyOfRange(values, FIRST_BAND, COUNT);
    }

    /**
     * The values that make the model's curve follow wanted at the
     * frequencies, up to a constant, each frequency's squared error counted
     * with its weight: the free values fitted (start and fixed values from
     * start), the volume at the level the fit found.
     */
    static float[] fit(MappedSettings.Source source, String device, int rate, double[] frequencies, double[] wanted,
            double[] weights, boolean[] free, float[] start) {
        Variables vars = new Variables(source, device, new ChainModel(frequencies, rate), weights, free, start);
        double[] x0 = vars.start(wanted);
        int n = frequencies.length;
        double[] observed = Arrays.copyOf(wanted, n + vars.size());  // the pulls aim at 0
        for (int r = 0; r < n; r++) observed[r] *= vars.scale[r];
        MultivariateJacobianFunction model = point -> {
            double[] x = point.toArray();
            double[] value = vars.curve(x);
            double[][] jacobian = new double[value.length][x.length];
            for (int i = 0; i < x.length; i++) {
                double step = vars.step(i);
                double[] moved = x.clone();
                moved[i] += step;
                double[] other = vars.curve(moved);
                for (int r = 0; r < value.length; r++) jacobian[r][i] = (other[r] - value[r]) / step;
            }
            return new Pair<>(new ArrayRealVector(value, false), new Array2DRowRealMatrix(jacobian, false));
        };
        LeastSquaresProblem problem = new LeastSquaresBuilder()
                .start(x0)
                .model(model)
                .target(observed)
                .maxIterations(MAX_ITERATIONS)
                .maxEvaluations(4 * MAX_ITERATIONS)
                .build();
        LeastSquaresOptimizer.Optimum optimum = new LevenbergMarquardtOptimizer()
                .withCostRelativeTolerance(1e-9)
                .withParameterRelativeTolerance(1e-7)
                .optimize(problem);
        return vars.values(optimum.getPoint().toArray());
    }

    /**
     * The way a person sets the bands by hand: each band to the wanted curve
     * at its centre (40 log10 2G dB, the phone's mapping), the other values
     * as in start, and the volume for the curve's mean level.
     */
    static float[] naive(double[] frequencies, double[] wanted, float[] start, float[] centres) {
        float[] values = start.clone();
        TargetCurve curve = TargetCurve.points("wanted", frequencies, wanted);
        for (int j = 0; j < Settings.BAND_COUNT; j++) {
            double f = Math.max(frequencies[0], Math.min(frequencies[frequencies.length - 1], centres[j]));
            double g = 0.5 * Math.pow(10, curve.at(f) / 40);
            values[FIRST_BAND + j] = (float) Math.max(low(FIRST_BAND + j, ""), Math.min(high(FIRST_BAND + j, ""), g));
        }
        return values;
    }

    /**
     * The fit's variables: which values they are, how they map, their
     * bounds. The optimiser moves an unbounded coordinate y; a bounded
     * variable is low + (high - low) (1 + sin y) / 2, so no step can leave
     * its range. The volume carries the level and has no bounds here (the
     * headroom step bounds it).
     */
    private static final class Variables {
        private final MappedSettings.Source source;
        private final String device;
        private final ChainModel model;
        private final float[] start;
        private final int[] index;     // variable i is value index[i]
        private final double[] low;
        private final double[] high;
        final double[] scale;          // the square roots of the weights
        private final double[] weights;

        Variables(MappedSettings.Source source, String device, ChainModel model, double[] weights, boolean[] free,
                float[] start) {
            this.source = source;
            this.device = device;
            this.model = model;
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
                low[i] = variable(index[i], low(index[i], device));
                high[i] = variable(index[i], high(index[i], device));
            }
        }

        int size() {
            return index.length;
        }

        private boolean bounded(int i) {
            return index[i] != VOLUME;
        }

        /**
         * The free values at their neutral settings (a hair inside their
         * bounds, where the coordinate still moves them), the volume at the
         * wanted curve's mean level.
         */
        double[] start(double[] wanted) {
            float[] neutral = neutral(device);
            double[] x = new double[index.length];
            int volume = -1;
            for (int i = 0; i < index.length; i++) {
                if (index[i] == VOLUME) {
                    volume = i;
                    continue;
                }
                double margin = 0.01 * (high[i] - low[i]);
                x[i] = Math.max(low[i] + margin, Math.min(high[i] - margin, variable(index[i], neutral[index[i]])));
            }
            if (volume >= 0) {
                double[] curve = model.db(settings(x));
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

        private static double variable(int k, double value) {
            if (k >= FIRST_BAND) return 40 * Math.log10(2 * value);
            if (k == VOLUME) return 20 * Math.log10(value);
            return value;
        }

        private static float value(int k, double variable) {
            if (k >= FIRST_BAND) return (float) (0.5 * Math.pow(10, variable / 40));
            if (k == VOLUME) return (float) Math.pow(10, variable / 20);
            return (float) variable;
        }

        /** The sixteen values at the optimiser's coordinates y. */
        float[] values(double[] y) {
            return valuesOf(variables(y));
        }

        private float[] valuesOf(double[] x) {
            float[] values = start.clone();
            for (int i = 0; i < index.length; i++) values[index[i]] = value(index[i], x[i]);
            return values;
        }

        private MappedSettings settings(double[] x) {
            float[] values = valuesOf(x);
            return source.map(device, params(values), bands(values));
        }

        /** The model's curve at the frequencies times the weights' roots, then the pulls towards flat, at y. */
        double[] curve(double[] y) {
            double[] x = variables(y);
            double[] db = model.db(settings(x));
            for (int r = 0; r < db.length; r++) db[r] *= scale[r];
            double[] out = Arrays.copyOf(db, db.length + index.length);
            for (int i = 0; i < index.length; i++) {
                int k = index[i];
                // A band's variable is its dB; the other values are about 10 dB per unit.
                out[db.length + i] = k == VOLUME ? 0 : PULL * (k >= FIRST_BAND ? x[i] : 10 * x[i]);
            }
            return out;
        }

        /** The coordinate step that moves variable i by about its finite-difference step. */
        double step(int i) {
            double step = index[i] >= FIRST_BAND || index[i] == VOLUME ? DB_STEP : VALUE_STEP;
            return bounded(i) ? 2 * step / (high[i] - low[i]) : step;
        }
    }
}
