package com.example.tools;

/**
 * The effects' internal settings that shape a centred small signal, as the
 * library maps sixteen values for a device: the weights of the bass, treble
 * and clarity filters, the volume's gain, and each band's factor A and centre.
 */
final class MappedSettings {
    final float bassWeight;
    final float trebleWeight;
    final float clarityWeight;
    final float volumeGain;
    final float[] bandFactor;
    final float[] bandCentre;

    MappedSettings(float bassWeight, float trebleWeight, float clarityWeight, float volumeGain, float[] bandFactor,
            float[] bandCentre) {
        this.bassWeight = bassWeight;
        this.trebleWeight = trebleWeight;
        this.clarityWeight = clarityWeight;
        this.volumeGain = volumeGain;
        this.bandFactor = bandFactor.clone();
        this.bandCentre = bandCentre.clone();
    }

    /** Where the settings come from: the library's mapping of the values for a device. */
    interface Source {
        MappedSettings map(String device, float[] params, float[] eqGains);
    }

    /** The library's own mapping. */
    static Source library() {
        return new InterimMapping();
    }
}
