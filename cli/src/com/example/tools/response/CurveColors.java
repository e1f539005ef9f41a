package com.example.tools.response;

import java.awt.Color;
import java.util.ArrayList;
import java.util.List;

/**
 * The colours of the response curves, one place for every drawing of them:
 * corvassa-response's picture and the tuner's chart (which reads them from
 * the server).
 */
public final class CurveColors {
    private CurveColors() {}

    /** The colours of ResponseMeasurement.EFFECT_NAMES' curves, in that order. */
    private static final Color[] EFFECTS = {
        new Color(214, 39, 40), new Color(31, 119, 180), new Color(23, 190, 207), new Color(127, 127, 127),
        new Color(44, 160, 44)
    };

    /** The colour of a curve drawn to compare against (--compare, the tuner's fit target). */
    public static final Color COMPARED = new Color(255, 127, 14);

    /** The colour of effect e's curve (an index into ResponseMeasurement.EFFECT_NAMES). */
    public static Color effect(int e) {
        return EFFECTS[e];
    }

    /** The effects' colours as a page writes them ("#d62728"), in the order of EFFECT_NAMES. */
    public static List<String> effectsAsHex() {
        List<String> hex = new ArrayList<>();
        for (Color c : EFFECTS) hex.add(hex(c));
        return hex;
    }

    /** A colour as a page writes it: "#rrggbb". */
    public static String hex(Color c) {
        return String.format("#%02x%02x%02x", c.getRed(), c.getGreen(), c.getBlue());
    }
}
