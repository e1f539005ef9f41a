// The shortest decimal of a float. The values' names, slider ranges and
// bands come from the server's /api/schema, what each value means inside the
// chain (the unit texts) from /api/units: both from the library.
"use strict";

const CorvassaUnits = (() => {
  const f = Math.fround;
  // The shortest decimal that reads back as this float.
  function floatText(value) {
    for (let digits = 1; digits <= 9; digits++) {
      const text = String(Number(value.toPrecision(digits)));
      if (f(Number(text)) === value) return text;
    }
    return String(value);
  }

  return { floatText };
})();
