package com.example.tools.cli;

import java.io.IOException;
import java.net.URI;
import java.net.URISyntaxException;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * File names as messages show them (on one line, whatever bytes the name
 * holds), and names given on the command line whose bytes the platform
 * cannot decode: the JVM turns each such byte into U+FFFD, so the name no
 * longer reaches the file. Their bytes are read back from the process's own
 * command line, where the system keeps them.
 */
final class Names {
    private static final Map<String, byte[]> RAW = new HashMap<>();

    private Names() {}

    /**
     * Keeps the bytes of each argument the JVM could not decode, from
     * /proc/self/cmdline (the program's arguments are its last ones). Where
     * the system has no such file, nothing is kept.
     */
    static void rememberArguments(String[] args) {
        boolean lossy = false;
        for (String a : args) lossy |= isUndecodable(a);
        if (!lossy) return;
        byte[] all;
        try {
            all = Files.readAllBytes(Path.of("/proc/self/cmdline"));
        } catch (IOException | RuntimeException e) {
            return;
        }
        List<byte[]> words = new ArrayList<>();
        int start = 0;
        for (int i = 0; i < all.length; i++) {
            if (all[i] == 0) {
                words.add(Arrays.copyOfRange(all, start, i));
                start = i + 1;
            }
        }
        if (words.size() < args.length) return;
        List<byte[]> mine = words.subList(words.size() - args.length, words.size());
        for (int i = 0; i < args.length; i++) {
            byte[] raw = mine.get(i);
            if (!isUndecodable(args[i]) || !new String(raw, StandardCharsets.UTF_8).equals(args[i])) continue;
            synchronized (RAW) {
                RAW.put(args[i], raw);
                // "--option=VALUE": the value alone, as the option's field holds it.
                int eq = args[i].indexOf('=');
                if (args[i].startsWith("--") && eq > 0) {
                    RAW.put(args[i].substring(eq + 1), Arrays.copyOfRange(raw, eq + 1, raw.length));
                }
            }
        }
    }

    /**
     * The path of an input named on the command line: for a name the
     * platform could not decode, the file its bytes name (a file URI carries
     * them), where they are known; else the name as it is.
     */
    static Path input(String name) {
        byte[] raw;
        synchronized (RAW) {
            raw = RAW.get(name);
        }
        if (raw == null) return Path.of(name);
        StringBuilder uri = new StringBuilder("file://");
        if (raw.length == 0 || raw[0] != '/') uri.append(percent("/proc/self/cwd/".getBytes(StandardCharsets.UTF_8)));
        uri.append(percent(raw));
        try {
            return Path.of(new URI(uri.toString()));
        } catch (URISyntaxException | RuntimeException e) {
            return Path.of(name);
        }
    }

    private static String percent(byte[] bytes) {
        StringBuilder out = new StringBuilder();
        for (byte b : bytes) {
            int c = b & 0xff;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || "/-._~".indexOf(c) >= 0) {
                out.append((char) c);
            } else {
                out.append(String.format("%%%02X", c));
            }
        }
        return out.toString();
    }

    /**
     * The name with control characters as escapes (\n, \t, \x1b), a
     * backslash doubled, and a character the platform could not decode from
     * the name's bytes (U+FFFD) as \ufffd, so that a message stays one line
     * and says where the name is odd.
     */
    static String shown(String name) {
        byte[] raw;
        synchronized (RAW) {
            raw = RAW.get(name);
        }
        if (raw != null) return shownBytes(raw);
        StringBuilder out = new StringBuilder(name.length());
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            if (c == '\n') out.append("\\n");
            else if (c == '\r') out.append("\\r");
            else if (c == '\t') out.append("\\t");
            else if (c == '\\') out.append("\\\\");
            else if (c < 0x20 || c == 0x7f) out.append(String.format("\\x%02x", (int) c));
            else if (c == '\ufffd' || Character.isISOControl(c) || Character.getType(c) == Character.LINE_SEPARATOR
                    || Character.getType(c) == Character.PARAGRAPH_SEPARATOR) {
                out.append(String.format("\\u%04x", (int) c));
            } else out.append(c);
        }
        return out.toString();
    }

    /** Bytes as UTF-8 where they are, each other byte as \xNN. */
    private static String shownBytes(byte[] raw) {
        StringBuilder out = new StringBuilder();
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        int i = 0;
        while (i < raw.length) {
            int length = sequenceLength(raw[i]);
            String piece = null;
            if (length > 0 && i + length <= raw.length) {
                try {
                    piece = decoder.decode(ByteBuffer.wrap(raw, i, length)).toString();
                } catch (CharacterCodingException e) {
                    piece = null;
                }
            }
            if (piece != null) {
                out.append(shown(piece));
                i += length;
            } else {
                out.append(String.format("\\x%02x", raw[i] & 0xff));
                i++;
            }
        }
        return out.toString();
    }

    private static int sequenceLength(byte first) {
        int b = first & 0xff;
        if (b < 0x80) return 1;
        if (b >= 0xc2 && b < 0xe0) return 2;
        if (b >= 0xe0 && b < 0xf0) return 3;
        if (b >= 0xf0 && b < 0xf5) return 4;
        return 0;
    }

    /** Whether the platform lost some of the name's bytes when it decoded it (they are not in its encoding). */
    static boolean isUndecodable(String name) {
        return name.indexOf('\ufffd') >= 0;
    }
}
