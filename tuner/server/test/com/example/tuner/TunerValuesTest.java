package com.example.tuner;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.library.Chain;
import com.example.tools.library.ConfigFile;
import com.example.tools.response.ResponseMeasurement;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** An exported preset, loaded by the library, gives the chain exactly the values it was written from. */
class TunerValuesTest {
    private static final int RATE = 48000;
    @TempDir Path dir;

    static Stream<Arguments> presets() {
        return Stream.of(
                Arguments.of("Pixel 8", "1,0.25,0.6,0.15,0.6,2,0.7,0.7,0.6,0.55,0.5,0.5,0.5,0.45,0.45,0.4"),
                Arguments.of("MiPad 6", "0.1,0.3333333,1e-3,2.7182817,0.6060606,-3.5,"
                        + "0.1,1.0E-7,3.4028235E37,-0,1.1754944E-38,0.099999994,7,1.5,2,1e6"),
                Arguments.of("", "0,0,0.25,0,0.6666667,10,0,0,0,0,0,0,0,0,0,0"));
    }

    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("presets")
    void exportedFileReadsBackExactly(String device, String values) throws Exception {
        TunerValues shown = TunerValues.parse(device, values);
        // The fit's format: sixteen "key value" lines, no exponent, nothing else.
        String text = shown.toConfig();
        assertEquals(TunerValues.COUNT, text.lines().count());
        assertTrue(text.lines().allMatch(l -> l.matches("[a-z_0-9]+ -?[0-9]+(\\.[0-9]+)?")), text);
        Path file = dir.resolve("preset.conf");
        Files.writeString(file, text, StandardCharsets.ISO_8859_1);
        ConfigFile.Reading reading = ConfigFile.read(file);
        assertEquals(TunerValues.COUNT, reading.stored().size());
        assertTrue(reading.problems().isEmpty(), () -> reading.problems().toString());
        assertArrayEquals(bits(shown.all()), bits(reading.applyTo(new float[TunerValues.COUNT])));

        // The library's own load of the file against the values set directly.
        Chain.openFromFile(file.toString(), device);
        float[] loaded = ResponseMeasurement.impulseResponse(RATE);
        Chain.open(device, shown.all());
        float[] direct = ResponseMeasurement.impulseResponse(RATE);
        Chain.close();
        assertArrayEquals(bits(direct), bits(loaded));
    }

    private static int[] bits(float[] values) {
        int[] bits = new int[values.length];
        for (int k = 0; k < values.length; k++) bits[k] = Float.floatToRawIntBits(values[k]);
        return bits;
    }
}
