package com.example.tools.library;

import java.util.List;

/**
 * The native methods of the tools' own library, {@code libcorvassa_tools.so}
 * (never loaded by an app): the library's own configuration reading and the
 * settings its effects hold, from the same core as {@code libcorvassa.so}.
 * The public faces are {@link ConfigFile} and {@link ChainSettings}; the
 * arrays' layouts below are theirs alone. Every call stands alone, so calls
 * may come from any thread.
 */
final class ToolsLibrary {
    static {
        System.loadLibrary("corvassa_tools");
    }

    /** readConfigFile: read, cannot be read, a regular file over the size limit. */
    static final int READ = 0;
    static final int UNREADABLE = 1;
    static final int TOO_LARGE = 2;

    /**
     * readConfigLines, per line: status (the ordinal of {@link ConfigFile.Status}),
     * field (-1 for none), the value's float bits, then start and end offsets
     * in the contents of the line, the key, the text passed over in the key,
     * and the text passed over after the number.
     */
    static final int LINE_INTS = 11;

    /**
     * chainSettings: the head's floats, then each band's, in the order
     * settingsLayout names them; the names are the only thing the two sides
     * share ({@link ChainSettings} finds its offsets by them).
     */
    static final List<String> SETTINGS_HEAD = layout(false);
    static final List<String> SETTINGS_BAND = layout(true);

    private static List<String> layout(boolean band) {
        String[] names = settingsLayout(band);
        if (names == null) throw new OutOfMemoryError("no memory for the settings layout");
        return List.of(names);
    }

    private ToolsLibrary() {}

    /** The largest configuration file the library reads, in bytes. */
    static native int maxConfigBytes();

    /** Per value of the library's table: its key, label and effect class (three strings each). */
    static native String[] valueTexts();

    /** Per value of the library's table: minimum, maximum, default, band centre in Hz or 0 (four floats each). */
    static native float[] valueNumbers();

    /** The names of chainSettings' floats: those of the head, or of one band. */
    static native String[] settingsLayout(boolean band);

    /** Reads the file as the loader does (no log line); contents[0] gets its bytes when READ. */
    static native int readConfigFile(String path, byte[][] contents);

    /** Every line of a file's contents as the loader reads it (LINE_INTS each), or null without memory. */
    static native int[] readConfigLines(byte[] contents);

    /**
     * The settings of a processor built from the sixteen values for the
     * device, after its fan-out when mapped; null for a length other than
     * the table's count.
     */
    static native float[] chainSettings(float[] values, String device, boolean mapped, int sampleRate);
}
