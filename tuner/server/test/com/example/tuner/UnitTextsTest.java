package com.example.tuner;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.example.tools.library.ChainSettings;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The controls' unit texts, from the settings the library's effects hold. */
class UnitTextsTest {
    @Test
    void defaultsOnAPhoneAndATablet() {
        List<String> phone = UnitTexts.of(ChainSettings.mapped(ChainSettings.defaultValues(), "Pixel 8"));
        assertEquals(List.of("low-pass weight 4, shelf +14.0 dB at 0 Hz", "weight 4, +14.0 dB at Nyquist",
                "width 4, side x8 (+18.1 dB)", "weight 4, +14.0 dB at Nyquist", "gain x3 (+9.5 dB), clip at full scale",
                "threshold -8.00 dBFS, ratio 8:1"), phone.subList(0, 6));
        assertEquals("A 4, +24.1 dB at 32 Hz", phone.get(6));
        assertEquals("A 4, +24.1 dB at 16 kHz", phone.get(15));

        float[] values = ChainSettings.defaultValues();
        values[1] = 3;   // weight 7.8 on a tablet: the high-pass no longer settles
        values[6] = 0;   // band passed over
        values[11] = 1;
        List<String> pad = UnitTexts.of(ChainSettings.mapped(values, "MiPad 6"));
        assertEquals("low-pass weight 6, shelf +16.9 dB at 0 Hz", pad.get(0));
        assertEquals("weight 7.8, unstable (restarts each block)", pad.get(1));
        assertEquals("width 4.8, side x9.6 (+19.6 dB)", pad.get(2));
        assertEquals("weight 5.6, +29.2 dB at Nyquist", pad.get(3));
        assertEquals("gain x3.3 (+10.4 dB), clip at full scale", pad.get(4));
        assertEquals("threshold -13.00 dBFS, ratio 10:1", pad.get(5));
        assertEquals("A 0: band passed over (0 dB)", pad.get(6));
        assertEquals("A 4.8, +27.2 dB at 64 Hz", pad.get(7));
        assertEquals("A 2.2, +13.7 dB at 1 kHz", pad.get(11));
    }
}
