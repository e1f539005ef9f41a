// The sixteen values' controls (slider, field, unit text), the preset menu's
// name for where the values came from, and what a change sets going.
import { $, state, library, request, form, showError } from "./state.js";
import { floatText } from "./format.js";
import { changed } from "./render.js";

const rows = [];

export function buildControls() {
  library.schema.forEach((v, i) => rows.push(controlRow($(v.bandHz > 0 ? "bands" : "params"), i, v.label, v.key,
    v.min, v.max)));
}

function controlRow(parent, index, label, key, min, max) {
  const row = document.createElement("div");
  row.className = "value";
  row.innerHTML = `<label for="n-${key}">${label}</label>
    <input type="range" id="r-${key}" min="${min}" max="${max}" step="0.01" aria-label="${label} slider">
    <input type="text" inputmode="decimal" id="n-${key}" data-key="${key}" size="${FIELD_CHARS}">
    <span class="unit" id="u-${key}"></span>`;
  parent.appendChild(row);
  const slider = row.querySelector("input[type=range]");
  const field = row.querySelector("input[type=text]");
  slider.addEventListener("input", () => setValue(index, Number(slider.value), slider));
  field.addEventListener("change", () => {
    const value = Number(field.value.trim());
    if (field.value.trim() === "" || !Number.isFinite(value) || !Number.isFinite(Math.fround(value))) {
      field.classList.add("invalid");
      showError(`${key}: "${field.value}" is not a finite number (a config file can hold only finite floats)`);
      return;
    }
    field.classList.remove("invalid");
    setValue(index, value, null);
  });
  return { slider, field, unit: row.querySelector(".unit") };
}

// A float's shortest text fits a field of FIELD_CHARS characters: the
// decimal form up to 12 characters, else the same digits with an exponent
// (-1.17549435e-38 is the longest).
const FIELD_CHARS = 15;
function fieldText(value) {
  const text = floatText(value);
  return text.length <= 12 ? text : Number(text).toExponential();
}

// A value moved by hand: the chain now runs with the values shown, mapped.
function setValue(index, value, except) {
  state.values[index] = Math.fround(value);
  state.raw = false;
  showPreset("edited");
  showValues(except);
  changed();
}

// Every view of the values from state.values: the field, the slider (but not
// the one being dragged, `except`), the unit text; the curve and the
// downloads follow in changed().
export function showValues(except) {
  rows.forEach((row, i) => {
    const v = state.values[i];
    row.field.value = fieldText(v);
    row.field.classList.remove("invalid");
    if (row.slider !== except) row.slider.value = v;
  });
  // The raw defaults come from reading no file: there is none to write.
  $("export").disabled = state.raw;
  $("export").title = state.raw ? "the raw defaults are what an app runs without a config file: none to export" : "";
  showUnits();
}

// An example preset chosen for the other kind of device: its counterpart is offered.
const PAD_PRESETS = { flat: "flat-pad", warm: "warm-pad" };
function showPadPreset(tablet) {
  const preset = $("preset").value;
  const other = tablet ? PAD_PRESETS[preset]
    : Object.keys(PAD_PRESETS).find((phone) => PAD_PRESETS[phone] === preset);
  $("pad-preset").hidden = !other;
  if (!other) return;
  $("pad-preset-text").textContent = tablet
    ? `examples/${preset}.conf is made for a phone: on a "Pad" device each effect adds its tablet factor`
      + ` (louder, and it may clip). examples/${other}.conf undoes the factors: the phone's sound on this device.`
    : `examples/${preset}.conf is made for a "Pad" device; the device text has no "Pad":`
      + ` examples/${other}.conf gives this device that sound.`;
  $("pad-preset-use").textContent = `Use ${other}.conf`;
  $("pad-preset-use").dataset.preset = other;
}

// What the effects make of the values (or hold as built, for the raw
// defaults), as the server reads it from the library: one text per value,
// and whether the tablet factors apply.
async function showUnits() {
  const serial = ++state.unitSerial;
  try {
    const answer = await request("/api/units", form());
    if (serial !== state.unitSerial) return;  // a newer request is on its way
    rows.forEach((row, i) => { row.unit.textContent = answer.units[i]; });
    $("pad-note").hidden = !answer.tabletFactors;
    showPadPreset(answer.tabletFactors);
  } catch (e) {
    if (serial === state.unitSerial) showError("units: " + e.message);
  }
}

export function setAll(values, raw = false) {
  state.values = values.map(Math.fround);
  state.raw = raw;
  showValues(null);
  changed();
}

// The preset menu names where the values come from.
export function showPreset(value) {
  $("preset").value = value;
}
