package com.example.tools.audio;

import java.io.BufferedOutputStream;
import java.io.Closeable;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.channels.SeekableByteChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * Writes WAV files that common tools read without a warning: 32-bit IEEE
 * float with the 18-byte fmt chunk and a fact chunk, or 16-bit PCM, and
 * WAVE_FORMAT_EXTENSIBLE with a channel mask for more than two channels.
 *
 * <p>Written to a file, the header is rewritten with the real length when the
 * writer is finished; written to a stream (a pipe), the header states the
 * length given up front, or the customary 0xFFFFFFFF when it is unknown.
 */
public final class WavWriter implements Closeable {
    public enum Format {
        FLOAT32(32, 3),
        PCM16(16, 1);

        final int bits;
        final int tag;

        Format(int bits, int tag) {
            this.bits = bits;
            this.tag = tag;
        }

        public int bytesPerSample() {
            return bits / 8;
        }
    }

    /** A length not known when the header is written. */
    static final long UNKNOWN_LENGTH = -1;

    private static final int EXTENSIBLE_TAG = 0xFFFE;
    private static final long MAX_U32 = 0xFFFFFFFFL;
    private static final long MAX_RIFF_BYTES = MAX_U32;
    private static final int MAX_U16 = 0xFFFF;
    // Samples encoded at a time, so a block of any size needs only a small byte array.
    private static final int WRITE_SAMPLES = 1 << 14;
    // The fixed tail of the KSDATAFORMAT_SUBTYPE GUIDs; the format tag comes first.
    private static final byte[] SUBTYPE_TAIL = {
        0x00, 0x00, 0x10, 0x00, (byte) 0x80, 0x00, 0x00, (byte) 0xAA, 0x00, 0x38, (byte) 0x9B, 0x71
    };
    // Speaker positions of the usual layouts for 3 to 8 channels (3.0, 4.0,
    // 5.0, 5.1, 6.1, 7.1); other counts name no positions.
    private static final int[] CHANNEL_MASKS = {0, 0x4, 0x3, 0x7, 0x107, 0x37, 0x3F, 0x13F, 0x63F};

    private final Format format;
    private final int channels;
    private final int rate;
    private final OutputStream out;
    private final SeekableByteChannel file;  // null when writing to a stream
    private final long declaredFrames;
    private byte[] bytes = new byte[0];
    private long frames;

    private WavWriter(OutputStream out, SeekableByteChannel file, Format format, int channels, int rate, long frames)
            throws IOException {
        this.out = out;
        this.file = file;
        this.format = format;
        this.channels = channels;
        this.rate = rate;
        this.declaredFrames = frames;
        out.write(header(format, channels, rate, frames));
    }

    /** A writer into a stream whose header states frames (or UNKNOWN_LENGTH); nothing is rewritten later. */
    public static WavWriter toStream(OutputStream out, Format format, int channels, int rate, long frames)
            throws IOException {
        checkHeader(format, channels, rate);
        checkSize(format, channels, frames);
        return new WavWriter(new BufferedOutputStream(out, 1 << 16), null, format, channels, rate, frames);
    }

    /**
     * A writer into an open, empty file; finish() writes the real length into
     * its header. The writer closes the channel, also when this fails.
     */
    public static WavWriter toFile(SeekableByteChannel channel, Format format, int channels, int rate) throws IOException {
        try {
            checkHeader(format, channels, rate);
            OutputStream stream = new BufferedOutputStream(Channels.newOutputStream(channel), 1 << 16);
            return new WavWriter(stream, channel, format, channels, rate, UNKNOWN_LENGTH);
        } catch (IOException e) {
            channel.close();
            throw e;
        }
    }

    /** Writes a whole file at once (replaced if it exists). */
    public static void write(Path path, float[] samples, int channels, int rate, Format format) throws IOException {
        FileChannel channel = FileChannel.open(path, StandardOpenOption.WRITE, StandardOpenOption.CREATE,
                StandardOpenOption.TRUNCATE_EXISTING);
        try (WavWriter writer = toFile(channel, format, channels, rate)) {
            writer.write(samples, samples.length);
            writer.finish();
        }
    }

    /**
     * Refuses a format whose fields a WAV header cannot hold: a frame (the
     * block align) of more than 65535 bytes, or more than 2^32-1 bytes a
     * second. The message is the reason, in plain words.
     */
    public static void checkHeader(Format format, int channels, int rate) throws IOException {
        String reason = headerProblem(format, channels, rate);
        if (reason != null) throw new IOException(reason);
    }

    /** True when a WAV header holds the format's fields. */
    public static boolean holds(Format format, int channels, int rate) {
        return headerProblem(format, channels, rate) == null;
    }

    private static String headerProblem(Format format, int channels, int rate) {
        long blockAlign = (long) channels * format.bytesPerSample();
        String kind = format == Format.FLOAT32 ? "32-bit float" : "16-bit PCM";
        if (blockAlign > MAX_U16) {
            return channels + " channels of " + kind + " make frames of " + blockAlign + " bytes, more than the "
                    + MAX_U16 + " a WAV header holds";
        }
        long byteRate = rate * blockAlign;
        if (byteRate > MAX_U32) {
            return rate + " Hz with frames of " + blockAlign + " bytes make " + byteRate + " bytes a second, more than"
                    + " the " + MAX_U32 + " a WAV header holds";
        }
        return null;
    }

    /**
     * Appends count interleaved samples (whole frames); 16-bit samples are
     * rounded to the nearest step and clipped. Returns how many were clipped.
     */
    public int write(float[] samples, int count) throws IOException {
        checkSize(format, channels, frames + count / channels);
        int clipped = 0;
        for (int start = 0; start < count; start += WRITE_SAMPLES) {
            int n = Math.min(WRITE_SAMPLES, count - start);
            int size = n * format.bytesPerSample();
            if (bytes.length < size) bytes = new byte[size];
            if (format == Format.PCM16) {
                clipped += SampleCodec.encodePcm16(samples, start, n, bytes);
            } else {
                SampleCodec.encodeFloat32(samples, start, n, bytes);
            }
            out.write(bytes, 0, size);
        }
        frames += count / channels;
        return clipped;
    }

    long frames() {
        return frames;
    }

    /** True when a stream's header states another length than was written. */
    public boolean headerDisagrees() {
        return file == null && declaredFrames != UNKNOWN_LENGTH && declaredFrames != frames;
    }

    /** Flushes, and in a file writes the real length into the header. */
    public void finish() throws IOException {
        out.flush();
        if (file != null) {
            ByteBuffer header = ByteBuffer.wrap(header(format, channels, rate, frames));
            file.position(0);
            while (header.hasRemaining()) file.write(header);
            if (file instanceof FileChannel) ((FileChannel) file).force(false);
        }
    }

    @Override
    public void close() throws IOException {
        if (file != null) {
            file.close();
        } else {
            out.flush();
        }
    }

    /** The header of a file of frames frames (UNKNOWN_LENGTH: every size field 0xFFFFFFFF). */
    public static byte[] header(Format format, int channels, int rate, long frames) {
        boolean extensible = channels > 2;
        boolean fact = format == Format.FLOAT32;
        int fmtSize = fmtSize(format, channels);
        int headerSize = headerSize(format, channels);
        int blockAlign = channels * format.bytesPerSample();
        long dataBytes = frames * blockAlign;
        ByteBuffer b = ByteBuffer.allocate(headerSize).order(ByteOrder.LITTLE_ENDIAN);
        b.put(ascii("RIFF")).putInt(size(frames, headerSize - 8 + dataBytes)).put(ascii("WAVE"));
        b.put(ascii("fmt ")).putInt(fmtSize);
        b.putShort((short) (extensible ? EXTENSIBLE_TAG : format.tag)).putShort((short) channels);
        b.putInt(rate).putInt((int) ((long) rate * blockAlign));
        b.putShort((short) blockAlign).putShort((short) format.bits);
        if (extensible) {
            b.putShort((short) 22).putShort((short) format.bits).putInt(channelMask(channels));
            b.putInt(format.tag).put(SUBTYPE_TAIL);
        } else if (fact) {
            b.putShort((short) 0);
        }
        if (fact) b.put(ascii("fact")).putInt(4).putInt(size(frames, frames));
        b.put(ascii("data")).putInt(size(frames, dataBytes));
        return b.array();
    }

    private static int fmtSize(Format format, int channels) {
        return channels > 2 ? 40 : format == Format.FLOAT32 ? 18 : 16;
    }

    /** RIFF and WAVE, the fmt chunk, the fact chunk of float files, and the data chunk's own header. */
    private static int headerSize(Format format, int channels) {
        return 12 + 8 + fmtSize(format, channels) + (format == Format.FLOAT32 ? 12 : 0) + 8;
    }

    static int channelMask(int channels) {
        return channels < CHANNEL_MASKS.length ? CHANNEL_MASKS[channels] : 0;
    }

    private static int size(long frames, long value) {
        return frames == UNKNOWN_LENGTH ? -1 : (int) value;
    }

    private static void checkSize(Format format, int channels, long frames) throws IOException {
        if (frames == UNKNOWN_LENGTH) return;
        long bytes = frames * channels * format.bytesPerSample() + headerSize(format, channels);
        if (bytes > MAX_RIFF_BYTES) throw new IOException("the output would exceed the 4 GiB a WAV file can hold");
    }

    private static byte[] ascii(String tag) {
        return tag.getBytes(StandardCharsets.US_ASCII);
    }
}
