package com.example.tools.measure;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.audio.WavFiles;
import com.example.tools.audio.WavSource;
import com.example.tools.cli.FitToolTest;
import com.example.tools.cli.MeasureToolTest;
import com.example.tools.cli.RenderTool;
import com.example.tools.fit.TargetCurve;
import com.example.tools.library.Chain;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The whole loop on a simulated speaker: measure, fit, render the sweep
 * through the fitted chain (corvassa-render, the library), play it through the
 * same speaker and measure again; the second measurement's error to the
 * target is what the fit predicted.
 *
 * <p>With -Dcorvassa.measure.figures=FOLDER the plots and responses of the
 * loop are copied there (docs/measure.md shows them).
 */
class MeasureLoopTest {
    @TempDir Path dir;

    @AfterEach
    void closeChain() {
        Chain.close();
    }

    @Test
    void theCorrectedSpeakerMeetsTheTargetAsTheFitPredicted() throws Exception {
        Path sweep = dir.resolve("sweep.wav");
        SweepSignal signal = MeasureToolTest.sweep(sweep);
        SimulatedSpeaker speaker = SimulatedSpeaker.phone(48000);
        speaker.reflectionMs = 12;
        speaker.reflectionDb = -6;
        speaker.clockPpm = 30;

        // Measure the speaker as it is.
        Path first = dir.resolve("speaker.wav");
        WavFiles.write(first, 16, 1, 48000, speaker.record(signal));
        Path measured = dir.resolve("speaker.txt");
        FitToolTest.Result m1 = MeasureToolTest.analyse(sweep, first, measured, "--plot",
                dir.resolve("measure-speaker.png").toString(), "--distortion");
        assertEquals(0, m1.status, m1.err);

        // Fit the chain to correct it towards the target.
        Path target = Path.of(System.getProperty("corvassa.examples", "examples"), "phone-target.csv");
        Path conf = dir.resolve("speaker.conf");
        Path fitCsv = dir.resolve("fit.csv");
        FitToolTest.Result fit = FitToolTest.fit("--measured", measured.toString(), "--target", target.toString(),
                "--range", "300-16k", "--headroom", "1", "-o", conf.toString(), "--csv", fitCsv.toString(),
                "--plot", dir.resolve("measure-fit.png").toString());
        assertEquals(0, fit.status, fit.err);

        // Render the sweep through the fitted chain and play that through the speaker.
        Path rendered = dir.resolve("sweep-corrected.wav");
        int render = RenderTool.run(new String[] {"-q", "--config", conf.toString(), sweep.toString(),
                rendered.toString()}, System.out, System.err, false);
        assertEquals(0, render);
        double[] played;
        try (WavSource source = WavSource.open(rendered)) {
            float[] samples = new float[(int) source.frames()];
            assertEquals(samples.length, source.read(samples));
            played = new double[samples.length];
            double peak = 0;
            for (int i = 0; i < samples.length; i++) {
                played[i] = samples[i];
                peak = Math.max(peak, Math.abs(samples[i]));
            }
            // Far below the clip and the compressor's threshold: the chain's small-signal response.
            assertTrue(peak < 0.3, "peak " + peak);
        }
        speaker.clockPpm = 0;
        Path second = dir.resolve("corrected.wav");
        WavFiles.write(second, 16, 1, 48000, speaker.record(played));
        Path corrected = dir.resolve("corrected.txt");
        FitToolTest.Result m2 = MeasureToolTest.analyse(sweep, second, corrected, "--plot",
                dir.resolve("measure-corrected.png").toString());
        assertEquals(0, m2.status, m2.err);

        // The error of the second measurement to the target against the fit's prediction.
        TargetCurve after = MeasureToolTest.read(corrected);
        TargetCurve wanted = MeasureToolTest.read(target);
        List<String> rows = Files.readAllLines(fitCsv);
        assertEquals("frequency_hz,measured_db,target_db,corrected_db,fitted_chain_db,error_db", rows.get(0));
        int n = rows.size() - 1;
        double[] f = new double[n];
        double[] predicted = new double[n];
        double[] error = new double[n];
        double level = 0;
        for (int i = 0; i < n; i++) {
            String[] cells = rows.get(i + 1).split(",");
            f[i] = Double.parseDouble(cells[0]);
            predicted[i] = Double.parseDouble(cells[5]);
            error[i] = after.at(f[i]) - wanted.at(f[i]);
            level += error[i] / n;
        }
        double squares = 0;
        double predictedSquares = 0;
        double measuredSquares = 0;
        for (int i = 0; i < n; i++) {
            double d = error[i] - level - predicted[i];
            squares += d * d;
            predictedSquares += predicted[i] * predicted[i];
            measuredSquares += (error[i] - level) * (error[i] - level);
        }
        double rms = Math.sqrt(squares / n);
        String figures = String.format("measured rms error %.3f dB, predicted %.3f dB, difference rms %.3f dB",
                Math.sqrt(measuredSquares / n), Math.sqrt(predictedSquares / n), rms);
        System.out.println("measure loop: " + figures);
        assertTrue(rms <= 0.2, figures);

        String figuresFolder = System.getProperty("corvassa.measure.figures");
        if (figuresFolder != null) {
            for (String name : List.of("measure-speaker.png", "measure-fit.png", "measure-corrected.png")) {
                Files.copy(dir.resolve(name), Path.of(figuresFolder, name), StandardCopyOption.REPLACE_EXISTING);
            }
            System.out.println(m1.out + fit.out + m2.out);
        }
    }
}
