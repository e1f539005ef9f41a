package com.example;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Arrays;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Drives the real library through the real JVM. Every test starts with no processor and defaults. */
class CorvassaTest {
    private static final float[] DEFAULT_GAINS = filled(10, 2.0f);

    @TempDir Path dir;
    private String missing;

    @BeforeEach
    void reset() {
        Corvassa.destroyAudioProcessor();
        // Without a processor this only stores the record: back to the defaults.
        Corvassa.updateAudioParams(2, 2, 2, 2, 2, 2, DEFAULT_GAINS);
        missing = dir.resolve("missing.conf").toString();
    }

    private static float[] filled(int n, float value) {
        float[] a = new float[n];
        Arrays.fill(a, value);
        return a;
    }

    /** A stereo test block: a low tone on the left, a brighter one on the right. */
    private static float[] block() {
        float[] b = new float[960];
        for (int f = 0; f < 480; f++) {
            b[2 * f] = (float) (0.3 * Math.sin(2 * Math.PI * 100 * f / 48000.0));
            b[2 * f + 1] = (float) (0.2 * Math.sin(2 * Math.PI * 3000 * f / 48000.0));
        }
        return b;
    }

    /** Three blocks through the current processor, concatenated. */
    private static float[] render() {
        float[] out = new float[0];
        for (int i = 0; i < 3; i++) {
            float[] b = block();
            Corvassa.processAudio(b, 2, 48000);
            float[] joined = Arrays.copyOf(out, out.length + b.length);
            System.arraycopy(b, 0, joined, out.length, b.length);
            out = joined;
        }
        return out;
    }

    private String config(String name, String contents) throws IOException {
        Path file = dir.resolve(name);
        Files.write(file, contents.getBytes(StandardCharsets.UTF_8));
        return file.toString();
    }

    /** Output of a fresh processor built with a config file and a device. */
    private float[] renderFresh(String configPath, String device) {
        Corvassa.destroyAudioProcessor();
        Corvassa.initAudioProcessor(configPath, device);
        return render();
    }

    @Test
    void processedBlockKeepsItsLengthAndChanges() {
        Corvassa.initAudioProcessor(missing, "phone");
        float[] b = block();
        Corvassa.processAudio(b, 2, 48000);
        assertEquals(960, b.length);
        assertFalse(Arrays.equals(b, block()));
        for (float s : b) assertTrue(Float.isFinite(s));
    }

    @Test
    void secondInitChangesNothing() throws IOException {
        String loud = config("loud.conf", "volume_boost 0.2\nbass_boost 5\n");
        float[] expected = renderFresh(missing, "phone");
        Corvassa.destroyAudioProcessor();
        Corvassa.initAudioProcessor(missing, "phone");
        Corvassa.initAudioProcessor(loud, "MiPad");  // neither read
        assertArrayEquals(expected, render());
        assertNotEquals(Arrays.toString(expected), Arrays.toString(renderFresh(loud, "MiPad")));
    }

    @Test
    void destroyTwiceAndProcessWithoutProcessorLeaveTheArray() {
        Corvassa.initAudioProcessor(missing, "phone");
        Corvassa.destroyAudioProcessor();
        Corvassa.destroyAudioProcessor();
        float[] b = block();
        Corvassa.processAudio(b, 2, 48000);
        assertArrayEquals(block(), b);
    }

    @Test
    void parametersSurviveDestroyAndStartTheNextChainRaw() throws IOException {
        String values = config("values.conf", "bass_boost 1\ntreble_boost 0.5\nspatial_width 0.8\n"
                + "clarity 0.3\nvolume_boost 0.7\ndynamic_range 4\neq1 1.5\neq6 0.5\n");
        float[] gains = {1.5f, 2, 2, 2, 2, 0.5f, 2, 2, 2, 2};
        // Set through the host while a processor exists, then rebuilt.
        Corvassa.initAudioProcessor(missing, "phone");
        Corvassa.updateAudioParams(1, 0.5f, 0.8f, 0.3f, 0.7f, 4, gains);
        float[] viaUpdate = renderFresh(missing, "phone");
        // Read by loadConfig while no processor exists, then built.
        reset();
        assertTrue(Corvassa.loadConfig(values));
        float[] viaLoad = renderFresh(missing, "phone");
        assertArrayEquals(viaUpdate, viaLoad);
        // Set through the host while no processor exists, then built.
        reset();
        Corvassa.updateAudioParams(1, 0.5f, 0.8f, 0.3f, 0.7f, 4, gains);
        assertArrayEquals(viaUpdate, renderFresh(missing, "phone"));
        // A chain that loads the file maps the values: a different sound.
        assertNotEquals(Arrays.toString(viaUpdate), Arrays.toString(renderFresh(values, "phone")));
    }

    @Test
    void gainArraysOfAnyLength() throws IOException {
        String threeBands = config("three.conf", "eq1 1\neq2 3\neq3 0.5\n");
        float[] expectedThree = renderFresh(threeBands, "phone");
        float[] twelve = {1, 3, 0.5f, 2, 2, 2, 2, 2, 2, 2, 9, 9};
        String empty = config("empty.conf", "");
        reset();  // the file above left its bands in the record
        float[] expectedDefault = renderFresh(empty, "phone");

        Object[][] cases = {
            {new float[] {1, 3, 0.5f}, expectedThree},
            {twelve, expectedThree},
            {new float[0], expectedDefault},
            {null, expectedDefault},
        };
        for (Object[] c : cases) {
            Corvassa.destroyAudioProcessor();
            Corvassa.initAudioProcessor(missing, "phone");
            // Earlier bands set to something else must not leak into the result.
            Corvassa.updateAudioParams(2, 2, 2, 2, 2, 2, filled(10, 4));
            Corvassa.updateAudioParams(2, 2, 2, 2, 2, 2, (float[]) c[0]);
            assertArrayEquals((float[]) c[1], render());
        }
    }

    @Test
    void emptyAndNullBlocks() {
        Corvassa.initAudioProcessor(missing, "phone");
        float[] empty = new float[0];
        Corvassa.processAudio(empty, 2, 48000);
        Corvassa.processAudio(null, 2, 48000);

        // A lone last sample is a partial frame: the whole frame before it
        // comes out as it does without it (both on a fresh chain).
        float[] pair = {0.5f, 0.25f};
        Corvassa.processAudio(pair, 2, 48000);
        reset();
        Corvassa.initAudioProcessor(missing, "phone");
        float[] odd = {0.5f, 0.25f, 0.1f};
        Corvassa.processAudio(odd, 2, 48000);
        assertArrayEquals(pair, Arrays.copyOf(odd, 2));
        assertNotEquals(0.1f, odd[2]);

        // Without whole channels only the volume boost works: its raw gain
        // of 2 doubles every sample, and 1.0 is the clip level.
        for (int[] format : new int[][] {{0, 48000}, {-3, 0}, {Integer.MAX_VALUE, Integer.MIN_VALUE}}) {
            float[] samples = {0.5f, 0.25f, -0.1f};
            Corvassa.processAudio(samples, format[0], format[1]);
            assertArrayEquals(new float[] {1.0f, 0.5f, -0.2f}, samples, Arrays.toString(format));
        }
    }

    @Test
    void loadConfigResults() throws IOException {
        String file = config("ok.conf", "clarity 4\r\nnot a line\neq99999999999 1\n");
        String directory = dir.toString();
        for (boolean withProcessor : new boolean[] {false, true}) {
            reset();
            if (withProcessor) Corvassa.initAudioProcessor(missing, "phone");
            assertTrue(Corvassa.loadConfig(file));
            assertFalse(Corvassa.loadConfig(missing));
            assertFalse(Corvassa.loadConfig(directory));
            assertFalse(Corvassa.loadConfig(null));
        }
        // A failed load changes nothing; a successful one maps the values.
        float[] loaded = renderFresh(file, "phone");
        Corvassa.destroyAudioProcessor();
        Corvassa.initAudioProcessor(file, "phone");
        assertFalse(Corvassa.loadConfig(missing));
        assertFalse(Corvassa.loadConfig(directory));
        assertArrayEquals(loaded, render());
    }

    @Test
    void nullArgumentsToInit() throws IOException {
        String empty = config("empty.conf", "");
        float[] phone = renderFresh(empty, "phone");
        Corvassa.destroyAudioProcessor();
        Corvassa.initAudioProcessor(empty, null);  // counts as ""
        assertArrayEquals(phone, render());
        float[] raw = renderFresh(missing, "");
        Corvassa.destroyAudioProcessor();
        Corvassa.initAudioProcessor(null, "");  // counts as a file that cannot be opened
        assertArrayEquals(raw, render());
    }

    @Test
    void padDeviceSoundsDifferent() throws IOException {
        String empty = config("empty.conf", "");
        assertNotEquals(Arrays.toString(renderFresh(empty, "phone")),
                Arrays.toString(renderFresh(empty, "MiPad 6")));
        assertArrayEquals(renderFresh(empty, "phone"), renderFresh(empty, "ipad"));
    }
    /** Runs a shell command in the test's directory; ASCII only, so the JVM's file-name encoding plays no part. */
    private void shell(String command) throws IOException, InterruptedException {
        Process process = new ProcessBuilder("sh", "-c", command).directory(dir.toFile()).inheritIO().start();
        assertTrue(process.waitFor(10, TimeUnit.SECONDS), command);
        assertEquals(0, process.exitValue(), command);
    }

    /** A load that must return false within a few seconds. */
    private static void assertLoadFails(String path) {
        assertFalse(assertTimeoutPreemptively(Duration.ofSeconds(10), () -> Corvassa.loadConfig(path)), path);
    }

    @Test
    void hostileFilesFailAtOnceAndChangeNothing() throws Exception {
        String good = config("good.conf", "clarity 4\neq3 5\n");
        shell("mkfifo fifo");
        try (RandomAccessFile sparse = new RandomAccessFile(dir.resolve("sparse").toFile(), "rw")) {
            sparse.setLength(1L << 30);  // a gigabyte that takes no disk space
        }
        String big = config("big.conf", "clarity 9\n".repeat(6554));  // 65540 bytes
        float[] expected = renderFresh(good, "phone");
        Corvassa.destroyAudioProcessor();
        Corvassa.initAudioProcessor(good, "phone");
        String[] paths = {dir.resolve("fifo").toString(), "/dev/zero", "/dev/urandom", "/proc/self/mem",
            dir.resolve("sparse").toString(), big};
        for (String path : paths) assertLoadFails(path);
        assertArrayEquals(expected, render());
    }

    @Test
    void processAudioDoesNotWaitBehindALoadOfAFifo() throws Exception {
        Corvassa.initAudioProcessor(missing, "phone");
        shell("mkfifo fifo");
        String fifo = dir.resolve("fifo").toString();
        Thread loader = new Thread(() -> Corvassa.loadConfig(fifo));
        loader.setDaemon(true);
        loader.start();
        try {
            assertTimeoutPreemptively(Duration.ofSeconds(10), () -> {
                float[] b = block();
                Corvassa.processAudio(b, 2, 48000);
                assertFalse(Arrays.equals(block(), b));
                loader.join();
            });
        } finally {
            if (loader.isAlive()) {
                // A loader stuck in open() holds the class lock: a writer lets it return.
                new FileOutputStream(fifo).close();
                loader.join(10000);
            }
        }
    }

    @Test
    void pathsReachTheFileSystemAsStandardUtf8() throws Exception {
        // music<U+1F3B5>.conf in UTF-8; "bad?.conf" and "plain" are what a
        // converter that replaced or dropped characters would open instead.
        shell("printf 'clarity 4\\n' > \"$(printf 'music\\360\\237\\216\\265.conf')\"; "
                + "printf 'clarity 4\\n' > 'bad?.conf'; printf 'clarity 4\\n' > plain");
        String d = dir.toString();
        float[] loaded = renderFresh(config("ascii.conf", "clarity 4\n"), "phone");
        assertArrayEquals(loaded, renderFresh(d + "/music\uD83C\uDFB5.conf", "phone"));
        assertTrue(Corvassa.loadConfig(d + "/music\uD83C\uDFB5.conf"));

        float[] raw = renderFresh(missing, "phone");
        for (String path : new String[] {d + "/bad\uD800.conf", d + "/bad\uDFB5.conf", d + "/plain\u0000",
                 d + "/plain\u0000.conf"}) {
            assertArrayEquals(raw, renderFresh(path, "phone"), path);
            assertFalse(Corvassa.loadConfig(path), path);
        }
    }

    @Test
    void pathsOfPathMaxCharactersOrMoreFailWithoutBeingConverted() throws IOException {
        // The file under a run of slashes: the kernel opens names of up to
        // 4095 bytes (PATH_MAX 4096 with the terminating NUL).
        String good = config("good.conf", "clarity 4\n");
        String longest = "/".repeat(4095 - good.length()) + good;
        assertTrue(Corvassa.loadConfig(longest));
        assertFalse(Corvassa.loadConfig("/" + longest));
        // Copying and converting 16M characters would take about 25 ms a
        // call under the class lock: the length alone refuses them.
        String huge = "/".repeat(16 << 20) + good;
        assertTimeoutPreemptively(Duration.ofMillis(250), () -> {
            for (int i = 0; i < 40; i++) assertFalse(Corvassa.loadConfig(huge));
        });
    }

    @Test
    void deviceTextWithAnUnpairedSurrogateStillNamesAPad() throws IOException {
        String empty = config("empty.conf", "");
        float[] pad = renderFresh(empty, "MiPad 6");
        assertArrayEquals(pad, renderFresh(empty, "\uD800Pad"));
        assertArrayEquals(pad, renderFresh(empty, "Pad\uDC00"));
    }
}
