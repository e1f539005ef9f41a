package com.example.tools;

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
     * chainSettings: whether the device is a tablet (1 or 0); bass, treble,
     * clarity as (weight, coefficient); width,
     * volume gain, threshold, ratio, attack time, release time, attack and
     * release coefficient at the rate; then per band frequency, gain A,
     * bypassed (1 or 0), b0, k, b2, a2 at the rate.
     */
    static final int SETTINGS_HEAD = 15;
    static final int BAND_FLOATS = 7;

    private ToolsLibrary() {}

    /** The largest configuration file the library reads, in bytes. */
    static native int maxConfigBytes();

    /** The sixteen keys of a config file, in the order of the values (the six, then eq1 .. eq10). */
    static native String[] configKeys();

    /** Reads the file as the loader does (no log line); contents[0] gets its bytes when READ. */
    static native int readConfigFile(String path, byte[][] contents);

    /** Every line of a file's contents as the loader reads it (LINE_INTS each), or null without memory. */
    static native int[] readConfigLines(byte[] contents);

    /**
     * The settings of a processor built from the sixteen values for the
     * device, after its fan-out when mapped; null for a length other than 16.
     */
    static native float[] chainSettings(float[] values, String device, boolean mapped, int sampleRate);
}
