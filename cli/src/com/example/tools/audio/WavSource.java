package com.example.tools.audio;

import java.io.BufferedInputStream;
import java.io.EOFException;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.sound.sampled.AudioFormat;

/**
 * A WAV file or stream: PCM of 8, 16, 24 or 32 bits or 32-bit float, plain or
 * WAVE_FORMAT_EXTENSIBLE. The header is read here rather than through
 * javax.sound.sampled so that a file shorter than its header says, and a
 * stream whose header gives no length (0xFFFFFFFF, as pipes carry), are told
 * apart from complete files.
 */
public final class WavSource implements SampleSource {
    private static final long UNKNOWN_SIZE = 0xFFFFFFFFL;
    private static final int PCM_TAG = 1;
    private static final int FLOAT_TAG = 3;
    private static final int EXTENSIBLE_TAG = 0xFFFE;
    // The walk to the samples is bounded, so a stream of empty or huge
    // chunks (a header and then zeros, say) is refused at once rather than
    // read to its end. Real files carry a handful of chunks, a few of them
    // (cover art, markers) up to some megabytes.
    public static final int MAX_CHUNKS_BEFORE_DATA = 1000;
    static final long MAX_BYTES_BEFORE_DATA = 64L << 20;
    // Bytes decoded at a time: a block of many channels never needs one huge byte array.
    private static final int READ_BYTES = 1 << 16;

    private final InputStream in;
    private final SampleCodec codec;
    private final int channels;
    private final int rate;
    private final int bits;
    private final boolean isFloat;
    private final int frameBytes;
    private final long declaredFrames;   // -1: the header gives no length
    private final long availableFrames;  // -1: not known before reading (a stream)
    private byte[] bytes = new byte[0];
    private long framesRead;
    private boolean endedEarly;

    private WavSource(InputStream in, Header h, long availableFrames) {
        this.in = in;
        this.codec = h.codec;
        this.channels = h.channels;
        this.rate = h.rate;
        this.bits = h.bits;
        this.isFloat = h.tag == FLOAT_TAG;
        this.frameBytes = h.blockAlign;
        this.declaredFrames = h.dataBytes == UNKNOWN_SIZE ? -1 : h.dataBytes / h.blockAlign;
        this.availableFrames = availableFrames;
    }

    /** Opens a file; an IOException says in plain words why it cannot be read. */
    public static WavSource open(Path file) throws IOException {
        // A FIFO or a device has no size: it is read like a stream.
        long size = Files.isRegularFile(file) ? Files.size(file) : -1;
        // FileInputStream, not Files.newInputStream: its available() works on a pipe too.
        InputStream in = new BufferedInputStream(new FileInputStream(file.toFile()), 1 << 16);
        try {
            Header h = Header.read(in);
            return new WavSource(in, h, size < 0 ? -1 : Math.max(0, size - h.length) / h.blockAlign);
        } catch (IOException e) {
            in.close();
            throw e;
        }
    }

    /** Reads a WAV stream (standard input); its length is what the header says, or unknown. */
    public static WavSource open(InputStream stream) throws IOException {
        InputStream in = new BufferedInputStream(stream, 1 << 16);
        return new WavSource(in, Header.read(in), -1);
    }

    @Override
    public int channels() {
        return channels;
    }

    @Override
    public int sampleRate() {
        return rate;
    }

    /** The frames there are to read, or -1 when a stream gives no length. */
    @Override
    public long frames() {
        if (availableFrames < 0) return declaredFrames;
        return declaredFrames < 0 ? availableFrames : Math.min(declaredFrames, availableFrames);
    }

    /** The frames the header declares, or -1 when it gives no length. */
    public long declaredFrames() {
        return declaredFrames;
    }

    /** True when the data ends (or is known to end) before the length its header declares. */
    public boolean endsEarly() {
        return endedEarly || (declaredFrames >= 0 && availableFrames >= 0 && availableFrames < declaredFrames);
    }

    public long framesRead() {
        return framesRead;
    }

    @Override
    public String describe() {
        String kind = isFloat ? "float" : "PCM";
        long frames = frames();
        String length = frames < 0 ? "length not in the header" : seconds(frames) + " s";
        if (endsEarly()) {
            long present = availableFrames >= 0 ? frames : framesRead;
            length = seconds(present) + " s of " + seconds(declaredFrames) + " s";
        }
        return String.format("%d ch, %d Hz, %s %d-bit, %s", channels, rate, kind, bits, length);
    }

    public String seconds(long frames) {
        return String.format("%.2f", frames / (double) rate);
    }

    @Override
    public int read(float[] samples) throws IOException {
        long wantedFrames = samples.length / channels;
        if (declaredFrames >= 0) wantedFrames = Math.min(wantedFrames, declaredFrames - framesRead);
        // Whole frames at a time, so the byte array stays small however long the block.
        int framesPerRead = Math.max(1, READ_BYTES / frameBytes);
        if (bytes.length < framesPerRead * frameBytes) bytes = new byte[framesPerRead * frameBytes];
        int frames = 0;
        while (frames < wantedFrames) {
            int want = (int) Math.min(framesPerRead, wantedFrames - frames);
            int got = readFrames(want);
            codec.decode(bytes, samples, frames * channels, got * channels);
            frames += got;
            if (got < want) break;
        }
        framesRead += frames;
        return frames;
    }

    /** Reads up to count whole frames into bytes; fewer only at the end of the data. */
    private int readFrames(int count) throws IOException {
        int wanted = count * frameBytes;
        int filled = 0;
        while (filled < wanted) {
            int n = in.read(bytes, filled, wanted - filled);
            if (n < 0) {
                if (declaredFrames >= 0) endedEarly = true;
                break;
            }
            filled += n;
        }
        return filled / frameBytes;
    }

    @Override
    public void close() throws IOException {
        in.close();
    }

    /** The chunks before the samples: format and data size. */
    private static final class Header {
        int tag;
        int channels;
        int rate;
        int blockAlign;
        int bits;
        long dataBytes;
        long length;  // bytes up to the first sample
        SampleCodec codec;

        static Header read(InputStream in) throws IOException {
            Header h = new Header();
            try {
                h.parse(in);
            } catch (EOFException e) {
                throw new IOException("the file ends inside its WAV header");
            }
            return h;
        }

        private void parse(InputStream in) throws IOException {
            String riff = tag(in);
            if (!riff.equals("RIFF")) {
                throw new IOException(riff.equals("RF64") || riff.equals("RIFX")
                        ? "a " + riff + " file, which this tool does not read" : "not a WAV file");
            }
            u32(in);
            if (!tag(in).equals("WAVE")) throw new IOException("not a WAV file (RIFF, but not WAVE)");
            length = 12;
            boolean haveFormat = false;
            for (int chunks = 0;; chunks++) {
                if (chunks == MAX_CHUNKS_BEFORE_DATA) {
                    throw new IOException("more than " + MAX_CHUNKS_BEFORE_DATA + " chunks before the samples");
                }
                String id = tag(in);
                long size = u32(in);
                length += 8;
                if (!id.equals("data") && length + size > MAX_BYTES_BEFORE_DATA) {
                    throw new IOException("more than " + (MAX_BYTES_BEFORE_DATA >> 20)
                            + " MiB of chunks before the samples");
                }
                if (id.equals("data")) {
                    if (!haveFormat) throw new IOException("no fmt chunk before the samples");
                    dataBytes = size;
                    return;
                }
                if (id.equals("fmt ")) {
                    readFormat(in, size);
                    haveFormat = true;
                } else {
                    skip(in, size);
                }
                if ((size & 1) != 0) skip(in, 1);  // chunks are padded to an even size
                length += size + (size & 1);
            }
        }

        private void readFormat(InputStream in, long size) throws IOException {
            if (size < 16 || size > 1024) throw new IOException("a broken fmt chunk");
            byte[] f = in.readNBytes((int) size);
            if (f.length < size) throw new EOFException();
            tag = u16(f, 0);
            channels = u16(f, 2);
            long declaredRate = u32(f, 4);
            if (declaredRate > Integer.MAX_VALUE) {
                throw new IOException("a sample rate of " + declaredRate + " Hz, above the " + Integer.MAX_VALUE
                        + " Hz this tool handles");
            }
            rate = (int) declaredRate;
            blockAlign = u16(f, 12);
            bits = u16(f, 14);
            if (tag == EXTENSIBLE_TAG && size >= 40) tag = u16(f, 24);  // the sub-format GUID starts with the tag
            if (channels < 1) throw new IOException("no channels in the fmt chunk");
            if (rate < 1) throw new IOException("a sample rate of 0 Hz");
            AudioFormat.Encoding encoding = tag == FLOAT_TAG ? AudioFormat.Encoding.PCM_FLOAT
                    : bits == 8 ? AudioFormat.Encoding.PCM_UNSIGNED : AudioFormat.Encoding.PCM_SIGNED;
            codec = tag == PCM_TAG || tag == FLOAT_TAG
                    ? SampleCodec.forFormat(new AudioFormat(encoding, rate, bits, channels, blockAlign, rate, false))
                    : null;
            if (codec == null) {
                String kind = tag == FLOAT_TAG ? "float" : tag == PCM_TAG ? "PCM" : "format " + tag;
                throw new IOException(kind + " samples of " + bits + " bits, which this tool does not read"
                        + " (it reads 8-, 16-, 24- and 32-bit PCM and 32-bit float)");
            }
            if (blockAlign != channels * codec.bytesPerSample()) throw new IOException("a broken fmt chunk");
        }

        private static String tag(InputStream in) throws IOException {
            byte[] b = in.readNBytes(4);
            if (b.length < 4) throw new EOFException();
            return new String(b, StandardCharsets.ISO_8859_1);
        }

        private static long u32(InputStream in) throws IOException {
            byte[] b = in.readNBytes(4);
            if (b.length < 4) throw new EOFException();
            return u32(b, 0);
        }

        private static long u32(byte[] b, int at) {
            return (b[at] & 0xffL) | (b[at + 1] & 0xffL) << 8 | (b[at + 2] & 0xffL) << 16 | (b[at + 3] & 0xffL) << 24;
        }

        private static int u16(byte[] b, int at) {
            return (b[at] & 0xff) | (b[at + 1] & 0xff) << 8;
        }

        /** Skips by reading: a pipe cannot seek. */
        private static void skip(InputStream in, long n) throws IOException {
            byte[] scratch = new byte[8192];
            for (long left = n; left > 0;) {
                int read = in.read(scratch, 0, (int) Math.min(left, scratch.length));
                if (read < 0) throw new EOFException();
                left -= read;
            }
        }
    }
}
