package com.example.tools.measure;

import com.example.tools.audio.WavSource;
import com.example.tools.library.PlainReason;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Locale;

/** The two files an analysis reads: the sweep that was played and the recording of it. */
public final class MeasureInputs {
    /** A recording may run this long beyond the sweep file (the recorder started early, stopped late). */
    static final double MAX_EXTRA_SECONDS = 60;
    private static final double CLIP_LEVEL = 0.999;

    private MeasureInputs() {}

    /** A file that is read but cannot be used; the message, one line, names it and says why. */
    public static final class Unusable extends Exception {
        private static final long serialVersionUID = 1L;

        Unusable(String message) {
            super(message);
        }
    }

    /** One channel of a recording, and how many of its samples are at full scale. */
    public static final class Recording {
        public final float[] samples;
        public final long clipped;

        Recording(float[] samples, long clipped) {
            this.samples = samples;
            this.clipped = clipped;
        }

        public String clipWarning(String name) {
            return String.format(Locale.ROOT, "%d samples of %s are at full scale (%.3f %%): the recording is"
                    + " probably clipped, and the response and distortion with it; record at a lower level", clipped,
                    name, 100.0 * clipped / samples.length);
        }
    }

    /** Refuses a file that is not a sweep written by corvassa-measure sweep, as the analysis would. */
    public static void checkSweep(Path file, String name) throws IOException, Unusable {
        sweep(file, name);
    }

    /** The sweep a file written by corvassa-measure sweep holds, checked against its samples. */
    public static SweepSignal sweep(Path file, String name) throws IOException, Unusable {
        SweepSignal sweep;
        try {
            if (Files.isDirectory(file)) throw new IOException("it is a folder");
            sweep = SweepFile.describedBy(file);
        } catch (IOException e) {
            throw new IOException("cannot read " + name + ": " + PlainReason.of(e), e);
        }
        if (sweep == null) {
            throw new Unusable(name + ": not a sweep written by corvassa-measure sweep (it carries no description of"
                    + " one)");
        }
        float[] samples;
        try (WavSource source = WavSource.open(file)) {
            samples = readAll(source, name, source.frames());
            if (source.channels() != sweep.channels || source.sampleRate() != sweep.rate) samples = null;
        } catch (IOException e) {
            throw new IOException("cannot read " + name + ": " + PlainReason.of(e), e);
        }
        float[] expected = sweep.frames();
        boolean same = samples != null && samples.length == expected.length;
        for (int i = 0; same && i < expected.length; i++) same = samples[i] == expected[i];
        if (!same) {
            throw new Unusable(name + ": its samples are not the sweep its description names (edited or converted"
                    + " since it was written?)");
        }
        return sweep;
    }

    /** Channel (from 1) of a recording of the sweep, at the sweep's rate and not much longer than it. */
    public static Recording recording(Path file, String name, SweepSignal sweep, int channel) throws IOException, Unusable {
        try (WavSource source = WavSource.open(file)) {
            if (source.sampleRate() != sweep.rate) {
                throw new Unusable(name + ": recorded at " + source.sampleRate() + " Hz, the sweep is at "
                        + sweep.rate + " Hz: record at the sweep's rate");
            }
            if (channel > source.channels()) {
                throw new Unusable("--channel " + channel + ": " + name + " has " + source.channels()
                        + (source.channels() == 1 ? " channel" : " channels"));
            }
            long limit = sweep.length() + (long) (MAX_EXTRA_SECONDS * sweep.rate);
            long frames = source.frames();
            if (frames > limit) {
                throw new Unusable(String.format(Locale.ROOT, "%s: %.1f s long, more than %.0f s beyond the sweep's"
                        + " %.1f s: trim it around the sweep", name, frames / (double) sweep.rate, MAX_EXTRA_SECONDS,
                        sweep.length() / (double) sweep.rate));
            }
            float[] all = readAll(source, name, frames < 0 ? limit : frames);
            int channels = source.channels();
            float[] mono = new float[all.length / channels];
            long clipped = 0;
            for (int i = 0; i < mono.length; i++) {
                mono[i] = all[i * channels + channel - 1];
                if (Math.abs(mono[i]) >= CLIP_LEVEL) clipped++;
            }
            return new Recording(mono, clipped);
        } catch (IOException e) {
            if (e.getMessage() != null && e.getMessage().startsWith("cannot read ")) throw e;
            throw new IOException("cannot read " + name + ": " + PlainReason.of(e), e);
        }
    }

    /** Every frame of a source (up to limit frames), interleaved. */
    private static float[] readAll(WavSource source, String name, long limit) throws IOException {
        int channels = source.channels();
        if (limit * channels > Integer.MAX_VALUE - 8) throw new IOException(name + " is too long");
        float[] all = new float[(int) (limit * channels)];
        float[] block = new float[8192 * channels];
        int at = 0;
        for (;;) {
            int n = source.read(block);
            if (n <= 0) break;
            int copy = Math.min(n * channels, all.length - at);
            System.arraycopy(block, 0, all, at, copy);
            at += copy;
            if (at == all.length) break;
        }
        return at == all.length ? all : Arrays.copyOf(all, at);
    }

    /** What the tuner shows of an analysis: the response text the fit reads, its summary, and the curve. */
    public static final class Analysed {
        public final String text;
        public final String summary;
        public final double[] frequencies;
        public final double[] db;

        Analysed(String text, String summary, double[] frequencies, double[] db) {
            this.text = text;
            this.summary = summary;
            this.frequencies = frequencies;
            this.db = db;
        }
    }

    /**
     * Analyses a recording of a sweep as corvassa-measure analyse does with
     * its defaults (the first channel, the default gate, 1/12 octave); a
     * clipped recording's warning ends the summary.
     */
    public static Analysed analyse(Path sweepFile, String sweepName, Path recordingFile, String recordingName)
            throws IOException, Unusable {
        SweepSignal sweep = sweep(sweepFile, sweepName);
        Recording recording = recording(recordingFile, recordingName, sweep, 1);
        SweepAnalysis.Result r;
        try {
            r = new SweepAnalysis(sweep, SweepAnalysis.DEFAULT_GATE_MS, 12, false).analyse(recording.samples);
        } catch (SweepAnalysis.Refused e) {
            throw new Unusable(recordingName + ": " + e.getMessage());
        }
        MeasureReport report = new MeasureReport(sweep, r, sweepName, recordingName, 1, null);
        java.io.ByteArrayOutputStream text = new java.io.ByteArrayOutputStream();
        report.writeText(text);
        String summary = report.summary().get(0).replaceFirst("^sweep: +", "") + "; "
                + report.summary().get(1).replaceFirst("^clock: +", "")
                + (recording.clipped > 0 ? "; warning: " + recording.clipWarning(recordingName) : "");
        return new Analysed(text.toString(java.nio.charset.StandardCharsets.US_ASCII), summary, r.frequencies, r.db);
    }
}
