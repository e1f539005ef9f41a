package com.example;

/**
 * The Corvassa audio-effects processor: one process-wide chain of seven effects
 * (bass boost, treble boost, stereo widener, clarity, volume boost with a hard
 * clip, compressor, ten-band equalizer) in the native library {@code libcorvassa.so}.
 *
 * <p>Every method is {@code static synchronized}: calls from any thread are
 * serialised on this class, which is what the native code relies on (it takes
 * no locks). None of them throws for bad arguments.
 *
 * <p>Parameters live in one native record that survives the processor: values
 * set by {@link #updateAudioParams} or read by {@link #loadConfig} while no
 * processor exists are the ones the next {@link #initAudioProcessor} starts from.
 */
public final class Corvassa {
    static {
        System.loadLibrary("corvassa");
    }

    private Corvassa() {}

    /**
     * Builds the processor for a device and loads the configuration file.
     * Does nothing when a processor already exists (neither argument is read).
     *
     * @param configPath path of the configuration file (one "key value" per
     *     line); a file that cannot be read (as for {@link #loadConfig}) or
     *     {@code null} is logged under the tag "Corvassa" and the effects keep
     *     their construction values
     * @param deviceModel device text; when it contains "Pad" (case-sensitive)
     *     every effect applies its tablet factor. {@code null} counts as ""
     */
    public static synchronized native void initAudioProcessor(String configPath, String deviceModel);

    /**
     * Processes one block in place through the whole chain. When no memory
     * can be had for the native copy of the block, it stays as it was and one
     * ERROR line goes to the log.
     *
     * @param samples interleaved 32-bit float frames, full scale -1.0 to 1.0;
     *     the processed block replaces its contents. {@code null} does nothing,
     *     as does any call while no processor exists
     * @param channels samples per frame (1 mono, 2 stereo); values below 1
     *     or above 32 leave the block to the volume stage only
     * @param sampleRate sample rate in Hz; the equalizer passes over bands at
     *     or above half the rate and the whole block at a rate of 0 or below
     */
    public static synchronized native void processAudio(float[] samples, int channels, int sampleRate);

    /**
     * Sets all parameters at once; each effect maps its value (its own scale,
     * 2.0 being the default of every parameter).
     *
     * @param bassBoost bass boost amount
     * @param trebleBoost treble boost amount
     * @param spatialWidth stereo width; 0 folds to mono
     * @param clarity clarity amount
     * @param volumeBoost volume factor before the hard clip (x1.5)
     * @param dynamicRange compressor setting: threshold = value - 10 dBFS
     * @param eqGains band values of the bands 32, 64, 125, 250, 500, 1000,
     *     2000, 4000, 8000 and 16000 Hz. Each is doubled into the peaking
     *     filter's linear amplitude factor A (times 1.2 below 1 kHz and 1.1
     *     from 1 kHz up on a "Pad" device), which lifts the band's centre by A
     *     squared: 0.5 leaves the band flat, 1.0 lifts it by 12.04 dB and the
     *     default 2.0 by 20*log10(16) = 24.08 dB. Missing entries become 2.0,
     *     entries past the tenth are ignored, {@code null} counts as an empty
     *     array. A value that is not a positive finite number passes its band
     *     over, and so does one too small (below about 6e-39) to double to a
     *     normal float
     */
    public static synchronized native void updateAudioParams(float bassBoost, float trebleBoost,
            float spatialWidth, float clarity, float volumeBoost, float dynamicRange, float[] eqGains);

    /**
     * Deletes the processor; the parameters survive for the next
     * {@link #initAudioProcessor}. Does nothing when there is no processor.
     */
    public static synchronized native void destroyAudioProcessor();

    /**
     * Reads a configuration file again. Keys it does not name keep their
     * values; unknown or malformed lines are skipped.
     *
     * @param path the file; {@code null} counts as a file that cannot be opened
     * @return {@code true} when the file was read, {@code false} (and one log
     *     line) when it cannot be opened, is not a regular file (a directory,
     *     FIFO, device or socket), is larger than 64 KiB or fails to read;
     *     nothing changes then. Never blocks
     */
    public static synchronized native boolean loadConfig(String path);
}
