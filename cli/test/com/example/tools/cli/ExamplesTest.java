package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.Corvassa;
import com.example.tools.audio.WavFiles;
import com.example.tools.fit.TargetCurve;
import com.example.tools.fit.TargetFile;
import com.example.tools.library.Chain;
import com.example.tools.library.ConfigFile;
import com.example.tools.response.ResponseMeasurement;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The presets in examples/ do what their names promise. */
class ExamplesTest {
    private static final Path EXAMPLES = Path.of(System.getProperty("corvassa.examples"));
    private static final int BLOCK_FRAMES = 480;

    @TempDir Path dir;

    @AfterEach
    void closeChain() {
        Chain.close();
    }

    /** The curves of a preset measured by corvassa-response: the CSV's rows, frequency first. */
    private double[][] response(String preset, String device, int rate, boolean effects) throws Exception {
        Path csv = dir.resolve("response.csv");
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        String[] args = {"--strict", "--config", EXAMPLES.resolve(preset).toString(), "--device", device,
            "--rate", String.valueOf(rate), "--csv", csv.toString(), dir.resolve("response.png").toString()};
        if (effects) {
            args = Arrays.copyOf(args, args.length + 1);
            args[args.length - 1] = "--effects";
        }
        int status = ResponseTool.run(args, new PrintStream(new ByteArrayOutputStream()), new PrintStream(err, true));
        assertEquals(0, status, err.toString(StandardCharsets.UTF_8));
        List<String> rows = Files.readAllLines(csv);
        return rows.subList(1, rows.size()).stream()
                .map(row -> Arrays.stream(row.split(",")).mapToDouble(Double::parseDouble).toArray())
                .toArray(double[][]::new);
    }

    /** A fresh processor built from a preset, as an app builds it. */
    private static void open(String preset, String device) {
        Chain.openFromFile(EXAMPLES.resolve(preset).toString(), device);
    }

    /** Runs the samples through the open processor in blocks, in place. */
    private static float[] process(float[] samples, int channels, int rate) {
        int step = BLOCK_FRAMES * channels;
        for (int start = 0; start < samples.length; start += step) {
            float[] block = Arrays.copyOfRange(samples, start, Math.min(samples.length, start + step));
            Corvassa.processAudio(block, channels, rate);
            System.arraycopy(block, 0, samples, start, block.length);
        }
        return samples;
    }

    /**
     * flat.conf (flat-pad.conf on a "Pad" device): every effect's curve and
     * the whole chain's at 0 dB, but for the compressor's gain, which settles
     * a thousandth of a dB short of unity.
     */
    @ParameterizedTest
    @CsvSource({"flat.conf, '', 44100", "flat.conf, '', 48000", "flat.conf, '', 96000", "flat-pad.conf, MiPad, 48000"})
    void flatIsFlat(String preset, String device, int rate) throws Exception {
        for (double[] row : response(preset, device, rate, true)) {
            for (int i = 1; i < row.length; i++) assertEquals(0, row[i], 0.002, "at " + row[0] + " Hz, curve " + i);
        }
    }

    /**
     * What flat gives a fresh processor at 48 kHz: each mono sample times
     * the compressor's gain, bit for bit, a gain that fades in from -67.6 dB
     * (its envelope starts at 0 and rises with the 50 ms release; no value
     * of the file changes that) and from 480 ms on (block 48 of 480
     * frames, counting from 0) stays 0.99992847. Stereo pairs also pass the widener's sums, which
     * round each sample by at most 2^-23 of its frame's peak.
     */
    @ParameterizedTest
    @CsvSource({"flat.conf, ''", "flat-pad.conf, MiPad"})
    void flatIsTheInputTimesTheFadeIn(String preset, String device) {
        int rate = 48000;
        int frames = 3 * rate;
        open(preset, device);
        float[] ones = new float[frames];
        Arrays.fill(ones, 1.0f);
        float[] gain = process(ones, 1, rate);
        assertEquals(-67.6, 20 * Math.log10(gain[0]), 0.05, "first frame");
        assertEquals(24, firstBlockFrom(gain, g -> 1 - g <= 0.01), "blocks until within 1 %");
        assertEquals(35, firstBlockFrom(gain, g -> 1 - g <= 0.001), "blocks until within 0.1 %");
        assertEquals(48, firstBlockFrom(gain, g -> g == 0.99992847f), "blocks until the gain stays put");
        for (int k = 1; k < frames; k++) assertTrue(gain[k - 1] <= gain[k] && gain[k] < 1, "frame " + k);

        float[] mono = fullScaleNoise(frames, 1);
        open(preset, device);
        float[] out = process(mono.clone(), 1, rate);
        for (int k = 0; k < frames; k++) {
            assertEquals(Float.floatToRawIntBits(mono[k] * gain[k]), Float.floatToRawIntBits(out[k]), "frame " + k);
        }

        float[] stereo = fullScaleNoise(frames, 2);
        open(preset, device);
        out = process(stereo.clone(), 2, rate);
        for (int k = 0; k < frames; k++) {
            float peak = Math.max(Math.abs(stereo[2 * k]), Math.abs(stereo[2 * k + 1]));
            for (int c = 0; c < 2; c++) {
                float expected = stereo[2 * k + c] * gain[k];
                assertTrue(Math.abs(out[2 * k + c] - expected) <= Math.scalb(peak, -23),
                        "frame " + k + " channel " + c + ": " + out[2 * k + c] + " for " + expected);
            }
        }
    }

    private interface GainTest {
        boolean holds(float gain);
    }

    /** The first block from which on every frame's gain passes the test. */
    private static int firstBlockFrom(float[] gain, GainTest test) {
        int last = gain.length - 1;
        while (last >= 0 && test.holds(gain[last])) last--;
        return (last + 1 + BLOCK_FRAMES - 1) / BLOCK_FRAMES;
    }

    /** Noise with peaks at exactly full scale, both signs, and a full-scale tone. */
    private static float[] fullScaleNoise(int frames, int channels) {
        Random random = new Random(frames + channels);
        float[] s = new float[frames * channels];
        for (int k = 0; k < s.length; k++) {
            s[k] = k % 977 == 0 ? (k % 2 == 0 ? 1 : -1) : (float) (random.nextDouble() * 2 - 1);
            if (k > s.length / 2) s[k] = (float) Math.sin(k * 0.01);
        }
        return s;
    }

    /**
     * warm.conf (warm-pad.conf on a "Pad" device) leaves headroom: the
     * whole chain's small-signal response stays at or below 0 dB at every
     * frequency and rate.
     */
    @ParameterizedTest
    @CsvSource({"warm.conf, '', 8000", "warm.conf, '', 22050", "warm.conf, '', 44100", "warm.conf, '', 48000",
                "warm.conf, '', 88200", "warm.conf, '', 96000", "warm.conf, '', 192000",
                "warm-pad.conf, MiPad, 48000", "warm-pad.conf, MiPad, 96000"})
    void warmStaysAtOrBelowZeroDb(String preset, String device, int rate) throws Exception {
        for (double[] row : response(preset, device, rate, false)) {
            assertTrue(row[1] <= 0, row[1] + " dB at " + row[0] + " Hz");
        }
    }

    /**
     * warm.conf on full-scale material of several kinds, mono and stereo,
     * from a fresh processor: no sample comes out above full scale.
     */
    @ParameterizedTest
    @CsvSource({"warm.conf, '', 48000", "warm.conf, '', 44100", "warm.conf, '', 96000", "warm-pad.conf, MiPad, 48000"})
    void warmNeverGoesAboveFullScale(String preset, String device, int rate) {
        open(preset, device);
        Map<String, float[]> material = FullScaleMaterial.all(rate, ResponseMeasurement.impulseResponse(rate));
        for (Map.Entry<String, float[]> piece : material.entrySet()) {
            float[] mono = piece.getValue();
            float[] stereo = FullScaleMaterial.stereo(mono, rate);
            for (float[] input : List.of(mono, stereo)) {
                int channels = input == mono ? 1 : 2;
                open(preset, device);
                float[] out = process(input.clone(), channels, rate);
                float peak = 0;
                int above = 0;
                for (float x : out) {
                    peak = Math.max(peak, Math.abs(x));
                    if (Math.abs(x) > 1.0f) above++;
                }
                assertEquals(0, above, piece.getKey() + ", " + channels + " ch: peak "
                        + String.format("%+.2f dBFS", 20 * Math.log10(peak)));
            }
        }
    }

    /** warm.conf keeps the demo piece below full scale: a 16-bit export of it clips nothing. */
    @Test
    void warmStaysBelowFullScaleOnTheDemo() throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = RenderTool.run(new String[] {"--strict", "--config", EXAMPLES.resolve("warm.conf").toString(),
            "--demo", dir.resolve("warm.wav").toString()}, new PrintStream(out, true), new PrintStream(err, true), false);
        String summary = out.toString(StandardCharsets.UTF_8);
        assertEquals(0, status, err.toString(StandardCharsets.UTF_8));
        assertTrue(summary.contains("above:   0 samples above full scale (0.0 %); 16-bit would clip 0"), summary);
        for (float x : WavFiles.read(dir.resolve("warm.wav"))) assertTrue(Math.abs(x) < 1, "sample " + x);
    }

    /**
     * phone-speaker.conf, fitted by corvassa-fit to the made-up measurement
     * and target: the library loads it with no line skipped, and its measured
     * response brings the measurement to the target within the figures
     * docs/tools.md gives, one dB below full scale over the range.
     */
    @Test
    void phoneSpeakerPresetCorrectsTheMeasurement() throws Exception {
        Path conf = EXAMPLES.resolve("phone-speaker.conf");
        ConfigFile.Reading reading = ConfigFile.read(conf);
        assertEquals(List.of(), reading.problems());
        assertEquals(16, reading.stored().size());
        TargetCurve measured = TargetFile.read(EXAMPLES.resolve("phone-speaker.txt"), "measured", 48000);
        TargetCurve target = TargetFile.read(EXAMPLES.resolve("phone-target.csv"), "target", 48000);
        double[] grid = ResponseMeasurement.logFrequencies(600, 16000, 400);
        double[] chain = FitToolTest.libraryResponse(conf, "", 48000, grid);
        double[] corrected = new double[grid.length];
        for (int i = 0; i < grid.length; i++) corrected[i] = measured.at(grid[i]) + chain[i];
        double rms = FitToolTest.rmsAfterLevel(corrected, target.at(grid));
        assertTrue(rms < 0.5, "rms " + rms);
        assertTrue(Arrays.stream(chain).max().getAsDouble() <= -1, "headroom");
    }

    /** Mono test pieces that reach full scale, the ones that push a chain hardest. */
    static final class FullScaleMaterial {
        private FullScaleMaterial() {}

        /**
         * Drums, tone bursts after silence (sine and square, 30 to 150 Hz),
         * saw chords, white and pink noise, a sine sweep, and the sign of the
         * chain's own impulse response played backwards (the input that
         * drives a linear chain's output highest).
         */
        static Map<String, float[]> all(int rate, float[] impulseResponse) {
            Map<String, float[]> pieces = new LinkedHashMap<>();
            pieces.put("drums", drums(rate));
            pieces.put("sine bursts", bursts(rate, false));
            pieces.put("square bursts", bursts(rate, true));
            pieces.put("saw chords", sawChords(rate));
            pieces.put("white noise", noise(rate, false));
            pieces.put("pink noise", noise(rate, true));
            pieces.put("sweep", sweep(rate));
            pieces.put("matched", matched(rate, impulseResponse));
            return pieces;
        }

        /** Left the piece, right the piece inverted and 1/7 s later: side content as loud as the mid. */
        static float[] stereo(float[] mono, int rate) {
            float[] s = new float[2 * mono.length];
            for (int k = 0; k < mono.length; k++) {
                s[2 * k] = mono[k];
                s[2 * k + 1] = -mono[(k + rate / 7) % mono.length];
            }
            return s;
        }

        /** Scaled so the largest magnitude is exactly 1. */
        private static float[] normalised(double[] x) {
            double peak = Arrays.stream(x).map(Math::abs).max().orElse(1);
            float[] s = new float[x.length];
            for (int k = 0; k < x.length; k++) s[k] = (float) (x[k] / peak);
            return s;
        }

        /** Kick (a falling sine) on the beat, snare (noise and a tone) between, hi-hat ticks; 120 bpm. */
        private static float[] drums(int rate) {
            Random random = new Random(1);
            double[] x = new double[6 * rate];
            for (int beat = 0; beat * (rate / 2) < x.length; beat++) {
                int start = beat * (rate / 2);
                double phase = 0;
                for (int k = 0; k < rate * 0.4 && start + k < x.length; k++) {
                    double t = k / (double) rate;
                    if (beat % 2 == 0) {
                        phase += 2 * Math.PI * (45 + 110 * Math.exp(-t / 0.03)) / rate;
                        x[start + k] += Math.sin(phase) * Math.exp(-t / 0.15);
                    } else if (t < 0.25) {
                        x[start + k] += (0.8 * (random.nextDouble() * 2 - 1) + 0.5 * Math.sin(2 * Math.PI * 190 * t))
                                * Math.exp(-t / 0.06);
                    }
                }
                for (int k = 0; k < rate * 0.03 && start + rate / 4 + k < x.length; k++) {
                    x[start + rate / 4 + k] += 0.3 * (random.nextDouble() * 2 - 1) * Math.exp(-k / (rate * 0.01));
                }
            }
            return normalised(x);
        }

        /** 125 ms full-scale bursts at 30, 45, 60, 90 and 150 Hz, each after 375 ms of silence. */
        private static float[] bursts(int rate, boolean square) {
            double[] frequencies = {30, 45, 60, 90, 150};
            float[] s = new float[frequencies.length * rate / 2];
            for (int i = 0; i < frequencies.length; i++) {
                for (int k = 0; k < rate / 8; k++) {
                    double v = Math.sin(2 * Math.PI * frequencies[i] * k / rate);
                    s[i * rate / 2 + rate * 3 / 8 + k] = square ? (v >= 0 ? 1 : -1) : (float) v;
                }
            }
            return s;
        }

        /** Three chords of three saws each, with their octaves and fifths, half a second per chord. */
        private static float[] sawChords(int rate) {
            double[][] chords = {{65.41, 82.41, 98.0}, {55.0, 65.41, 82.41}, {73.42, 92.5, 110.0}};
            double[] x = new double[6 * rate];
            for (int k = 0; k < x.length; k++) {
                double t = k / (double) rate;
                double[] chord = chords[k / (rate / 2) % chords.length];
                for (int j = 0; j < chord.length; j++) x[k] += 2 * ((chord[j] * (j + 1) * t) % 1.0) - 1;
            }
            return normalised(x);
        }

        /** Four seconds of white noise, or of pink noise (a three-pole approximation). */
        private static float[] noise(int rate, boolean pink) {
            Random random = new Random(pink ? 3 : 2);
            double[] x = new double[4 * rate];
            double b0 = 0;
            double b1 = 0;
            double b2 = 0;
            for (int k = 0; k < x.length; k++) {
                double w = random.nextDouble() * 2 - 1;
                b0 = 0.99765 * b0 + w * 0.0990460;
                b1 = 0.96300 * b1 + w * 0.2965164;
                b2 = 0.57000 * b2 + w * 1.0526913;
                x[k] = pink ? b0 + b1 + b2 + w * 0.1848 : w;
            }
            return normalised(x);
        }

        /** A full-scale sine sweeping from 20 Hz to 20 kHz in ten seconds, logarithmically. */
        private static float[] sweep(int rate) {
            float[] s = new float[10 * rate];
            double phase = 0;
            for (int k = 0; k < s.length; k++) {
                phase += 2 * Math.PI * 20 * Math.pow(1000, k / (double) s.length) / rate;
                s[k] = (float) Math.sin(phase);
            }
            return s;
        }

        /** A second of silence, then half a second of the response's signs backwards, at full scale. */
        private static float[] matched(int rate, float[] impulseResponse) {
            int n = rate / 2;
            float[] s = new float[rate + n + rate / 4];
            for (int k = 0; k < n; k++) s[rate + k] = Math.signum(impulseResponse[n - 1 - k]);
            return s;
        }
    }
}
