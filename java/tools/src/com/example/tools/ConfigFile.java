package com.example.tools;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Reads a config file's values the way the library's loader does, for the
 * per-effect curves, which need the values themselves (the library has no
 * call that hands them back). The response tool checks the result against
 * the library's own reading of the file.
 */
final class ConfigFile {
    private static final List<String> PARAM_KEYS =
            List.of("bass_boost", "treble_boost", "spatial_width", "clarity", "volume_boost", "dynamic_range");
    private static final Pattern LINE = Pattern.compile(
            "[ \\t\\n\\x0B\\f\\r]*([^ \\t\\n\\x0B\\f\\r]+)[ \\t\\n\\x0B\\f\\r]+"
            + "([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?).*", Pattern.DOTALL);
    private static final Pattern BAND = Pattern.compile("eq([+-]?[0-9]+).*", Pattern.DOTALL);

    private ConfigFile() {}

    /** Writes the values the file names into params (six) and eqGains (ten). */
    static void read(Path file, float[] params, float[] eqGains) throws IOException {
        String text = new String(Files.readAllBytes(file), StandardCharsets.ISO_8859_1);
        for (String line : text.split("\n", -1)) {
            Matcher m = LINE.matcher(line);
            if (!m.matches()) continue;
            float value = Float.parseFloat(m.group(2));
            if (Float.isInfinite(value)) continue;  // too large for a float: the loader skips it
            String key = m.group(1);
            int param = PARAM_KEYS.indexOf(key);
            if (param >= 0) {
                params[param] = value;
                continue;
            }
            Matcher band = BAND.matcher(key);
            if (!band.matches()) continue;
            try {
                int number = Integer.parseInt(band.group(1));
                if (number >= 1 && number <= Settings.BAND_COUNT) eqGains[number - 1] = value;
            } catch (NumberFormatException e) {
                // beyond a 32-bit integer: no band
            }
        }
    }
}
