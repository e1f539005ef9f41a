// The tuner's page: sixteen values, the response they give, and the audio
// rendered with them through the library on the server. This module wires
// the page's parts together and starts its session.
import { $, state, library, defaults, request, showError } from "./state.js";
import { floatText } from "./format.js";
import { buildControls, showValues, showPreset } from "./controls.js";
import { drawResponse, drawn, followBox } from "./chart.js";
import { changed, renderNow, renderWaiting } from "./render.js";
import { wireLevels } from "./levels.js";
import { player, showPosition } from "./player.js";
import { choosePreset, importFile, exportConfig } from "./presets.js";
import { chooseFitFile, chooseMeasureFile, clearMeasured, fit, undoFit } from "./fit.js";
import { uploadFile, useDemo, useInput } from "./sources.js";

// A file picker opens from its button ("X-button" for the input "X"), which
// the keyboard reaches like any other; the file chosen goes to handle.
function filePicker(id, handle) {
  $(`${id}-button`).addEventListener("click", () => $(id).click());
  $(id).addEventListener("change", (e) => {
    if (e.target.files[0]) handle(e.target.files[0]);
    e.target.value = "";  // the same file chosen again is read again
  });
}

function dropTarget(zone, handle) {
  zone.addEventListener("dragover", (e) => {
    e.preventDefault();
    zone.classList.add("over");
  });
  zone.addEventListener("dragleave", () => zone.classList.remove("over"));
  zone.addEventListener("drop", (e) => {
    e.preventDefault();
    zone.classList.remove("over");
    if (e.dataTransfer.files[0]) handle(e.dataTransfer.files[0]);
  });
}

function wire() {
  $("device").addEventListener("input", () => {
    state.device = $("device").value;
    showValues(null);
    changed();
  });
  $("effects").addEventListener("change", drawResponse);
  for (const id of ["block", "warmup"]) $(id).addEventListener("change", renderNow);
  $("preset").addEventListener("change", choosePreset);
  $("pad-preset-use").addEventListener("click", () => {
    showPreset($("pad-preset-use").dataset.preset);
    choosePreset();
  });
  filePicker("import", importFile);
  $("export").addEventListener("click", exportConfig);
  filePicker("file", uploadFile);
  $("use-demo").addEventListener("click", useDemo);
  $("play").addEventListener("click", () => player.toggle());
  for (const radio of document.querySelectorAll("input[name=ab]")) {
    radio.addEventListener("change", () => player.applyGains());
  }
  $("matched").addEventListener("change", () => player.applyGains());
  wireLevels();
  dropTarget($("drop"), uploadFile);
  for (const which of ["target", "measured"]) {
    filePicker(`fit-${which}`, (file) => chooseFitFile(which, file));
    dropTarget($(`fit-${which}-drop`), (file) => chooseFitFile(which, file));
  }
  for (const part of ["sweep", "recording"]) filePicker(`fit-${part}`, (file) => chooseMeasureFile(part, file));
  $("fit-measured-clear").addEventListener("click", clearMeasured);
  $("fit-run").addEventListener("click", fit);
  for (const id of ["fit-range", "fit-headroom"]) {
    $(id).addEventListener("keydown", (e) => {
      if (e.key === "Enter" && state.fit.target) fit();
    });
  }
  $("fit-undo").addEventListener("click", undoFit);
  followBox();
}

// Each page has a session of its own, on the demo piece to begin with.
async function start() {
  try {
    [library.schema, library.colors] = await Promise.all([
      request("/api/schema").then((answer) => answer.values), request("/api/colors")]);
  } catch (e) {
    showError("schema: " + e.message);
    return;
  }
  state.values = defaults();
  buildControls();
  wire();
  showValues(null);
  try {
    const answer = await request("/api/session", { method: "POST" });
    state.page = answer.page;
    await useInput(answer.input);
  } catch (e) {
    showError("session: " + e.message);
  }
  requestAnimationFrame(showPosition);
}

start();

// For the browser tests: what the page drew and plays, and the page's float text.
// settled: no request in flight or waiting, so what is shown belongs to the values shown.
window.tuner = {
  state, player, curves: drawn.curves, chart: drawn.chart, library,
  settled: () => state.busy === 0 && !renderWaiting(),
};
window.CorvassaUnits = { floatText };
