package com.example.tuner;

import java.util.Locale;

/**
 * The name a download is saved under: the audio's name and where the values
 * came from, e.g. "demo-piece-warm-float32.wav". Both parts come from the
 * page (the audio's name from an upload), so only letters, digits, '.', '_'
 * and '-' are kept: no path separator, no leading dot, no control or
 * quoting character reaches the header or the user's folder.
 */
final class DownloadName {
    static final int MAX_PART = 60;

    private DownloadName() {}

    static String of(String audioName, String presetName, String format) {
        return part(withoutExtension(audioName, ".wav", ".wave"), "audio") + "-"
                + part(withoutExtension(presetName, ".conf"), "values") + "-" + format + ".wav";
    }

    /** Runs of other characters become one '-'; dots and dashes at either end go; empty gives the fallback. */
    static String part(String text, String fallback) {
        StringBuilder out = new StringBuilder();
        for (char c : (text == null ? "" : text).toCharArray()) {
            boolean safe = c < 0x80 && (Character.isLetterOrDigit(c) || c == '.' || c == '_' || c == '-');
            if (safe) out.append(c);
            else if (out.length() > 0 && out.charAt(out.length() - 1) != '-') out.append('-');
        }
        int from = 0;
        int to = Math.min(out.length(), MAX_PART);
        while (from < to && isEdge(out.charAt(from))) from++;
        while (to > from && isEdge(out.charAt(to - 1))) to--;
        return from == to ? fallback : out.substring(from, to);
    }

    private static boolean isEdge(char c) {
        return c == '-' || c == '.';
    }

    private static String withoutExtension(String name, String... extensions) {
        if (name == null) return "";
        String lower = name.toLowerCase(Locale.ROOT);
        for (String extension : extensions) {
            if (lower.endsWith(extension)) return name.substring(0, name.length() - extension.length());
        }
        return name;
    }
}
