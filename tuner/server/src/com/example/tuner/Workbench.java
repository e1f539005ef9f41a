package com.example.tuner;

import com.example.tools.audio.DemoPiece;
import com.example.tools.audio.LevelMeter;
import com.example.tools.audio.LevelTrace;
import com.example.tools.audio.Loudness;
import com.example.tools.audio.WavSource;
import com.example.tools.fit.TargetFit;
import com.example.tools.library.Chain;
import com.example.tools.library.ChainSettings;
import com.example.tools.library.CountingChain;
import com.example.tools.measure.MeasureInputs;
import com.example.tools.response.ResponseMeasurement;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.IntStream;

/**
 * What the tuner's pages work on: one session per page (its audio and its
 * last render), and every call into the library.
 *
 * <p>The library has one process-wide processor, so every sequence of
 * library calls (open, process, close) runs while holding {@link #library}:
 * a render in progress and a curve request never interleave; the second one
 * waits. The work that needs no library (the Goertzel sums, the loudness)
 * runs outside it.
 *
 * <p>Memory stays bounded whatever the pages send: an input holds at most
 * {@link #MAX_INPUT_SAMPLES} samples, at most {@link #HEAVY_TASKS} decodes
 * or renders run at a time, and the sessions together keep at most
 * {@link #RETAINED_SAMPLES} samples: beyond that the pages used longest ago
 * lose their session (they are told to reload).
 */
final class Workbench {
    static final int MIN_RATE = 8000;
    static final int MAX_RATE = 384000;
    static final int MAX_CHANNELS = 32;  // what a browser plays
    static final int MAX_BLOCK_FRAMES = 16384;
    static final double MAX_WARM_UP_SECONDS = 3600;
    static final int MAX_INPUT_SAMPLES = 32 << 20;  // a 64 MB upload of 16-bit samples
    static final long RETAINED_SAMPLES = 128L << 20;
    static final int MAX_SESSIONS = 16;
    static final int HEAVY_TASKS = 2;
    private static final long HEAVY_WAIT_SECONDS = 30;

    private final Object library = new Object();
    private final Semaphore heavy = new Semaphore(HEAVY_TASKS, true);
    private final Path scratch;
    private final AtomicLong serial = new AtomicLong();
    private final SecureRandom random = new SecureRandom();
    private final LinkedHashMap<String, Session> sessions = new LinkedHashMap<>(16, 0.75f, true);
    private final LinkedHashMap<String, Sweep> sweeps = new LinkedHashMap<>();  // by session
    private final Audio demo;

    /** Interleaved samples and their format; the id tells one page's audio from the next. */
    static final class Audio {
        final long id;
        final String name;
        final float[] samples;
        final int channels;
        final int rate;
        final double lufs;

        Audio(long id, String name, float[] samples, int channels, int rate) {
            this.id = id;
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

    /** One render of an input through the chain, what it was made with, and the figures a tuner checks. */
    static final class Render {
        final long id;
        final Audio dry;
        final Audio processed;
        final TunerValues values;
        final int blockFrames;
        final long warmUpFrames;
        final double peakDb;
        final double rmsDb;
        final long overFullScale;
        final long clippedPcm16;
        final long clippedInChain;  // by the volume boost, inside the chain
        final LevelTrace levels;

        Render(long id, Audio dry, float[] processed, TunerValues values, int blockFrames, long warmUpFrames) {
            this.id = id;
            this.dry = dry;
            this.processed = new Audio(id, "processed", processed, dry.channels, dry.rate);
            this.values = values;
            this.blockFrames = blockFrames;
            this.warmUpFrames = warmUpFrames;
            LevelMeter meter = new LevelMeter();
            meter.add(processed, processed.length);
            peakDb = meter.peakDb();
            rmsDb = meter.rmsDb();
            overFullScale = meter.aboveFullScale();
            clippedPcm16 = meter.clippedAt16Bits();
            // The same blocks once more through the tools' chain, for the samples clipped inside it.
            levels = new LevelTrace(dry.rate);
            int blockSamples = blockFrames * dry.channels;
            try (CountingChain counter = values.countingChain()) {
                for (int start = 0; start < processed.length; start += blockSamples) {
                    int n = Math.min(blockSamples, processed.length - start);
                    long clipped = counter.count(Arrays.copyOfRange(dry.samples, start, start + n), n, dry.channels,
                            dry.rate);
                    levels.add(start / dry.channels, processed, start, n, dry.channels, clipped);
                }
                clippedInChain = counter.clipped();
            }
        }

        boolean madeFrom(Audio input, TunerValues values, int blockFrames, double warmUpSeconds) {
            return dry == input && this.blockFrames == blockFrames && warmUpFrames == warmUpFrames(input, warmUpSeconds)
                    && this.values.sameAs(values);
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
            double reached = Loudness.integrated(audio.samples, audio.channels, audio.rate, gain);
            return Double.isFinite(reached) ? gain * Math.pow(10, (target - reached) / 20) : gain;
        }
    }

    /** Curves in dB at the measurement's frequencies, measured at one rate. */
    static final class Curves {
        final int rate;
        final double[] frequencies;
        final List<String> names = new ArrayList<>();
        final List<double[]> db = new ArrayList<>();

        Curves(int rate) {
            this.rate = rate;
            this.frequencies = ResponseMeasurement.logFrequencies(20, rate / 2.0, ResponseMeasurement.POINTS);
        }
    }

    Workbench(Path scratch) {
        this.scratch = scratch;
        this.demo = new Audio(serial.incrementAndGet(), "demo piece", DemoPiece.samples(), DemoPiece.CHANNELS,
                DemoPiece.RATE);
    }

    /** A new page's session, on the demo piece; the oldest session goes when there are too many. */
    Session openSession() {
        byte[] bytes = new byte[16];
        random.nextBytes(bytes);
        StringBuilder id = new StringBuilder();
        for (byte b : bytes) id.append(String.format("%02x", b));
        Session session = new Session(id.toString(), demo);
        synchronized (sessions) {
            sessions.put(session.id, session);
            Iterator<Session> oldest = sessions.values().iterator();
            while (sessions.size() > MAX_SESSIONS) {
                oldest.next();
                oldest.remove();
            }
        }
        return session;
    }

    Session session(String id) throws HttpError {
        if (id == null || id.isEmpty()) throw new HttpError(400, "no page= given: the page names its session");
        synchronized (sessions) {
            Session session = sessions.get(id);
            if (session != null) return session;
        }
        throw new HttpError(410, "this page's session has ended (the server restarted, or newer pages took its"
                + " room): reload the page");
    }

    void useDemo(Session session) {
        session.use(demo);
    }

    /**
     * Makes a WAV file (the upload, in the scratch folder) the session's
     * input, decoded by the render tool's reader.
     */
    Audio upload(Session session, String name, Path file) throws HttpError {
        float[] samples;
        int channels;
        int rate;
        acquireHeavy();
        try (WavSource source = WavSource.open(file)) {
            channels = source.channels();
            rate = source.sampleRate();
            if (channels > MAX_CHANNELS) throw new HttpError(400, "more than " + MAX_CHANNELS + " channels");
            if (rate < MIN_RATE || rate > MAX_RATE) {
                throw new HttpError(400, "sample rate " + rate + " Hz: this page plays " + MIN_RATE + " to "
                        + MAX_RATE + " Hz");
            }
            long frames = source.frames();
            if (frames * channels > MAX_INPUT_SAMPLES) {
                throw new HttpError(413, name + " holds " + frames * channels + " samples; this page takes at most "
                        + MAX_INPUT_SAMPLES + " (" + MAX_INPUT_SAMPLES / 2 / 48000 + " s of 48 kHz stereo)");
            }
            samples = readAll(source, (int) (frames * channels));
            if (samples.length == 0) throw new HttpError(400, "cannot read " + name + ": it holds no samples");
            Audio audio = new Audio(serial.incrementAndGet(), name, samples, channels, rate);
            session.use(audio);
            trim(session);
            return audio;
        } catch (IOException e) {
            throw new HttpError(400, "cannot read " + name + ": " + e.getMessage());
        } finally {
            heavy.release();
        }
    }

    /** Every sample of a source, at most the count its size allows. */
    private static float[] readAll(WavSource source, int count) throws IOException {
        int channels = source.channels();
        float[] all = new float[count];
        float[] block = new float[4096 * channels];
        int filled = 0;
        int frames;
        while (filled < all.length && (frames = source.read(block)) > 0) {
            int n = Math.min(frames * channels, all.length - filled);
            System.arraycopy(block, 0, all, filled, n);
            filled += n;
        }
        return filled == all.length ? all : Arrays.copyOf(all, filled);
    }

    /**
     * Renders the page's input as an app does: a fresh processor with these
     * values, blocks of the given size; with a warm-up, the input's first
     * seconds (all of it when shorter) run through the processor first and
     * are dropped, so the render hears a device that was already playing.
     * Kept as the page's last render when keep is set (the player fetches
     * its samples by its id).
     */
    Render render(Session session, long inputId, TunerValues values, int blockFrames, double warmUpSeconds,
            boolean keep) throws HttpError {
        if (blockFrames < 1 || blockFrames > MAX_BLOCK_FRAMES) {
            throw new HttpError(400, "the block size must be 1 to " + MAX_BLOCK_FRAMES + " frames");
        }
        Audio dry = session.input(inputId);
        long warmUpFrames = warmUpFrames(dry, warmUpSeconds);
        acquireHeavy();
        try {
            float[] out = dry.samples.clone();
            synchronized (library) {
                values.openChain();
                warmUp(dry, (int) warmUpFrames, blockFrames);
                Chain.process(out, dry.channels, dry.rate, blockFrames);
                Chain.close();
            }
            Render render = new Render(serial.incrementAndGet(), dry, out, values, blockFrames, warmUpFrames);
            if (keep) {
                session.keep(render);
                trim(session);
            }
            return render;
        } finally {
            heavy.release();
        }
    }

    /**
     * The frames a warm-up of this many seconds runs, as corvassa-render
     * counts them: none for 0, else at least one, the whole input when it is
     * shorter.
     */
    static long warmUpFrames(Audio input, double seconds) {
        if (seconds <= 0) return 0;
        return Math.min(input.frames(), Math.max(1, Math.round(seconds * input.rate)));
    }

    /**
     * Runs the input's first frames through the processor and drops the
     * result: blocks of blockFrames as in the pass that follows (a short
     * last one when the count is not a multiple), copied a chunk of whole
     * blocks at a time so no second copy of a long input is held.
     */
    private static void warmUp(Audio input, int frames, int blockFrames) {
        int chunkFrames = blockFrames * Math.max(1, 65536 / blockFrames);
        for (int at = 0; at < frames; at += chunkFrames) {
            int n = Math.min(chunkFrames, frames - at);
            float[] part = Arrays.copyOfRange(input.samples, at * input.channels, (at + n) * input.channels);
            Chain.process(part, input.channels, input.rate, blockFrames);
        }
    }

    /** The page's last render if made from exactly this audio, these values, block size and warm-up; else a new one. */
    Render renderOf(Session session, long inputId, TunerValues values, int blockFrames, double warmUpSeconds)
            throws HttpError {
        Render last = session.last();
        if (last != null && last.madeFrom(session.input(inputId), values, blockFrames, warmUpSeconds)) return last;
        return render(session, inputId, values, blockFrames, warmUpSeconds, false);
    }

    /**
     * The whole chain's response at the page's audio rate and, on request,
     * one curve per frequency-shaping effect with the others neutral,
     * measured as the response tool measures them. The raw defaults have no
     * values to set one effect alone with: only the whole chain's curve.
     */
    Curves response(Session session, TunerValues values, boolean perEffect) {
        Curves curves = new Curves(session.input().rate);
        List<float[]> responses = new ArrayList<>();
        synchronized (library) {
            values.openChain();
            responses.add(ResponseMeasurement.impulseResponse(curves.rate));
            curves.names.add("whole chain");
            for (int e = 0; perEffect && !values.raw() && e < ResponseMeasurement.EFFECT_NAMES.length; e++) {
                responses.add(ResponseMeasurement.measureEffect(e, values.device, values.all(), curves.rate));
                curves.names.add(ResponseMeasurement.EFFECT_NAMES[e]);
            }
            Chain.close();
        }
        for (float[] response : responses) curves.db.add(magnitudeDb(response, curves.frequencies, curves.rate));
        return curves;
    }

    /** A fit's answer and the curve it was fitted to, at the frequencies the page's curves are drawn at. */
    static final class Fit {
        final TargetFit.Answer answer;
        final Curves target;

        Fit(TargetFit.Answer answer, Curves target) {
            this.answer = answer;
            this.target = target;
        }
    }

    /**
     * Fits the ten bands and the volume to a target (and a measurement, or
     * null) at the rate of the page's audio, as corvassa-fit does; the other
     * values stay as the page has them (neutral for the raw defaults, which
     * hold no values to keep). The fit measures through the library, so it
     * holds the library's lock, and counts as heavy work.
     */
    Fit fit(Session session, TunerValues values, double headroomDb, String range, String targetText,
            String targetName, String measuredText, String measuredName) throws HttpError {
        float[] base = values.raw() ? ChainSettings.neutralValues(values.device) : values.all();
        Curves target = new Curves(session.input().rate);
        TargetFit.Answer answer;
        acquireHeavy();
        try {
            synchronized (library) {
                try {
                    answer = TargetFit.fitText(values.device, target.rate, headroomDb, range, targetText, targetName,
                            measuredText, measuredName, base);
                } finally {
                    Chain.close();
                }
            }
        } catch (TargetFit.Refused e) {
            throw new HttpError(400, e.getMessage());
        } finally {
            heavy.release();
        }
        target.names.add(answer.corrects ? "correction wanted" : "target");
        target.db.add(answer.wantedAt(target.frequencies));
        return new Fit(answer, target);
    }

    /** A sweep uploaded for a page's measurement: its name and its file in the scratch folder. */
    private static final class Sweep {
        final String name;
        final Path file;

        Sweep(String name, Path file) {
            this.name = name;
            this.file = file;
        }
    }

    /** An analysed recording: the measurement's text and summary, and its curve as the page draws it. */
    static final class Measured {
        final String name;
        final MeasureInputs.Analysed analysed;
        final Curves curve;

        Measured(String name, MeasureInputs.Analysed analysed, Curves curve) {
            this.name = name;
            this.analysed = analysed;
            this.curve = curve;
        }
    }

    /** Keeps a page's sweep (checked first) for its recording, in place of the one before. */
    void keepSweep(Session session, String name, Path file) throws IOException, HttpError {
        try {
            MeasureInputs.checkSweep(file, name);
        } catch (MeasureInputs.Unusable e) {
            Files.deleteIfExists(file);
            throw new HttpError(400, e.getMessage());
        } catch (IOException e) {
            Files.deleteIfExists(file);
            throw e;
        }
        Sweep old;
        synchronized (sweeps) {
            old = sweeps.put(session.id, new Sweep(name, file));
            Iterator<Sweep> oldest = sweeps.values().iterator();
            while (sweeps.size() > MAX_SESSIONS) {
                Files.deleteIfExists(oldest.next().file);
                oldest.remove();
            }
        }
        if (old != null) Files.deleteIfExists(old.file);
    }

    /**
     * Analyses a recording of the page's sweep as corvassa-measure analyse
     * does; the curve is drawn at the page's frequencies, moved by its mean
     * so that it lies over the response (its level is the recorder's).
     */
    Measured measure(Session session, String name, Path recording) throws IOException, HttpError {
        Sweep sweep;
        synchronized (sweeps) {
            sweep = sweeps.get(session.id);
        }
        if (sweep == null) throw new HttpError(400, name + ": pick the sweep that was played first");
        MeasureInputs.Analysed analysed;
        acquireHeavy();
        try {
            analysed = MeasureInputs.analyse(sweep.file, sweep.name, recording, name);
        } catch (MeasureInputs.Unusable e) {
            throw new HttpError(400, e.getMessage());
        } finally {
            heavy.release();
        }
        Curves curve = new Curves(session.input().rate);
        double[] f = analysed.frequencies;
        double[] db = new double[curve.frequencies.length];
        double sum = 0;
        int n = 0;
        int k = 0;
        for (int i = 0; i < db.length; i++) {
            double x = curve.frequencies[i];
            db[i] = Double.NaN;
            if (x < f[0] || x > f[f.length - 1]) continue;
            while (k < f.length - 2 && f[k + 1] < x) k++;
            double t = Math.log(x / f[k]) / Math.log(f[k + 1] / f[k]);
            db[i] = analysed.db[k] + t * (analysed.db[k + 1] - analysed.db[k]);
            sum += db[i];
            n++;
        }
        double mean = n == 0 ? 0 : sum / n;
        for (int i = 0; i < db.length; i++) db[i] -= mean;
        curve.names.add(String.format(Locale.ROOT, "measured (moved %+.1f dB)", -mean));
        curve.db.add(db);
        return new Measured(name, analysed, curve);
    }

    /** A fresh file in the scratch folder for an upload. */
    Path scratchFile(String kind) {
        return scratch.resolve(kind + "-" + serial.incrementAndGet());
    }

    private void acquireHeavy() throws HttpError {
        try {
            if (heavy.tryAcquire(HEAVY_WAIT_SECONDS, TimeUnit.SECONDS)) return;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        throw new HttpError(503, "busy: " + HEAVY_TASKS + " renders or uploads are running; try again");
    }

    /** Drops the sessions used longest ago, other than the current one, while the audio kept is over the bound. */
    private void trim(Session current) {
        synchronized (sessions) {
            long total = 0;
            for (Session s : sessions.values()) total += s.retainedSamples(demo);
            for (Iterator<Session> it = sessions.values().iterator(); it.hasNext() && total > RETAINED_SAMPLES;) {
                Session s = it.next();
                if (s == current) continue;
                total -= s.retainedSamples(demo);
                it.remove();
            }
        }
    }

    /** The Goertzel sums of the frequencies are independent: split them over the cores. */
    private static double[] magnitudeDb(float[] response, double[] frequencies, int rate) {
        int parts = Math.min(8, Runtime.getRuntime().availableProcessors());
        int size = (frequencies.length + parts - 1) / parts;
        double[] db = new double[frequencies.length];
        IntStream.range(0, parts).parallel().forEach(p -> {
            int from = Math.min(frequencies.length, p * size);
            int to = Math.min(frequencies.length, from + size);
            double[] part = ResponseMeasurement.magnitudeDb(response, Arrays.copyOfRange(frequencies, from, to), rate);
            System.arraycopy(part, 0, db, from, part.length);
        });
        return db;
    }
}
