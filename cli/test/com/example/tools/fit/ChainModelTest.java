package com.example.tools.fit;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.example.tools.cli.Settings;
import com.example.tools.library.ChainSettings;
import com.example.tools.response.ResponseMeasurement;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The fit's model is the library's small-signal model, but for the float
 * rounding of the band coefficients, which moves the lowest bands' skirts by
 * a few hundredths of a dB (and nothing above a few hundred Hz).
 */
class ChainModelTest {
    @ParameterizedTest
    @CsvSource({
        "'', 48000, '0.5,0.3,0.25,0.7,0.4,10,0.7,0.6,0.45,0.4,0.5,0.55,0.6,0.4,0.35,0.5'",
        "MiPad, 44100, '1.2,0,0.25,0.2,1.1,15,0.2,1.5,0,0.45,0.5,2,0.6,-1,0.35,0.3'",
        "'', 32000, '0,2.4,0.25,0,0.4,10,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,1.5'",
    })
    void agreesWithTheLibrarysModel(String device, int rate, String text) throws Exception {
        float[] values = Settings.numbers("values", text, 16, 16);
        double[] f = ResponseMeasurement.logFrequencies(10, rate / 2.0 * 0.99, 300);
        ChainSettings settings = ChainSettings.mapped(values, device);
        ChainSettings.AtRate atRate = settings.atRate(rate);
        double[] db = new ChainModel(f, rate).db(settings, atRate);
        for (int i = 0; i < f.length; i++) {
            assertEquals(atRate.gainDb(f[i]), db[i], f[i] < 300 ? 0.05 : 0.002, f[i] + " Hz");
        }
    }
}
