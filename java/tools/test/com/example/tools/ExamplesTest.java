package com.example.tools;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The presets in examples/ do what their names promise. */
class ExamplesTest {
    private static final Path EXAMPLES = Path.of(System.getProperty("corvassa.examples"));

    @TempDir Path dir;

    /**
     * flat.conf: every effect's curve and the whole chain's at 0 dB, but for
     * the compressor's gain, which settles a thousandth of a dB short of unity.
     */
    @ParameterizedTest
    @ValueSource(ints = {44100, 48000, 96000})
    void flatIsFlat(int rate) throws Exception {
        Path csv = dir.resolve("flat.csv");
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = ResponseTool.run(new String[] {"--strict", "--config", EXAMPLES.resolve("flat.conf").toString(),
            "--effects", "--rate", String.valueOf(rate), "--csv", csv.toString(), dir.resolve("flat.png").toString()},
                new PrintStream(new ByteArrayOutputStream()), new PrintStream(err, true));
        assertEquals(0, status, err.toString(StandardCharsets.UTF_8));
        List<String> rows = Files.readAllLines(csv);
        for (String row : rows.subList(1, rows.size())) {
            double[] v = Arrays.stream(row.split(",")).mapToDouble(Double::parseDouble).toArray();
            for (int i = 1; i < v.length; i++) assertEquals(0, v[i], 0.002, rows.get(0) + "\n" + row);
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
}
