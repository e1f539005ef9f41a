package com.example;

/**
 * The Corvassa audio-effects processor: one process-wide chain of seven effects
 * (bass boost, treble boost, stereo widener, clarity, volume boost with a hard
 * clip, compressor, ten-band equalizer) in the native library {@code libcorvassa.so}.
 *
 * <p>Every method is {@code static synchronized}: calls from any thread are
 * serialised on this class, which is what the native code relies on (it takes
 * no locks). None of them throws for bad arguments. While one call runs, every
 * other waits, {@link #processAudio} on the audio thread too: what can make a
 * call slow is said at {@link #loadConfig} (the configuration file's reads) and
 * {@link #initAudioProcessor} (a huge device text).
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
     *     their construction values. It is read as {@link #loadConfig} reads
     *     it, and takes as long
     * @param deviceModel device text; when it contains "Pad" (case-sensitive)
     *     every effect applies its tablet factor. {@code null} counts as "".
     *     Pass a short text such as {@code Build.MODEL}: it is copied whole
     *     while the class is locked and kept by the processor and every
     *     effect, so a huge one stalls the audio (50M characters: about 0.2 s
     *     on a desktop and 400 MB held, then about 10 ms in every
     *     {@link #updateAudioParams} and {@link #loadConfig})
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
     * <p>Only a regular file is ever opened, so nothing else can hold the call
     * up (a FIFO, device, socket or terminal fails at once, and its open has
     * no effect). But the file's reads take as long as its storage takes, and
     * {@link #processAudio} waits for them: a file on slow storage (a network
     * or FUSE file system, removable or shared storage) stalls the audio for
     * as long as the reads take. Keep the file in the app's private internal
     * storage ({@code Context.getFilesDir()}).
     *
     * @param path the file; {@code null} counts as a file that cannot be
     *     opened, and so does a path of 4096 characters or more (no file has
     *     such a name)
     * @return {@code true} when the file was read, {@code false} (and one log
     *     line) when it cannot be opened, is not a regular file (a directory,
     *     FIFO, device, socket or terminal), is larger than 64 KiB or fails to
     *     read (an error, or a read interrupted again and again); nothing
     *     changes then
     */
    public static synchronized native boolean loadConfig(String path);
}
