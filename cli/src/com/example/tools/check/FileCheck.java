package com.example.tools.check;

import com.example.tools.audio.LevelMeter;
import com.example.tools.audio.LevelTrace;
import com.example.tools.audio.Loudness;
import com.example.tools.audio.TruePeak;
import com.example.tools.audio.WavSource;
import com.example.tools.cli.RenderTool;
import com.example.tools.cli.WarmUp;
import com.example.tools.library.CountingChain;
import com.example.tools.library.PlainReason;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * One file through one chain, streamed block by block through a fresh
 * {@link CountingChain}, and the figures corvassa-check reports for it. A
 * file that cannot be read keeps the reason instead.
 */
public final class FileCheck {
    public final String file;
    public final CheckConfig config;
    public String error;  // null when read to its end
    public long frames;
    int channels;
    public int rate;
    double peakDb;
    public double truePeakDb;
    public long overFullScale;
    public long clippedInChain;
    public double lufsIn;
    public double lufsOut;
    public boolean endsEarly;
    LevelTrace trace;  // kept for the worst files of a config only

    public FileCheck(String file, CheckConfig config) {
        this.file = file;
        this.config = config;
    }

    public double lufsChange() {
        return lufsOut - lufsIn;
    }

    /** Worse first: more samples clipped inside the chain, then a higher true peak, then by path. */
    public static int worseFirst(FileCheck a, FileCheck b) {
        if (a.clippedInChain != b.clippedInChain) return Long.compare(b.clippedInChain, a.clippedInChain);
        int peak = Double.compare(b.truePeakDb, a.truePeakDb);
        return peak != 0 ? peak : a.file.compareTo(b.file);
    }

    /**
     * Reads and processes the file, after warmUp's first seconds of it when
     * it is requested; a read failure is kept as the reason, never thrown.
     */
    public static FileCheck run(String file, CheckConfig config, int blockFrames, WarmUp warmUp) {
        FileCheck check = new FileCheck(file, config);
        Path path = Path.of(file);
        if (!Files.isRegularFile(path)) {
            check.error = Files.isDirectory(path) ? "it is a folder"
                    : Files.exists(path) ? "not a regular file" : "no such file";
            return check;
        }
        try (WavSource source = WavSource.open(path)) {
            check.measure(source, blockFrames, warmUp.requested() ? warmUp : null);
        } catch (IOException e) {
            check.error = PlainReason.of(e);
        }
        return check;
    }

    private void measure(WavSource source, int blockFrames, WarmUp warmUp) throws IOException {
        channels = source.channels();
        rate = source.sampleRate();
        long blockSamples = (long) blockFrames * channels;
        if (blockSamples > RenderTool.MAX_BLOCK_SAMPLES) {
            throw new IOException("a block of " + blockFrames + " frames of " + channels
                    + " channels is more than one processAudio call takes");
        }
        float[] block = new float[(int) blockSamples];
        LevelMeter out = new LevelMeter();
        TruePeak truePeak = new TruePeak(channels);
        Loudness in = new Loudness(channels, rate);
        Loudness processed = new Loudness(channels, rate);
        LevelTrace levels = new LevelTrace(rate);
        try (CountingChain chain = config.openChain()) {
            if (warmUp != null) {
                try (WavSource first = WavSource.open(Path.of(file))) {
                    warmUp.feed(first, blockFrames, (samples, ch, r) -> chain.process(samples, samples.length, ch, r));
                }
            }
            int n;
            while ((n = source.read(block)) > 0) {
                int count = n * channels;
                in.add(block, count);
                long clipped = chain.process(block, count, channels, rate);
                out.add(block, count);
                truePeak.add(block, count);
                processed.add(block, count);
                levels.add(frames, block, count, channels, clipped);
                clippedInChain += clipped;
                frames += n;
            }
        }
        peakDb = out.peakDb();
        truePeakDb = truePeak.peakDb();
        overFullScale = out.aboveFullScale();
        lufsIn = in.integrated();
        lufsOut = processed.integrated();
        endsEarly = source.endsEarly();
        trace = levels;
    }
}
