package com.example.tuner;

import com.example.Corvassa;
import com.example.tools.Chain;
import com.example.tools.ConfigFile;
import com.example.tools.DemoPiece;
import com.example.tools.LevelMeter;
import com.example.tools.ResponseMeasurement;
import com.example.tools.Settings;
import com.example.tools.WavSource;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.IntStream;

/**
 * What the tuner's page works on: the audio it renders, the last render, and
 * every call into the library.
 *
 * <p>The library has one process-wide processor, so every sequence of
 * library calls (open, process, close) runs while holding {@link #library}:
 * a render in progress and a curve request never interleave; the second one
 * waits. The work that needs no library (the Goertzel sums, the loudness)
 * runs outside it.
 */
final class Workbench {
    static final int RESPONSE_RATE = 48000;
    static final int MIN_RATE = 8000;
    static final int MAX_RATE = 384000;
    static final int MAX_CHANNELS = 32;  // what a browser plays
    static final int MAX_BLOCK_FRAMES = 16384;

    private final Object library = new Object();
    private final Path scratch;
    private final AtomicLong fileNumber = new AtomicLong();
    private volatile Audio input;
    private volatile Render last;

    /** Interleaved samples and their format. */
    static final class Audio {
        final String name;
        final float[] samples;
        final int channels;
        final int rate;
        final double lufs;

        Audio(String name, float[] samples, int channels, int rate) {
            this.name = name;
            this.samples = samples;
            this.channels = channels;
            this.rate = rate;
            this.lufs = Loudness.integrated(samples, channels, rate);
        }

        long frames() {
            return samples.length / channels;
        }
    }

    /** One render of the input through the chain, and the figures a tuner checks. */
    static final class Render {
        final Audio dry;
        final Audio processed;
        final int blockFrames;
        final double peakDb;
        final double rmsDb;
        final long overFullScale;
        final long clippedPcm16;

        Render(Audio dry, Audio processed, int blockFrames) {
            this.dry = dry;
            this.processed = processed;
            this.blockFrames = blockFrames;
            LevelMeter meter = new LevelMeter();
            meter.add(processed.samples, processed.samples.length);
            peakDb = meter.peakDb();
            rmsDb = meter.rmsDb();
            overFullScale = meter.aboveFullScale();
            clippedPcm16 = meter.clippedAt16Bits();
        }

        /**
         * Playback gains that give both versions the quieter one's integrated
         * loudness. The gating makes loudness not quite follow the gain (a
         * block may drop under the absolute gate), so the gain is corrected
         * once by measuring the turned-down signal.
         */
        double[] matchedGains() {
            double d = dry.lufs;
            double p = processed.lufs;
            if (!Double.isFinite(d) || !Double.isFinite(p)) return new double[] {1, 1};
            return d > p ? new double[] {gainTo(dry, p), 1} : new double[] {1, gainTo(processed, d)};
        }

        private static double gainTo(Audio audio, double target) {
            double gain = Math.pow(10, (target - audio.lufs) / 20);
            float[] scaled = new float[audio.samples.length];
            for (int k = 0; k < scaled.length; k++) scaled[k] = (float) (audio.samples[k] * gain);
            double reached = Loudness.integrated(scaled, audio.channels, audio.rate);
            return Double.isFinite(reached) ? gain * Math.pow(10, (target - reached) / 20) : gain;
        }
    }

    /** Curves in dB at the measurement's frequencies. */
    static final class Curves {
        final double[] frequencies;
        final List<String> names = new ArrayList<>();
        final List<double[]> db = new ArrayList<>();

        Curves(double[] frequencies) {
            this.frequencies = frequencies;
        }
    }

    Workbench(Path scratch) {
        this.scratch = scratch;
        this.input = new Audio("demo piece", DemoPiece.samples(), DemoPiece.CHANNELS, DemoPiece.RATE);
    }

    Audio input() {
        return input;
    }

    Render last() {
        return last;
    }

    void useDemo() {
        input = new Audio("demo piece", DemoPiece.samples(), DemoPiece.CHANNELS, DemoPiece.RATE);
        last = null;
    }

    /**
     * Makes an uploaded WAV file the input. It is decoded by the render
     * tool's reader from a file of this tool's own in the scratch folder,
     * removed right after.
     */
    Audio upload(String name, byte[] bytes) throws HttpError {
        Path file = scratch.resolve("upload-" + fileNumber.incrementAndGet() + ".wav");
        float[] samples;
        int channels;
        int rate;
        try {
            Files.write(file, bytes);
            try (WavSource source = WavSource.open(file)) {
                channels = source.channels();
                rate = source.sampleRate();
                if (channels > MAX_CHANNELS) throw new HttpError(400, "more than " + MAX_CHANNELS + " channels");
                if (rate < MIN_RATE || rate > MAX_RATE) {
                    throw new HttpError(400, "sample rate " + rate + " Hz: this page plays " + MIN_RATE + " to "
                            + MAX_RATE + " Hz");
                }
                samples = readAll(source, bytes.length);
            }
        } catch (IOException e) {
            throw new HttpError(400, "cannot read " + name + ": " + e.getMessage());
        } finally {
            try {
                Files.deleteIfExists(file);
            } catch (IOException e) {
                file.toFile().deleteOnExit();
            }
        }
        if (samples.length == 0) throw new HttpError(400, "cannot read " + name + ": it holds no samples");
        Audio audio = new Audio(name, samples, channels, rate);
        input = audio;
        last = null;
        return audio;
    }

    /** Every sample of a source; no more than the file's size can hold, whatever its header claims. */
    private static float[] readAll(WavSource source, int fileBytes) throws IOException {
        int channels = source.channels();
        float[] all = new float[(int) Math.min(source.frames() * channels, fileBytes)];
        float[] block = new float[4096 * channels];
        int filled = 0;
        int frames;
        while ((frames = source.read(block)) > 0) {
            int n = Math.min(frames * channels, all.length - filled);
            System.arraycopy(block, 0, all, filled, n);
            filled += n;
            if (filled == all.length) break;
        }
        return filled == all.length ? all : Arrays.copyOf(all, filled);
    }

    /** Renders the input as an app does: a fresh processor with these values, blocks of the given size. */
    Render render(TunerValues values, int blockFrames) throws HttpError {
        if (blockFrames < 1 || blockFrames > MAX_BLOCK_FRAMES) {
            throw new HttpError(400, "the block size must be 1 to " + MAX_BLOCK_FRAMES + " frames");
        }
        Audio dry = input;
        float[] out = dry.samples.clone();
        int blockSamples = blockFrames * dry.channels;
        float[] block = new float[blockSamples];
        synchronized (library) {
            Chain.open(values.device, values.params, values.eqGains);
            for (int start = 0; start < out.length; start += blockSamples) {
                int n = Math.min(blockSamples, out.length - start);
                // processAudio works on the whole array: a short last block gets its own.
                float[] part = n == blockSamples ? block : new float[n];
                System.arraycopy(out, start, part, 0, n);
                Corvassa.processAudio(part, dry.channels, dry.rate);
                System.arraycopy(part, 0, out, start, n);
            }
            Chain.close();
        }
        Render render = new Render(dry, new Audio("processed", out, dry.channels, dry.rate), blockFrames);
        last = render;
        return render;
    }

    /**
     * The whole chain's response and, on request, one curve per
     * frequency-shaping effect with the others neutral, measured as the
     * response tool measures them.
     */
    Curves response(TunerValues values, boolean perEffect) {
        List<float[]> responses = new ArrayList<>();
        Curves curves = new Curves(ResponseMeasurement.logFrequencies(20, RESPONSE_RATE / 2.0, ResponseMeasurement.POINTS));
        synchronized (library) {
            responses.add(ResponseMeasurement.measure(values.device, values.params, values.eqGains, RESPONSE_RATE));
            curves.names.add("whole chain");
            for (int e = 0; perEffect && e < ResponseMeasurement.EFFECT_NAMES.length; e++) {
                responses.add(ResponseMeasurement.measureEffect(e, values.device, values.params, values.eqGains,
                        RESPONSE_RATE));
                curves.names.add(ResponseMeasurement.EFFECT_NAMES[e]);
            }
            Chain.close();
        }
        for (float[] response : responses) curves.db.add(magnitudeDb(response, curves.frequencies));
        return curves;
    }

    /**
     * Reads a config file as the library does, starting from the defaults (as
     * in an app that loads it into a fresh process), and checks that reading
     * against the library's own: both must give the chain the same impulse
     * response.
     */
    ConfigFile.Reading importConfig(byte[] bytes, String device, float[] params, float[] eqGains) throws HttpError {
        if (bytes.length > ConfigFile.MAX_BYTES) {
            throw new HttpError(413, "larger than " + ConfigFile.MAX_BYTES / 1024 + " KiB, which the library refuses");
        }
        Arrays.fill(params, Settings.DEFAULT_VALUE);
        Arrays.fill(eqGains, Settings.DEFAULT_VALUE);
        ConfigFile.Reading reading = ConfigFile.parse(new String(bytes, StandardCharsets.ISO_8859_1), params, eqGains);
        Path file = scratch.resolve("import-" + fileNumber.incrementAndGet() + ".conf");
        boolean same;
        try {
            Files.write(file, bytes);
            Settings settings = new Settings();
            settings.configPath = file.toString();
            settings.device = device;
            synchronized (library) {
                float[] toolReading = ResponseMeasurement.measure(device, params, eqGains, RESPONSE_RATE);
                same = ResponseMeasurement.libraryGives(settings, toolReading, RESPONSE_RATE);
                Chain.close();
            }
        } catch (IOException e) {
            throw new HttpError(500, "cannot check the file against the library: " + e.getMessage());
        } finally {
            file.toFile().delete();
        }
        if (!same) throw new HttpError(422, "the library reads this file differently: not imported");
        return reading;
    }


    /** The Goertzel sums of the frequencies are independent: split them over the cores. */
    private static double[] magnitudeDb(float[] response, double[] frequencies) {
        int parts = Math.min(8, Runtime.getRuntime().availableProcessors());
        int size = (frequencies.length + parts - 1) / parts;
        double[] db = new double[frequencies.length];
        IntStream.range(0, parts).parallel().forEach(p -> {
            int from = Math.min(frequencies.length, p * size);
            int to = Math.min(frequencies.length, from + size);
            double[] part = ResponseMeasurement.magnitudeDb(response, Arrays.copyOfRange(frequencies, from, to),
                    RESPONSE_RATE);
            System.arraycopy(part, 0, db, from, part.length);
        });
        return db;
    }
}
