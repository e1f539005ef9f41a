// The sixteen values' names, slider ranges and bands, and the shortest
// decimal of a float. What each value means inside the chain (the unit
// texts) comes from the server, which reads it from the library's effects.
"use strict";

const CorvassaUnits = (() => {
  const f = Math.fround;
  const BANDS = [32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000];
  const PARAMS = [
    { key: "bass_boost", label: "Bass boost", min: 0, max: 4 },
    { key: "treble_boost", label: "Treble boost", min: 0, max: 2.5 },
    { key: "spatial_width", label: "Stereo width", min: 0, max: 2 },
    { key: "clarity", label: "Clarity", min: 0, max: 2 },
    { key: "volume_boost", label: "Volume boost", min: 0, max: 2 },
    { key: "dynamic_range", label: "Compressor", min: 0, max: 20 },
  ];

  function bandName(band) {
    const hz = BANDS[band];
    return hz >= 1000 ? hz / 1000 + " kHz" : hz + " Hz";
  }

  // The shortest decimal that reads back as this float.
  function floatText(value) {
    for (let digits = 1; digits <= 9; digits++) {
      const text = String(Number(value.toPrecision(digits)));
      if (f(Number(text)) === value) return text;
    }
    return String(value);
  }

  return { BANDS, PARAMS, bandName, floatText };
})();
