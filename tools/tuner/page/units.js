// What each of the sixteen values means inside the chain, in the units an
// engineer thinks in. Each mapping repeats the effect's own single-precision
// steps (Math.fround after every operation) and its device factor, so the
// figure is the one the effect works with.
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

  function isPad(device) {
    return device.includes("Pad");
  }

  function db(linear) {
    return 20 * Math.log10(Math.abs(linear));
  }

  function signedDb(value) {
    if (value === -Infinity) return "-inf dB";
    if (!Number.isFinite(value)) return "n/a";
    return (value >= 0 ? "+" : "") + value.toFixed(1) + " dB";
  }

  // Derived figures read better at four digits; the fields keep the exact value.
  function short(value) {
    return String(Number(value.toPrecision(4)));
  }

  function weight(value, pad, factor) {
    const g = f(value + value);
    return pad ? f(g * factor) : g;
  }

  // The one-pole high-pass added back with weight g: at half the sample rate
  // the chain gains (6 + g) / (6 - g); its pole 0.2 (1 - g) leaves the unit
  // circle outside -4 < g < 6.
  function highShelf(g) {
    const gw = "weight " + short(g);
    if (!(g > -4 && g < 6)) return gw + ", unstable (restarts each block)";
    return gw + ", " + signedDb(db((6 + g) / (6 - g))) + " at Nyquist";
  }

  // One line per value: index 0..5 the parameters, 6..15 the bands.
  function describe(index, value, device) {
    const pad = isPad(device);
    switch (index) {
      case 0: {
        const g = weight(value, pad, 1.5);
        return "low-pass weight " + short(g) + ", shelf " + signedDb(db(f(1 + g))) + " at 0 Hz";
      }
      case 1:
        return highShelf(weight(value, pad, 1.3));
      case 2: {
        const w = weight(value, pad, 1.2);
        return "width " + short(w) + ", side x" + short(f(w + w)) + " (" + signedDb(db(f(w + w))) + ")";
      }
      case 3:
        return highShelf(weight(value, pad, 1.4));
      case 4: {
        const g = pad ? f(f(value * 1.5) * 1.1) : f(value * 1.5);
        return "gain x" + short(g) + " (" + signedDb(db(g)) + "), clip at full scale";
      }
      case 5: {
        const base = f(value - 10);
        const threshold = pad ? f(base - 5) : base;
        return "threshold " + threshold.toFixed(2) + " dBFS, ratio " + (pad ? 10 : 8) + ":1";
      }
      default: {
        const band = index - PARAMS.length;
        const a = weight(value, pad, BANDS[band] < 1000 ? 1.2 : 1.1);
        if (!(a > 0)) return "A " + short(a) + ": band passed over (0 dB)";
        return "A " + short(a) + ", " + signedDb(2 * db(a)) + " at " + bandName(band);
      }
    }
  }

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

  return { BANDS, PARAMS, isPad, describe, bandName, floatText };
})();
