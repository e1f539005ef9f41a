package com.example.tools.library;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.cli.Settings;
import com.example.tools.response.ResponseMeasurement;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The effects' settings as the tools' library reads them, against what the chain does with them. */
class ChainSettingsTest {
    private static float[] values(String text) {
        String[] parts = text.split(" ");
        float[] v = new float[parts.length];
        for (int i = 0; i < v.length; i++) v[i] = Float.parseFloat(parts[i]);
        return v;
    }

    /**
     * The small-signal model built from the settings alone gives the chain's
     * response as measured through the library, at every rate: nothing the
     * model needs is missing from the settings. The measurement also holds
     * the compressor's settled gain (-0.0006 dB) and the treble and clarity
     * filters' restart at every block, which the model leaves out (under
     * 0.01 dB with weights below 1, a few hundredths with larger ones, most
     * at the low end): the tolerance column.
     */
    @ParameterizedTest
    @CsvSource({
        "'', 48000, 0.01, 0.5 0.25 0.6 0.15 0.3 2 0.6 0.6 0.55 0.5 0.5 0.5 0.5 0.45 0.45 0.4",
        "MiPad 6, 48000, 0.01, 0.5 0.25 0.6 0.15 0.3 2 0.6 0.6 0.55 0.5 0.5 0.5 0.5 0.45 0.45 0.4",
        "Pad, 22050, 0.01, 0.8 0.4 0.6 0.3 0.1 10 0.7 0.6 0.5 0.5 0.8 0.4 0.9 0.5 0.6 1",
        "'', 44100, 0.05, 1 1.2 2 0.8 0.2 5 0.3 0.9 0 1.1 -1 0.5 0.7 0.2 1.3 0.6",
        "'', 96000, 0.05, 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2",
    })
    void smallSignalModelGivesTheMeasuredResponse(String device, int rate, double tolerance, String text) {
        float[] v = values(text);
        ChainSettings.AtRate settings = ChainSettings.mapped(v, device).atRate(rate);
        double[] frequencies = ResponseMeasurement.logFrequencies(20, rate / 2.0 * 0.98, 40);
        double[] measured = ResponseMeasurement.magnitudeDb(ResponseMeasurement.measure(device, v, rate), frequencies, rate);
        Chain.close();
        for (int i = 0; i < frequencies.length; i++) {
            assertEquals(settings.gainDb(frequencies[i]), measured[i], tolerance, "at " + frequencies[i] + " Hz");
        }
    }

    /** Each band's coefficients are a peaking filter of Q 1/sqrt 2 at its centre; above Nyquist none. */
    @ParameterizedTest
    @ValueSource(ints = {22050, 48000})
    void bandsArePeakingFiltersOfTheStatedQ(int rate) {
        float[] v = ChainSettings.defaultValues();
        v[Settings.PARAM_COUNT + 4] = 0.8f;
        ChainSettings mapped = ChainSettings.mapped(v, "");
        ChainSettings.AtRate atRate = mapped.atRate(rate);
        for (int b = 0; b < ChainSettings.BAND_COUNT; b++) {
            ChainSettings.Band band = mapped.band(b);
            ChainSettings.BandCoefficients c = atRate.band(b);
            if (2 * band.frequency() >= rate) {
                assertNull(c, "band " + b);
                continue;
            }
            assertNotNull(c, "band " + b);
            double w0 = 2 * Math.PI * band.frequency() / rate;
            // a2 = (1 - alpha / A) / (1 + alpha / A), and alpha = sin(w0) / (2 Q)
            double alpha = band.gain() * (1 - c.a2()) / (1 + c.a2());
            assertEquals(ChainSettings.BAND_Q, Math.sin(w0) / (2 * alpha), 1e-4, "band " + b);
            assertEquals(band.centreGainDb(), 20 * Math.log10(c.magnitude(w0)), 1e-3, "band " + b);
        }
    }

    /** The neutral values, found through the mappings, make every setting exactly neutral. */
    @ParameterizedTest
    @ValueSource(strings = {"", "MiPad 6"})
    void neutralValuesAreExactlyNeutral(String device) {
        ChainSettings neutral = ChainSettings.mapped(ChainSettings.neutralValues(device), device);
        assertEquals(0f, neutral.bass().weight());
        assertEquals(0f, neutral.treble().weight());
        assertEquals(0f, neutral.clarity().weight());
        assertEquals(0.5f, neutral.width());
        assertEquals(1f, neutral.volumeGain());
        assertEquals(0f, neutral.compressor().threshold());
        ChainSettings.AtRate atRate = neutral.atRate(48000);
        for (int b = 0; b < ChainSettings.BAND_COUNT; b++) assertNull(atRate.band(b), "band " + b);
        assertEquals(0, atRate.gainDb(1000), 0);
    }

    /** Raw settings are the values themselves and the compressor's own; mapping changes them, the device too. */
    @Test
    void rawSettingsAreTheValuesThemselves() {
        float[] v = values("1.5 0.5 0.7 0.3 0.9 4 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1");
        ChainSettings raw = ChainSettings.raw(v, "MiPad");
        assertEquals(1.5f, raw.bass().weight());
        assertEquals(0.7f, raw.width());
        assertEquals(0.9f, raw.volumeGain());
        assertEquals(-20f, raw.compressor().threshold());
        assertEquals(4f, raw.compressor().ratio());
        for (int b = 0; b < ChainSettings.BAND_COUNT; b++) assertEquals(v[Settings.PARAM_COUNT + b], raw.band(b).gain());
        ChainSettings phone = ChainSettings.mapped(v, "");
        ChainSettings pad = ChainSettings.mapped(v, "MiPad");
        assertTrue(phone.bass().weight() != raw.bass().weight() && pad.bass().weight() > phone.bass().weight());
        assertEquals(0.005f, pad.compressor().attackTime());
        assertEquals(0.05f, pad.compressor().releaseTime());
        ChainSettings.AtRate atRate = pad.atRate(48000);
        assertEquals((float) Math.exp(-1 / (0.005 * 48000)), atRate.attackCoefficient(), 1e-6f);
        assertEquals((float) Math.exp(-1 / (0.05 * 48000)), atRate.releaseCoefficient(), 1e-6f);
    }
}
