// Fit to a target: the target and measurement files (or a recording of the
// sweep, analysed on the server), the fit's figures, and its undo.
import { $, state, request, chainFields, showError, clearError } from "./state.js";
import { megabytes, stem } from "./format.js";
import { setAll, showPreset } from "./controls.js";
import { drawResponse } from "./chart.js";
import { MAX_UPLOAD } from "./sources.js";

const MAX_FIT_FILE = 2 * 1024 * 1024;

// A target or measurement file chosen or dropped; a target fits at once.
export async function chooseFitFile(which, file) {
  try {
    if (file.size > MAX_FIT_FILE) throw new Error(`${megabytes(file.size)}, larger than a fit file may be (2 MB)`);
    state.fit[which] = { name: file.name, text: await file.text() };
    if (which === "measured") state.fit.measuredCurve = null;
    showFitFiles();
    if (state.fit.target) await fit();
  } catch (e) {
    showError(`${which === "target" ? "target" : "measurement"} ${file.name}: ${e.message}`);
  }
}

export function showFitFiles() {
  const f = state.fit;
  $("fit-target-name").textContent = f.target ? f.target.name : "no target";
  $("fit-measured-name").textContent = f.measured ? f.measured.name : "no measurement (optional)";
  $("fit-measured-clear").hidden = !f.measured;
  $("fit-run").disabled = !f.target;
}

// Fits on the server; the fitted values go on the controls (the ones before
// can be had back once), the target over the curves.
export async function fit() {
  const f = state.fit;
  const fields = chainFields({ target: f.target.text, targetName: f.target.name, range: $("fit-range").value,
    headroom: $("fit-headroom").value });
  if (f.measured) {
    fields.set("measured", f.measured.text);
    fields.set("measuredName", f.measured.name);
  }
  try {
    const answer = await request("/api/fit", { method: "POST", body: fields });
    f.before = { values: state.values.slice(), raw: state.raw, preset: $("preset").value, label: state.label };
    state.label = "fit-" + stem(f.target.name);
    f.overlay = { rate: answer.rate, name: answer.name, db: answer.db };
    $("fit-line").textContent = answer.line;
    showFitWarnings(answer.warnings);
    $("fit-undo").disabled = false;
    showPreset("fitted");
    setAll(answer.values);
    clearError();
  } catch (e) {
    // Figures of a fit whose values are no longer on the controls go.
    if (!f.before) {
      const drawn = f.overlay !== null;
      clearFitFigures();
      if (drawn) drawResponse();
    }
    showError("fit: " + e.message);
  }
}

// A recording of corvassa-measure's sweep in place of a measurement file:
// the sweep and then the recording go up as the audio does, the server
// analyses the recording, and its response is the measurement the fit
// corrects, drawn over the curves.
export async function chooseMeasureFile(part, file) {
  try {
    if (file.size > MAX_UPLOAD) throw new Error(`${megabytes(file.size)}, larger than the upload limit of 64 MB`);
    const query = new URLSearchParams({ page: state.page, part, name: file.name });
    const answer = await request("/api/measure?" + query, { method: "POST", body: file });
    $(`fit-${part}-name`).textContent = file.name;
    clearError();
    if (part !== "recording") return;
    state.fit.measured = { name: answer.name, text: answer.text };
    state.fit.measuredCurve = { rate: answer.rate, name: answer.curve, db: answer.db };
    showFitFiles();
    $("fit-line").textContent = answer.line;
    if (state.fit.target) await fit();
    else drawResponse();
  } catch (e) {
    showError("measure: " + e.message);
  }
}

// The command line's warnings, one item each; none hides the list.
function showFitWarnings(warnings) {
  const list = $("fit-warnings");
  list.replaceChildren(...warnings.map((w) => Object.assign(document.createElement("li"), { textContent: "warning: " + w })));
  list.hidden = warnings.length === 0;
}

function clearFitFigures() {
  state.fit.overlay = null;
  $("fit-line").textContent = "";
  showFitWarnings([]);
}

export function undoFit() {
  const before = state.fit.before;
  if (!before) return;
  state.fit.before = null;
  $("fit-undo").disabled = true;
  clearFitFigures();
  showPreset(before.preset);
  state.label = before.label;
  setAll(before.values, before.raw);
}

// The measurement put aside: the fit (if a target is there) runs without it.
export function clearMeasured() {
  state.fit.measured = null;
  state.fit.measuredCurve = null;
  showFitFiles();
  if (state.fit.target) fit();
  else drawResponse();
}
