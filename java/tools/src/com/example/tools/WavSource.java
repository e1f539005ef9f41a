package com.example.tools;

import java.io.IOException;
import java.nio.file.Path;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import javax.sound.sampled.UnsupportedAudioFileException;

/** A WAV file read through javax.sound.sampled. */
final class WavSource implements SampleSource {
    private final AudioInputStream stream;
    private final AudioFormat format;
    private final SampleCodec codec;
    private byte[] bytes = new byte[0];

    private WavSource(AudioInputStream stream, SampleCodec codec) {
        this.stream = stream;
        this.format = stream.getFormat();
        this.codec = codec;
    }

    /** Opens a file; an IOException names why it cannot be read. */
    static WavSource open(Path file) throws IOException {
        AudioInputStream stream;
        try {
            stream = AudioSystem.getAudioInputStream(file.toFile());
        } catch (UnsupportedAudioFileException e) {
            throw new IOException("not a WAV file this tool can read");
        }
        AudioFormat format = stream.getFormat();
        SampleCodec codec = SampleCodec.forFormat(format);
        if (codec == null || format.getChannels() < 1 || stream.getFrameLength() < 0) {  // length unknown
            stream.close();
            throw new IOException("unsupported sample format " + format);
        }
        return new WavSource(stream, codec);
    }

    @Override
    public int channels() {
        return format.getChannels();
    }

    @Override
    public int sampleRate() {
        return Math.round(format.getSampleRate());
    }

    @Override
    public long frames() {
        return stream.getFrameLength();
    }

    @Override
    public String describe() {
        String kind = format.getEncoding().equals(AudioFormat.Encoding.PCM_FLOAT) ? "float" : "PCM";
        return String.format("%d ch, %d Hz, %s %d-bit, %.2f s", channels(), sampleRate(), kind,
                format.getSampleSizeInBits(), frames() / (double) sampleRate());
    }

    @Override
    public int read(float[] samples) throws IOException {
        int frameBytes = format.getFrameSize();
        int wanted = samples.length / channels() * frameBytes;
        if (bytes.length < wanted) bytes = new byte[wanted];
        int filled = 0;
        while (filled < wanted) {
            int n = stream.read(bytes, filled, wanted - filled);
            if (n < 0) break;
            filled += n;
        }
        int frames = filled / frameBytes;
        codec.decode(bytes, samples, frames * channels());
        return frames;
    }

    @Override
    public void close() throws IOException {
        stream.close();
    }
}
