package com.example.tools.measure;

import com.example.tools.audio.WavSource;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * The sweep's WAV file: 24-bit PCM (which players on phones read, and fine
 * enough for a noise floor far below any recording's), and after the
 * samples a LIST INFO chunk whose comment (ICMT) holds the sweep's
 * parameters, so that the analysis rebuilds the very signal that was played.
 */
public final class SweepFile {
    private static final int BYTES = 3;
    /** The description is short; anything longer is not one. */
    private static final int MAX_COMMENT = 4096;

    private SweepFile() {}

    /** Writes the signal to a stream, header, samples and the description. */
    public static void write(SweepSignal sweep, OutputStream out) throws IOException {
        float[] frames = sweep.frames();
        byte[] comment = (sweep.describe() + "\0").getBytes(StandardCharsets.US_ASCII);
        int commentSize = comment.length + (comment.length & 1);
        int listSize = 4 + 8 + commentSize;
        long dataBytes = (long) frames.length * BYTES;
        long riffSize = 4 + (8 + 16) + (8 + dataBytes + (dataBytes & 1)) + (8 + listSize);
        ByteBuffer h = ByteBuffer.allocate(44).order(ByteOrder.LITTLE_ENDIAN);
        h.put(ascii("RIFF")).putInt((int) riffSize).put(ascii("WAVE"));
        h.put(ascii("fmt ")).putInt(16).putShort((short) 1).putShort((short) sweep.channels).putInt(sweep.rate)
                .putInt(sweep.rate * sweep.channels * BYTES).putShort((short) (sweep.channels * BYTES))
                .putShort((short) (8 * BYTES));
        h.put(ascii("data")).putInt((int) dataBytes);
        out.write(h.array());
        byte[] block = new byte[BYTES * 8192];
        for (int start = 0; start < frames.length; start += 8192) {
            int n = Math.min(8192, frames.length - start);
            for (int k = 0; k < n; k++) {
                int v = (int) Math.round(frames[start + k] * SweepSignal.PCM_STEPS);
                v = Math.max(-(1 << 23), Math.min((1 << 23) - 1, v));
                block[3 * k] = (byte) v;
                block[3 * k + 1] = (byte) (v >> 8);
                block[3 * k + 2] = (byte) (v >> 16);
            }
            out.write(block, 0, BYTES * n);
        }
        if ((dataBytes & 1) != 0) out.write(0);
        ByteBuffer list = ByteBuffer.allocate(8 + listSize).order(ByteOrder.LITTLE_ENDIAN);
        list.put(ascii("LIST")).putInt(listSize).put(ascii("INFO")).put(ascii("ICMT")).putInt(comment.length)
                .put(comment);
        out.write(list.array());
        out.flush();
    }

    /**
     * The sweep a file was written for, from its description; null when the
     * file holds none (another program's file, or one converted since).
     */
    public static SweepSignal describedBy(Path file) throws IOException {
        try (FileChannel channel = FileChannel.open(file, StandardOpenOption.READ)) {
            ByteBuffer head = read(channel, 0, 12);
            if (head == null || !tag(head, 0).equals("RIFF") || !tag(head, 8).equals("WAVE")) return null;
            long at = 12;
            for (int chunks = 0; chunks < WavSource.MAX_CHUNKS_BEFORE_DATA; chunks++) {
                ByteBuffer c = read(channel, at, 8);
                if (c == null) return null;
                String id = tag(c, 0);
                long size = c.getInt(4) & 0xFFFFFFFFL;
                if (id.equals("LIST") && size >= 12 && size <= MAX_COMMENT) {
                    SweepSignal s = comment(read(channel, at + 8, (int) size));
                    if (s != null) return s;
                }
                at += 8 + size + (size & 1);
            }
            return null;
        }
    }

    private static SweepSignal comment(ByteBuffer list) {
        if (list == null || !tag(list, 0).equals("INFO")) return null;
        for (int at = 4; at + 8 <= list.limit();) {
            String id = tag(list, at);
            int size = list.getInt(at + 4);
            if (size < 0 || at + 8 + size > list.limit()) return null;
            if (id.equals("ICMT")) {
                String text = new String(list.array(), at + 8, size, StandardCharsets.US_ASCII);
                int end = text.indexOf('\0');
                return SweepSignal.parse(end < 0 ? text : text.substring(0, end));
            }
            at += 8 + size + (size & 1);
        }
        return null;
    }

    private static ByteBuffer read(FileChannel channel, long at, int n) throws IOException {
        ByteBuffer b = ByteBuffer.allocate(n).order(ByteOrder.LITTLE_ENDIAN);
        while (b.hasRemaining()) {
            if (channel.read(b, at + b.position()) < 0) return null;
        }
        b.flip();
        return b;
    }

    private static String tag(ByteBuffer b, int at) {
        return new String(b.array(), at, 4, StandardCharsets.ISO_8859_1);
    }

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }
}
