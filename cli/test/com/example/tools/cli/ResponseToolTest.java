package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.audio.WavFiles;
import com.example.tools.audio.WavWriter;
import com.example.tools.library.Chain;
import com.example.tools.library.ChainSettings;
import com.example.tools.response.ResponseMeasurement;
import com.example.tools.response.ResponsePlot;
import java.awt.Color;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** corvassa-response against the peaking filter's analytic response, and its files. */
class ResponseToolTest {
    private static final double[] BANDS = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

    @TempDir Path dir;

    /** Magnitude in dB of the peaking filter (linear factor a, Q = 1/sqrt 2) at frequency f. */
    private static double peakingDb(double centre, double a, double f, double rate) {
        double w0 = 2 * Math.PI * centre / rate;
        double alpha = Math.sin(w0) / Math.sqrt(2);
        double c = Math.cos(w0);
        double[] b = {1 + alpha * a, -2 * c, 1 - alpha * a};
        double[] d = {1 + alpha / a, -2 * c, 1 - alpha / a};
        double w = 2 * Math.PI * f / rate;
        return 20 * Math.log10(abs(b, w) / abs(d, w));
    }

    private static double abs(double[] p, double w) {
        double re = p[0] + p[1] * Math.cos(w) + p[2] * Math.cos(2 * w);
        double im = -p[1] * Math.sin(w) - p[2] * Math.sin(2 * w);
        return Math.hypot(re, im);
    }

    /** One band at a band value (doubled by the equalizer to its linear factor), all else neutral. */
    @ParameterizedTest
    @CsvSource({"0, 2.0, 48000, ''", "5, 1.5, 48000, ''", "5, 0.25, 96000, ''", "9, 0.75, 44100, ''",
                "3, 1.0, 48000, 'Pad'"})
    void singleBandMatchesThePeakingFilter(int band, float value, int rate, String device) {
        float[] values = ChainSettings.neutralValues(device);
        values[Settings.PARAM_COUNT + band] = value;
        Chain.open(device, values);
        float[] response = ResponseMeasurement.impulseResponse(rate);
        double centre = BANDS[band];
        double factor = 2 * value * (device.contains("Pad") ? (centre < 1000 ? 1.2 : 1.1) : 1);
        double[] frequencies = {centre, centre / 2, centre * 1.4};
        double[] measured = ResponseMeasurement.magnitudeDb(response, frequencies, rate);
        // At the centre the float coefficients hardly matter; on the skirts of
        // the lowest bands their rounding moves the curve by a few hundredths.
        assertEquals(40 * Math.log10(factor), measured[0], 0.01, "centre gain A^2");
        for (int i = 0; i < frequencies.length; i++) {
            double analytic = peakingDb(centre, factor, frequencies[i], rate);
            assertEquals(analytic, measured[i], i == 0 ? 0.01 : 0.1, "at " + frequencies[i] + " Hz");
        }
    }

    @Test
    void drawsThePngAtTheStatedSizeAndCurvesThatAddUp() throws Exception {
        Path config = Files.writeString(dir.resolve("t.conf"),
                "bass_boost 0.8\r\ntreble_boost 0.5 # note\n  clarity\t0.3\neq1 0.7\neq+3 0.6\neq10x 0.4\neq11 9\n");
        Path png = dir.resolve("r.png");
        Path csv = dir.resolve("r.csv");
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = ResponseTool.run(new String[] {"--config", config.toString(), "--effects", "--rate", "44100",
                "--csv", csv.toString(), "--size", "800x500", png.toString()},
                new PrintStream(new ByteArrayOutputStream()), new PrintStream(err, true));
        assertEquals(0, status, err.toString(StandardCharsets.UTF_8));

        BufferedImage image = ImageIO.read(png.toFile());
        assertEquals(800, image.getWidth());
        assertEquals(500, image.getHeight());

        // The effects are linear and in series: with truly neutral others,
        // the per-effect curves add up to the whole chain. (Not exactly: the
        // float rounding of the equalizer's low bands depends on its input.)
        List<String> rows = Files.readAllLines(csv);
        assertEquals("frequency_hz,whole_chain_db,bass_boost_db,treble_boost_db,clarity_db,volume_db,equalizer_db",
                rows.get(0));
        assertEquals(ResponseMeasurement.POINTS + 1, rows.size());
        for (String row : rows.subList(1, rows.size())) {
            double[] v = Arrays.stream(row.split(",")).mapToDouble(Double::parseDouble).toArray();
            assertEquals(v[1], v[2] + v[3] + v[4] + v[5] + v[6], 0.05, row);
        }
    }

    /**
     * Curves that are never drawn (NaN) leave their colours to the legend
     * alone: none of them may show inside the plot area, at any size. The
     * title and subtitle stay inside the image at the smallest size too.
     */
    @ParameterizedTest
    @CsvSource({"400, 300, 384000", "401, 600, 48000", "1200, 700, 48000", "3000, 400, 8000"})
    void legendAndTitlesStayOutsideThePlotArea(int width, int height, int rate) throws Exception {
        double[] frequencies = ResponseMeasurement.logFrequencies(20, rate / 2.0, 50);
        double[] hidden = new double[frequencies.length];
        Arrays.fill(hidden, Double.NaN);
        Color[] colors = {Color.RED, Color.GREEN, Color.BLUE, Color.MAGENTA, Color.ORANGE, Color.CYAN};
        List<ResponsePlot.Curve> curves = new ArrayList<>();
        String[] names = {"whole chain", "bass boost", "treble boost", "clarity", "volume", "equalizer"};
        for (int i = 0; i < colors.length; i++) {
            curves.add(new ResponsePlot.Curve(names[i], colors[i], 2, i % 2 == 1, hidden));
        }
        ResponsePlot plot = new ResponsePlot(width, height, rate / 2.0);
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        String subtitle = "bass 0.123456, treble 0.123456, width 0.123456, clarity 0.123456, volume 0.123456,"
                + " range 0.123456, eq 0.123456,0.123456,0.123456,0.123456,0.123456,0.123456,0.123456,"
                + "0.123456,0.123456,0.123456   (small signal, a-rather-long-config-name.conf, device \"MiPad 6\")";
        plot.write(png, "Corvassa frequency response, " + rate + " Hz", subtitle, frequencies, curves);
        BufferedImage image = ImageIO.read(new ByteArrayInputStream(png.toByteArray()));
        Rectangle area = plot.plotArea();
        assertTrue(area.height >= height / 3, "plot area " + area);
        int[] legendPixels = new int[colors.length];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int rgb = image.getRGB(x, y) & 0xffffff;
                for (int i = 0; i < colors.length; i++) {
                    if (rgb != (colors[i].getRGB() & 0xffffff)) continue;
                    assertFalse(area.contains(x, y), "colour of curve " + i + " at " + x + "," + y + " in " + area);
                    legendPixels[i]++;
                }
                if (y < area.y && x >= width - 6) {
                    assertEquals(0xffffff, rgb, "text reaches the right edge at " + x + "," + y);
                }
            }
        }
        for (int i = 0; i < colors.length; i++) assertTrue(legendPixels[i] > 10, "legend entry " + i);
    }
    /** Runs the tool in the process; fails the test on a status other than 0. */
    private static void respond(String... args) {
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = ResponseTool.run(args, new PrintStream(new ByteArrayOutputStream()), new PrintStream(err, true));
        assertEquals(0, status, err.toString(StandardCharsets.UTF_8));
    }

    /** Column c of a CSV file the tool wrote (0: the frequencies), the header first. */
    private static List<String> column(Path csv, int c) throws Exception {
        List<String> cells = new ArrayList<>();
        for (String line : Files.readAllLines(csv)) cells.add(line.split(",")[c]);
        return cells;
    }

    /**
     * --raw-defaults draws what corvassa-render runs without a config file:
     * the measurement's own signal (two seconds of silence, then the impulse
     * in the middle of a block) rendered by the render tool gives the same
     * curve to the last printed digit, and it is far from the mapped defaults.
     */
    @Test
    void rawDefaultsAreWhatTheRenderRunsWithoutAConfigFile() throws Exception {
        int rate = 48000;
        respond("--raw-defaults", "--csv", dir.resolve("raw.csv").toString(), dir.resolve("raw.png").toString());
        respond("--csv", dir.resolve("mapped.csv").toString(), dir.resolve("mapped.png").toString());

        int settle = (int) Math.ceil(2.0 * rate / 480) * 480;
        float[] signal = new float[settle + 240 + (1 << 17)];
        signal[settle + 240] = ResponseMeasurement.IMPULSE;
        Path in = dir.resolve("impulse.wav");
        Path out = dir.resolve("impulse-rendered.wav");
        WavWriter.write(in, signal, 1, rate, WavWriter.Format.FLOAT32);
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        assertEquals(0, RenderTool.run(new String[] {"-q", in.toString(), out.toString()},
                new PrintStream(new ByteArrayOutputStream()), new PrintStream(err, true), false), err.toString());
        float[] rendered = WavFiles.read(out);
        float[] response = Arrays.copyOfRange(rendered, settle + 240, rendered.length);
        double[] frequencies = ResponseMeasurement.logFrequencies(20, rate / 2.0, ResponseMeasurement.POINTS);
        double[] db = ResponseMeasurement.magnitudeDb(response, frequencies, rate);

        List<String> raw = column(dir.resolve("raw.csv"), 1);
        List<String> mapped = column(dir.resolve("mapped.csv"), 1);
        assertEquals("whole_chain_db", raw.get(0));
        double apart = 0;
        for (int i = 0; i < db.length; i++) {
            assertEquals(String.format(java.util.Locale.ROOT, "%.4f", db[i]), raw.get(i + 1), frequencies[i] + " Hz");
            apart = Math.max(apart, Math.abs(Double.parseDouble(mapped.get(i + 1)) - db[i]));
        }
        assertTrue(apart > 10, "the mapped defaults lie " + apart + " dB from the raw ones at most");
    }

    /**
     * --compare B.conf adds B's whole chain as its own run draws it
     * (--config B.conf), while the first curve stays the run's own, --eq
     * included.
     */
    @Test
    void compareOverlaysTheSecondConfigAsItsOwnRunDrawsIt() throws Exception {
        Path a = Files.writeString(dir.resolve("a.conf"), "bass_boost 0.5\neq3 0.3\n");
        Path b = Files.writeString(dir.resolve("b.conf"), "treble_boost 0.4\neq8 1.5\nvolume_boost 0.3\n");
        respond("--config", a.toString(), "--eq", "0.7", "--compare", b.toString(), "--csv",
                dir.resolve("both.csv").toString(), dir.resolve("both.png").toString());
        respond("--config", a.toString(), "--eq", "0.7", "--csv", dir.resolve("a.csv").toString(),
                dir.resolve("a.png").toString());
        respond("--config", b.toString(), "--csv", dir.resolve("b.csv").toString(), dir.resolve("b.png").toString());
        List<String> first = column(dir.resolve("both.csv"), 1);
        List<String> second = column(dir.resolve("both.csv"), 2);
        assertEquals("compared_b.conf_db", second.get(0));
        assertEquals(column(dir.resolve("a.csv"), 1), first);
        assertEquals(column(dir.resolve("b.csv"), 1).subList(1, first.size()), second.subList(1, second.size()));
        assertFalse(first.subList(1, first.size()).equals(second.subList(1, second.size())));
    }
}
