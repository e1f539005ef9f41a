package com.example.tools.audio;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Which samples count as above full scale and which a 16-bit export clips, at the edges of both ranges. */
class LevelMeterTest {
    @ParameterizedTest
    @CsvSource({
        // sample (hex float), above full scale, clipped at 16 bits
        "0x1.0p0, false, true",             // 32768 does not fit
        "0x1.000002p0, true, true",
        "0x1.fffep-1, false, true",         // 32767.5 rounds (to even) up to 32768
        "0x1.fffdfep-1, false, false",      // just under 32767.5
        "-0x1.0p0, false, false",           // -32768 fits
        "-0x1.000002p0, true, false",       // above full scale, yet rounds to -32768
        "-0x1.0001p0, true, false",         // -32768.5 rounds (to even) to -32768
        "-0x1.000102p0, true, true",
        "NaN, false, true",                 // written as 0
        "Infinity, true, true",
        "-Infinity, true, true",
        "0.0, false, false",
    })
    void countsEachSample(String text, boolean above, boolean clipped) {
        float x = Float.parseFloat(text);
        LevelMeter meter = new LevelMeter();
        meter.add(new float[] {x, 0.5f, 0.25f}, 3);
        assertEquals(above ? 1 : 0, meter.aboveFullScale(), text);
        assertEquals(clipped ? 1 : 0, meter.clippedAt16Bits(), text);
        assertEquals(3, meter.samples());
    }

    @ParameterizedTest
    @CsvSource({"0, 1000, 0.0 %", "581, 1000, 58.1 %", "1, 2000, 0.05 %", "3, 10000, 0.03 %", "1, 1000000, < 0.01 %"})
    void sharesNeverHideAFewSamples(int part, int count, String share) {
        LevelMeter meter = new LevelMeter();
        meter.add(new float[count], count);
        assertEquals(share, meter.share(part));
    }
}
