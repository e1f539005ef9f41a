package com.example.tuner;

import java.util.List;

/** Writes the little JSON the tuner's answers need: objects of numbers, strings and arrays. */
final class JsonText {
    private final StringBuilder text = new StringBuilder("{");

    JsonText number(String key, double value) {
        key(key).append(number(value));
        return this;
    }

    JsonText string(String key, String value) {
        key(key).append(quote(value));
        return this;
    }

    JsonText numbers(String key, double[] values) {
        key(key).append('[');
        for (int k = 0; k < values.length; k++) text.append(k == 0 ? "" : ",").append(number(values[k]));
        text.append(']');
        return this;
    }

    /** Floats written as Float.toString does, so the page reads back the very same float. */
    JsonText floats(String key, float[] values) {
        key(key).append('[');
        for (int k = 0; k < values.length; k++) text.append(k == 0 ? "" : ",").append(Float.toString(values[k]));
        text.append(']');
        return this;
    }

    JsonText strings(String key, List<String> values) {
        key(key).append('[');
        for (int k = 0; k < values.size(); k++) text.append(k == 0 ? "" : ",").append(quote(values.get(k)));
        text.append(']');
        return this;
    }

    /** A value that is itself JSON text. */
    JsonText raw(String key, String json) {
        key(key).append(json);
        return this;
    }

    @Override
    public String toString() {
        return text + "}";
    }

    private StringBuilder key(String key) {
        if (text.length() > 1) text.append(',');
        return text.append(quote(key)).append(':');
    }

    /** JSON has no infinities or NaN: they go as null. */
    private static String number(double value) {
        if (!Double.isFinite(value)) return "null";
        return value == Math.rint(value) && Math.abs(value) < 1e15 ? Long.toString((long) value) : Double.toString(value);
    }

    static String quote(String value) {
        StringBuilder out = new StringBuilder("\"");
        for (char c : value.toCharArray()) {
            if (c == '"' || c == '\\') out.append('\\').append(c);
            else if (c < 0x20 || c == 0x2028 || c == 0x2029) out.append(String.format("\\u%04x", (int) c));
            else out.append(c);
        }
        return out.append('"').toString();
    }
}
