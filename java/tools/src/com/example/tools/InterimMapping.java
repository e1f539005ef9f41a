package com.example.tools;

/** Stand-in for the library's mapping until the tools' native library gives it. */
final class InterimMapping implements MappedSettings.Source {
    private static final float[] CENTRES = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

    @Override
    public MappedSettings map(String device, float[] p, float[] eq) {
        boolean pad = device.contains("Pad");
        float[] a = new float[eq.length];
        for (int j = 0; j < eq.length; j++) {
            a[j] = eq[j] + eq[j];
            if (pad) a[j] = a[j] * (CENTRES[j] < 1000 ? 1.2f : 1.1f);
        }
        return new MappedSettings(weight(p[0], pad, 1.5f), weight(p[1], pad, 1.3f), weight(p[3], pad, 1.4f),
                pad ? p[4] * 1.5f * 1.1f : p[4] * 1.5f, a, CENTRES);
    }

    private static float weight(float v, boolean pad, float factor) {
        float g = v + v;
        return pad ? g * factor : g;
    }
}
