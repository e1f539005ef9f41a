package com.example.tools.fit;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Each target format read into the curve it stands for, and the files refused with their line. */
class TargetFileTest {
    private static final int RATE = 48000;

    private static TargetCurve parse(String text) throws TargetFile.BadFile {
        return TargetFile.parse(text, "t.txt", RATE);
    }

    /** Points are read between them linearly in dB over log frequency. */
    @Test
    void graphicEqIsItsPoints() throws Exception {
        TargetCurve c = parse("# from a made-up correction\nGraphicEQ: 20 -1.5; 200 2.5;2000 0.5 ; 20000 -6;\n");
        assertEquals("GraphicEQ", c.format);
        assertEquals(20, c.low());
        assertEquals(20000, c.high());
        assertEquals(4, c.pointsBetween(20, 20000));
        assertEquals(2, c.pointsBetween(100, 5000));
        assertEquals(-1.5, c.at(20), 1e-12);
        assertEquals(2.5, c.at(200), 1e-12);
        assertEquals(0.5, c.at(Math.sqrt(20.0 * 200)), 1e-12);          // halfway in log f
        assertEquals(0.5 - 6.5 / 4, c.at(2000 * Math.pow(10, 0.25)), 1e-12);
    }

    /** REW's text export (comments, a phase column) and AutoEQ's CSV (a header, more columns). */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "* Measurement data measured by REW\\n* Freq(Hz) SPL(dB) Phase(degrees)\\n20.000 71.25 -12.5\\n"
            + "100.000 78.5 40.0\\n1000.000 80.0 3.25\\n10000.000 74.0 -170.0\\n",
        "frequency,raw,error,smoothed\\n20,71.25,1,2\\n100,78.5,1,2\\n1000,80,,\\n10000,74,1,2\\n",
        "Hz;dB\\r\\n20;71.25\\r\\n\\r\\n100 ; 78.5\\r\\n# a note\\r\\n1000;80;x\\r\\n1e4 ;+74.0\\r\\n",
        "20\\t71.25\\n100\\t78.5\\t0\\n 1000.\\t80\\n10000\\t74\\n",
    })
    void twoColumnsAreFrequencyAndLevel(String escaped) throws Exception {
        TargetCurve c = parse(escaped.replace("\\n", "\n").replace("\\r", "\r").replace("\\t", "\t"));
        assertEquals("frequency response", c.format);
        double[] hz = {20, 100, 1000, 10000};
        double[] db = {71.25, 78.5, 80, 74};
        for (int i = 0; i < hz.length; i++) assertEquals(db[i], c.at(hz[i]), 1e-12, hz[i] + " Hz");
        assertEquals(4, c.pointsBetween(20, 10000));
    }

    /**
     * Tables read by column: file text (\\n, \\t), the column asked for ('' for none), the role, the levels at 20,
     * 100, 1000 and 10000 Hz, the column reported ('' for none) and the header lines skipped.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        // A results file: the correction as a target, the headphone as a measurement, its own target without one.
        RESULTS + "|''|TARGET|5,6,7,8|equalization|0",
        RESULTS + "|''|MEASURED|1,2,3,4|raw|0",
        RESULTS + "|''|ITS_TARGET|9,10,11,12|target|0",
        RESULTS + "|smoothed|TARGET|-1,-2,-3,-4|smoothed|0",
        RESULTS + "|SMOOTHED|MEASURED|-1,-2,-3,-4|smoothed|0",
        // A measurement program's header lines, then the names, then tab-separated rows.
        "Smoothed Frequency Response\\nResolution = 1/6 octave\\nNumpoints = 4\\nSamplingRate = 44100 Hz\\n"
            + "Frequency(Hz)   Magnitude(dB)\\n20\\t1\\n100\\t2\\n1000\\t3\\n10000\\t4\\n|''|TARGET|1,2,3,4|''|4",
        "Made-up\\n20 1\\n100 2\\n1000 3\\n10000 4\\n|''|TARGET|1,2,3,4|''|1",
        // Decimal commas with semicolons or tabs.
        "Hz;dB\\n20;1,5\\n100;2,25\\n1000,0;3\\n1e4;-4,5\\n|''|TARGET|1.5,2.25,3,-4.5|''|0",
        "20\\t1,5\\t-10,5\\n100\\t2,25\\t0\\n1000\\t3\\t0\\n10000\\t-4,5\\t0\\n|''|TARGET|1.5,2.25,3,-4.5|''|0",
        // REW's layout: frequency, dB, phase.
        "* Freq(Hz) SPL(dB) Phase(degrees)\\n20 1 -10\\n100 2 5\\n1000 3 0\\n10000 4 90\\n|''|TARGET|1,2,3,4|''|0",
        "Freq,SPL,Phase\\n20,1,-10\\n100,2,5\\n1000,3,0\\n10000,4,90\\n|''|TARGET|1,2,3,4|''|0",
        // Columns by number where no header names them.
        "20 1 5\\n100 2 6\\n1000 3 7\\n10000 4 8\\n|3|TARGET|5,6,7,8|''|0",
        "freq,left,right\\n20,1,5\\n100,2,6\\n1000,3,7\\n10000,4,8\\n|right|TARGET|5,6,7,8|right|0",
    })
    void tablesAreReadByColumn(String escaped, String column, TargetFile.Role role, String levels, String reported,
            int skipped) throws Exception {
        TargetCurve c = TargetFile.parse(escaped.replace("\\n", "\n").replace("\\t", "\t"), "t.txt", RATE,
                column.isEmpty() ? null : column, role);
        double[] hz = {20, 100, 1000, 10000};
        double[] db = java.util.Arrays.stream(levels.split(",")).mapToDouble(Double::parseDouble).toArray();
        for (int i = 0; i < hz.length; i++) assertEquals(db[i], c.at(hz[i]), 1e-12, hz[i] + " Hz");
        assertEquals(reported.isEmpty() ? null : reported, c.column);
        assertEquals(skipped, c.headerLines);
    }

    /** The layout of a results file (made-up values: each column its own numbers). */
    private static final String RESULTS = "frequency,raw,error,smoothed,error_smoothed,equalization,parametric_eq,"
            + "fixed_band_eq,equalized_raw,equalized_smoothed,target\\n"
            + "20,1,0,-1,0,5,0,0,0,0,9\\n100,2,0,-2,0,6,0,0,0,0,10\\n1000,3,0,-3,0,7,0,0,0,0,11\\n"
            + "10000,4,0,-4,0,8,0,0,0,0,12\\n";

    /** Files refused for the column asked for or the role, with the line of the header. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        RESULTS + "|nothing|TARGET|t.txt line 1: no column nothing; the columns are frequency, raw, error",
        "Hz dB\\n20 1\\n30 2\\n|''|ITS_TARGET|t.txt line 1: without --target the measurement's own target column",
        "20 1\\n30 2\\n|dB|TARGET|t.txt line 1: no column dB (the file names none; give its number, 2 for the second)",
        "20 1\\n30 2\\n|4|TARGET|t.txt line 1: no level in column 4: 20 1",
    })
    void columnsThatAreNotThereAreRefused(String escaped, String column, TargetFile.Role role, String message) {
        TargetFile.BadFile e = assertThrows(TargetFile.BadFile.class, () -> TargetFile.parse(
                escaped.replace("\\n", "\n"), "t.txt", RATE, column.isEmpty() ? null : column, role));
        assertTrue(e.getMessage().startsWith(message), e.getMessage());
    }

    /** A header is bounded: a long text before any number is no table. */
    @Test
    void aLongHeaderIsRefused() {
        String text = "words\n".repeat(TargetFile.MAX_HEADER_LINES) + "20 1\n30 2\n";
        assertEquals(TargetFile.MAX_HEADER_LINES, assertDoesNotThrow(() -> parse(text)).headerLines);
        TargetFile.BadFile e = assertThrows(TargetFile.BadFile.class, () -> parse("words\n" + text));
        assertEquals("t.txt line " + (TargetFile.MAX_HEADER_LINES + 1) + ": more than " + TargetFile.MAX_HEADER_LINES
                + " lines before the first that starts with a number: not a GraphicEQ, parametric or two-column file",
                e.getMessage());
    }

    // --- the cookbook's biquads, written out here on their own -------------

    /** b0, b1, b2, a0, a1, a2 of one cookbook filter. */
    private static double[] cookbook(String type, double fc, double gain, double q) {
        double w = 2 * Math.PI * fc / RATE;
        double cs = Math.cos(w);
        double al = Math.sin(w) / (2 * q);
        double a = Math.pow(10, gain / 40);
        double sq = Math.sqrt(a);
        switch (type) {
            case "PK":
                return new double[] {1 + al * a, -2 * cs, 1 - al * a, 1 + al / a, -2 * cs, 1 - al / a};
            case "LSC":
                return new double[] {a * ((a + 1) - (a - 1) * cs + 2 * sq * al), 2 * a * ((a - 1) - (a + 1) * cs),
                    a * ((a + 1) - (a - 1) * cs - 2 * sq * al), (a + 1) + (a - 1) * cs + 2 * sq * al,
                    -2 * ((a - 1) + (a + 1) * cs), (a + 1) + (a - 1) * cs - 2 * sq * al};
            case "HSC":
                return new double[] {a * ((a + 1) + (a - 1) * cs + 2 * sq * al), -2 * a * ((a - 1) + (a + 1) * cs),
                    a * ((a + 1) + (a - 1) * cs - 2 * sq * al), (a + 1) - (a - 1) * cs + 2 * sq * al,
                    2 * ((a - 1) - (a + 1) * cs), (a + 1) - (a - 1) * cs - 2 * sq * al};
            case "LP":
                return new double[] {(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + al, -2 * cs, 1 - al};
            case "HP":
                return new double[] {(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + al, -2 * cs, 1 - al};
            default:
                throw new AssertionError(type);
        }
    }

    /**
     * The magnitude in dB at f by the cookbook's own form in phi =
     * sin^2(w/2), not by evaluating the polynomials at e^jw.
     */
    private static double cookbookDb(double[] c, double f) {
        double phi = Math.pow(Math.sin(Math.PI * f / RATE), 2);
        return power(c[0], c[1], c[2], phi) - power(c[3], c[4], c[5], phi);
    }

    private static double power(double c0, double c1, double c2, double phi) {
        double s = c0 + c1 + c2;
        return 10 * Math.log10(s * s - 4 * (c0 * c1 + 4 * c0 * c2 + c1 * c2) * phi + 16 * c0 * c2 * phi * phi);
    }

    /** Every filter type, the preamp, a filter turned off and the words in either case. */
    @Test
    void parametricIsThePreampAndTheFiltersBiquads() throws Exception {
        TargetCurve c = parse(";; made-up comments\n;; as some equalizer files have them\nPreamp: -6.1 dB\n"
                + "Filter 1: ON PK Fc 105 Hz Gain -3.1 dB Q 0.70\n"
                + "Filter 2: ON LSC Fc 90 Hz Gain 5.5 dB Q 0.71\n"
                + "Filter 3: ON HSC Fc 9000 Hz Gain -4 dB Q 0.5\n"
                + "Filter 4: OFF PK Fc 3000 Hz Gain 12 dB Q 4\n"
                + "Filter 5: ON LP Fc 19000 Hz Q 0.9\n"
                + "filter 6: on hp fc 25 hz\n"
                + "Filter 7: ON PK Fc 3100 Hz Gain 2.25 dB Q 2.5\n"
                + "Filter: ON LS Fc 40 Hz Gain -1 dB\n");
        assertEquals("parametric", c.format);
        double[][] filters = {cookbook("PK", 105, -3.1, 0.70), cookbook("LSC", 90, 5.5, 0.71),
            cookbook("HSC", 9000, -4, 0.5), cookbook("LP", 19000, 0, 0.9), cookbook("HP", 25, 0, Math.sqrt(0.5)),
            cookbook("PK", 3100, 2.25, 2.5), cookbook("LSC", 40, -1, Math.sqrt(0.5))};
        for (double f = 10; f < 21000; f *= 1.07) {
            double expected = -6.1;
            for (double[] filter : filters) expected += cookbookDb(filter, f);
            // The phi form loses digits to cancellation where a filter is far from 0 dB.
            assertEquals(expected, c.at(f), 1e-6, f + " Hz");
        }
        // Known points of single filters: a peak's gain at its centre, a shelf's at the far end.
        assertEquals(-3.1, parse("Filter 1: ON PK Fc 105 Hz Gain -3.1 dB Q 0.70").at(105), 1e-9);
        assertEquals(5.5, parse("Filter 1: ON LSC Fc 90 Hz Gain 5.5 dB Q 0.7").at(0.01), 1e-6);
        assertEquals(-4, parse("Filter 1: ON HSC Fc 9000 Hz Gain -4 dB Q 0.7").at(RATE / 2.0 - 1e-6), 1e-6);
        assertEquals(20 * Math.log10(0.9), parse("Filter 1: ON LP Fc 1000 Hz Q 0.9").at(1000), 1e-9);
        // A low-pass far below the top is deep there, and still a filter (its zero at half the rate is not read).
        assertTrue(parse("Filter 1: ON LP Fc 50 Hz").at(TargetFit.TOP_OF_RATE * RATE) < -100);
    }

    /** File text (\n for line ends), then the message, which names the file and, where there is one, the line. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "''|t.txt: holds no curve (only blank or comment lines)",
        "* only\\n# comments\\n|t.txt: holds no curve",
        "Some notes\\nabout nothing\\n|t.txt line 1: not a GraphicEQ, parametric or two-column file: no line starts"
            + " with a number",
        "PNG\\n\\u0001\\u0000\\n|t.txt line 2: not a text file (it holds the control character \\x01)",
        "frequency,raw\\n|t.txt line 1: not a GraphicEQ, parametric or two-column file: a header line and no values",
        "20 1\\n30 2\\nthirty 3\\n|t.txt line 3: not a frequency and a level: thirty 3",
        "20 1\\n30\\n|t.txt line 2: a frequency without a level in dB: 30",
        "20 1\\n30 2x\\n|t.txt line 2: \"2x\" is not a number",
        "20 1\\n30 1,5\\n|t.txt line 2: \"1,5\" is not a number",
        "20,1\\n30;5\\n|t.txt line 2: 1 field where the first row has 2: with decimal commas, separate the fields"
            + " with ; or a tab",
        // A line that starts like a number is data, never a header dropped without a word.
        "2O,-3\\n30,1\\n|t.txt line 1: \"2O\" is not a number",
        "Hz dB\\n2O -3\\n30 1\\n|t.txt line 2: \"2O\" is not a number",
        // Decimal commas in a comma-separated file: the fields no longer match.
        "frequency,raw\\n20,0,44\\n30,1\\n|t.txt line 2: 3 fields where the header has 2: with decimal commas,"
            + " separate the fields with ; or a tab",
        "20,0,44\\n30,1,5\\n|t.txt line 1: 2 level columns and no header naming them: choose one with --column"
            + " (with decimal commas, separate the fields with ; or a tab)",
        "20,0,44\\n30,1\\n|t.txt line 2: 2 fields where the first row has 3: with decimal commas, separate",
        "freq,left,right\\n20,1,2\\n|t.txt line 1: 2 level columns (left, right): choose one with --column",
        "20 1 2 3\\n30 1 2 3\\n|t.txt line 1: 3 level columns and no header naming them: choose one with --column",
        "Hz dB\\n20 1\\n30 x\\n|t.txt line 3: \"x\" is not a number",
        // Huge but finite numbers: no response file holds them, and the fit's arithmetic would overflow.
        "20 1\\n30 1e6\\n|t.txt line 2: a level of 1000000 dB is beyond +-200 dB",
        "20 1\\n30 -1e308\\n|t.txt line 2: a level of -1.0E308 dB is beyond +-200 dB",
        "GraphicEQ: 20 1; 30 1e308|t.txt line 1: entry 2: a gain of 1.0E308 dB is beyond +-200 dB",
        "Preamp: 1e308 dB\\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1|t.txt line 1: a preamp of 1.0E308 dB is beyond",
        "Preamp: -3 dB\\nFilter 1: ON PK Fc 100 Hz Gain 3000 dB Q 1|t.txt line 2: a gain of 3000 dB is beyond +-200 dB",
        "Filter 1: ON LP Fc 1e-6 Hz|t.txt line 1: the filter's response reaches no finite level at 1 Hz, beyond +-200 dB",
        "20 1\\n30 0x1p3\\n|t.txt line 2: \"0x1p3\" is not a number",
        "20 1\\n30 1.5f\\n|t.txt line 2: \"1.5f\" is not a number",
        "20 1\\n\\n30 NaN\\n|t.txt line 3: \"NaN\" is not a finite number",
        "20 1\\n-inf 2\\n|t.txt line 2: \"-inf\" is not a finite number",
        "20 1\\n30 1e999\\n|t.txt line 2: 1e999 is not a finite number",
        "20 1\\n30 2\\n30 3\\n|t.txt line 3: the frequency 30 Hz is not above the one before it (30 Hz)",
        "20 1\\n10 2\\n|t.txt line 2: the frequency 10 Hz is not above the one before it (20 Hz)",
        "0 1\\n10 2\\n|t.txt line 1: the frequency 0 is not above 0 Hz",
        "GraphicEQ: 20 1; 30 2; 25 3|t.txt line 1: entry 3: the frequency 25 Hz is not above the one before it",
        "GraphicEQ: 20 1; 30; 40 3|t.txt line 1: entry 2 \"30\" is not a frequency and a gain in dB",
        "GraphicEQ: 20 1; ; 40 3|t.txt line 1: entry 2 \"\" is not a frequency and a gain in dB",
        "GraphicEQ: 20 1; 30 inf|t.txt line 1: \"inf\" is not a finite number",
        "GraphicEQ: 20 1\\nGraphicEQ: 30 1|t.txt line 2: a GraphicEQ file holds its one GraphicEQ line",
        "Preamp: -3 dB\\nPreamp: -1 dB|t.txt line 2: a second Preamp line",
        "Preamp: x dB|t.txt line 1: \"x\" is not a number",
        "Preamp: -3 dB\\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\\nChannel: L|t.txt line 3: not a Preamp or Filter",
        "Filter 1: MAYBE PK Fc 100 Hz Gain 3 dB Q 1|t.txt line 1: a filter is ON or OFF, not \"MAYBE\"",
        "Filter 1: ON NO Fc 100 Hz|t.txt line 1: filter type \"NO\" is none of PK, LSC, LS, HSC, HS, LP, HP",
        "Filter 1: ON PK Fc 100 Hz Gain 3 dB|t.txt line 1: PK needs a Q",
        "Filter 1: ON PK Gain 3 dB Q 1|t.txt line 1: the filter has no Fc",
        "Filter 1: ON LSC Fc 100 Hz Q 1|t.txt line 1: LSC needs a Gain",
        "Filter 1: ON HP Fc 100 Hz Gain 3 dB|t.txt line 1: HP takes no Gain",
        "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 0|t.txt line 1: Q 0 is not above 0",
        "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q|t.txt line 1: \"Q\" has no value after it",
        "Filter 1: ON PK Fc 100 Hz Gain 3 dB BW 1|t.txt line 1: \"BW\" is not Fc, Gain or Q",
        "Filter 1: ON PK Fc 24000 Hz Gain 3 dB Q 1|t.txt line 1: Fc 24000 Hz is not between 0 and half the rate"
            + " (24000 Hz)",
        "Filter 1: ON PK Fc 100 Hz Gain nan dB Q 1|t.txt line 1: \"nan\" is not a finite number",
    })
    void badFilesAreRefusedWithTheirLine(String escaped, String message) {
        String text = escaped.replace("\\n", "\n").replace("\\u0000", "\u0000").replace("\\u0001", "\u0001")
                .replace("\\u0002", "\u0002");
        TargetFile.BadFile e = assertThrows(TargetFile.BadFile.class, () -> parse(text));
        assertTrue(e.getMessage().startsWith(message), e.getMessage());
    }
}
