// The tuner's page: sixteen values, the response they give, and the audio
// rendered with them through the library on the server.
"use strict";

const U = CorvassaUnits;
const COUNT = U.PARAMS.length + U.BANDS.length;
const DEFAULT_VALUE = 2;
const $ = (id) => document.getElementById(id);

const state = {
  values: new Array(COUNT).fill(DEFAULT_VALUE),  // floats, as the library holds them
  device: "",
  render: null,       // the last render's figures
  renderSerial: 0,
  curveSerial: 0,
  busy: 0,            // requests in flight
};

// --- Errors: one line, cleared by the next success ------------------------

function showError(message) {
  const line = $("error");
  line.textContent = message;
  line.hidden = false;
}

function clearError() {
  $("error").hidden = true;
}

// The answer's body read as `read` ("json", "arrayBuffer", "blob"). The
// server answers errors with one line of text.
async function request(url, options, read = "json") {
  state.busy++;
  try {
    const response = await fetch(url, options);
    if (!response.ok) throw new Error((await response.text()).trim() || response.statusText);
    return await response[read]();
  } finally {
    state.busy--;
  }
}

function form(extra) {
  const body = new URLSearchParams({ device: state.device, values: state.values.map(U.floatText).join(",") });
  for (const [k, v] of Object.entries(extra || {})) body.set(k, v);
  return { method: "POST", body };
}

// --- Controls -------------------------------------------------------------

const rows = [];

function buildControls() {
  U.PARAMS.forEach((p, i) => rows.push(controlRow($("params"), i, p.label, p.key, p.min, p.max)));
  U.BANDS.forEach((hz, b) => {
    const i = U.PARAMS.length + b;
    rows.push(controlRow($("bands"), i, U.bandName(b), "eq" + (b + 1), 0, 4));
  });
}

function controlRow(parent, index, label, key, min, max) {
  const row = document.createElement("div");
  row.className = "value";
  row.innerHTML = `<label for="n-${key}">${label}</label>
    <input type="range" id="r-${key}" min="${min}" max="${max}" step="0.01" aria-label="${label} slider">
    <input type="text" inputmode="decimal" id="n-${key}" data-key="${key}">
    <span class="unit" id="u-${key}"></span>`;
  parent.appendChild(row);
  const slider = row.querySelector("input[type=range]");
  const field = row.querySelector("input[type=text]");
  slider.addEventListener("input", () => setValue(index, Number(slider.value), field));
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

function setValue(index, value, except) {
  state.values[index] = Math.fround(value);
  showValues(except);
  changed();
}

function showValues(except) {
  rows.forEach((row, i) => {
    const v = state.values[i];
    if (row.field !== except) row.field.value = U.floatText(v);
    row.field.classList.remove("invalid");
    row.slider.value = v;
    row.unit.textContent = U.describe(i, v, state.device);
  });
  $("pad-note").hidden = !U.isPad(state.device);
}

function setAll(values) {
  state.values = values.map(Math.fround);
  showValues(null);
  changed();
}

// A change redraws the curve at once and renders the audio once the
// controls have been still for a moment.
let renderTimer = null;
function changed() {
  drawResponse();
  clearTimeout(renderTimer);
  renderTimer = setTimeout(() => {
    renderTimer = null;
    render();
  }, 250);
}

// --- Response curves ------------------------------------------------------

const EFFECT_COLORS = ["#d62728", "#1f77b4", "#17becf", "#7f7f7f", "#2ca02c"];
let chart = null;
let curves = null;  // the last answer: frequencies and curves

function makeChart(names) {
  if (chart) chart.destroy();
  const series = [{ label: "Hz", value: (u, v) => (v == null ? "" : v.toFixed(1) + " Hz") }];
  names.forEach((name, i) => series.push({
    label: name,
    stroke: i === 0 ? "#000" : EFFECT_COLORS[i - 1],
    width: i === 0 ? 2.5 : 1.5,
    dash: name === "clarity" ? [6, 4] : undefined,
    value: (u, v) => (v == null ? "" : v.toFixed(2) + " dB"),
  }));
  const box = $("chart");
  chart = new uPlot({
    width: Math.max(400, box.clientWidth),
    height: 380,
    scales: { x: { time: false, distr: 3, log: 10, range: [20, 24000] }, y: { auto: true } },
    axes: [
      { label: "frequency (Hz)", values: (u, ticks) => ticks.map((t) => (t >= 1000 ? t / 1000 + "k" : t)) },
      { label: "dB" },
    ],
    cursor: { drag: { x: false, y: false } },
    series,
  }, [[], ...names.map(() => [])], box);
}

async function drawResponse() {
  const serial = ++state.curveSerial;
  const effects = $("effects").checked;
  try {
    const answer = await request("/api/response", form({ effects: effects ? "1" : "0" }));
    if (serial !== state.curveSerial) return;  // a newer request is on its way
    const names = answer.curves.map((c) => c.name);
    if (!chart || chart.series.length !== names.length + 1) makeChart(names);
    chart.setData([answer.frequencies, ...answer.curves.map((c) => c.db)]);
    curves = answer;
    clearError();
  } catch (e) {
    if (serial === state.curveSerial) showError("response: " + e.message);
  }
}

// --- Rendering and the figures ----------------------------------------------

async function render() {
  const serial = ++state.renderSerial;
  try {
    const answer = await request("/api/render", form({ block: $("block").value }));
    const [dry, processed] = await Promise.all(["dry", "processed"].map(async (which) =>
      new Float32Array(await request("/api/audio?which=" + which, {}, "arrayBuffer"))));
    if (serial !== state.renderSerial) return;
    state.render = answer;
    showFigures(answer);
    player.load(answer.input, dry, processed, answer.matchedGains);
    clearError();
  } catch (e) {
    if (serial === state.renderSerial) showError("render: " + e.message);
  }
}

function lufs(value) {
  return value == null ? "-inf" : value.toFixed(1) + " LUFS";
}

function dbfs(value) {
  return value == null ? "-inf" : value.toFixed(2) + " dBFS";
}

function showFigures(r) {
  $("source-name").textContent = `${r.input.name}: ${r.input.channels} ch, ${r.input.rate} Hz, `
    + `${r.input.seconds.toFixed(2)} s`;
  $("lufs-dry").textContent = lufs(r.lufsDry);
  $("lufs-processed").textContent = lufs(r.lufsProcessed);
  $("peak").textContent = dbfs(r.peakDb);
  $("rms").textContent = dbfs(r.rmsDb);
  $("over").textContent = String(r.overFullScale);
  $("clipped").textContent = String(r.clippedPcm16);
  const warning = $("over-warning");
  warning.hidden = r.overFullScale === 0;
  warning.textContent = `The output exceeds full scale: ${r.overFullScale} of ${r.samples} samples lie `
    + `beyond ±1.0 (peak ${dbfs(r.peakDb)}); a 16-bit export clips ${r.clippedPcm16}.`;
}

// --- Player: dry and processed run side by side, the A/B switch only moves the gains

const player = {
  context: null,
  buffers: null,      // { dry, processed } AudioBuffers
  gains: [1, 1],      // loudness-matching gains of dry and processed
  sources: [],
  nodes: null,        // { dry, processed } GainNodes
  startedAt: 0,       // context time at which position 0 would have played
  offset: 0,          // the position while paused
  playing: false,

  ensureContext() {
    if (!this.context) {
      this.context = new AudioContext();
      this.nodes = { dry: this.context.createGain(), processed: this.context.createGain() };
      this.nodes.dry.connect(this.context.destination);
      this.nodes.processed.connect(this.context.destination);
    }
    return this.context;
  },

  load(input, dry, processed, gains) {
    const context = this.ensureContext();
    const make = (samples) => {
      const frames = samples.length / input.channels;
      const buffer = context.createBuffer(input.channels, frames, input.rate);
      for (let c = 0; c < input.channels; c++) {
        const channel = buffer.getChannelData(c);
        for (let f = 0; f < frames; f++) channel[f] = samples[f * input.channels + c];
      }
      return buffer;
    };
    const position = this.position();
    const wasPlaying = this.playing;
    if (wasPlaying) this.stopSources();
    this.buffers = { dry: make(dry), processed: make(processed) };
    this.gains = gains;
    this.offset = Math.min(position, this.duration());
    this.applyGains();
    $("play").disabled = false;
    if (wasPlaying) this.start();
  },

  duration() {
    return this.buffers ? this.buffers.dry.duration : 0;
  },

  selected() {
    return document.querySelector("input[name=ab]:checked").value;
  },

  // The gain each version plays at: the one not selected is silent.
  playbackGains() {
    const matched = $("matched").checked;
    const g = matched ? this.gains : [1, 1];
    const sel = this.selected();
    return { dry: sel === "dry" ? g[0] : 0, processed: sel === "processed" ? g[1] : 0 };
  },

  applyGains() {
    if (!this.nodes) return;
    const g = this.playbackGains();
    this.nodes.dry.gain.value = g.dry;
    this.nodes.processed.gain.value = g.processed;
  },

  position() {
    if (!this.playing) return this.offset;
    return Math.min(this.context.currentTime - this.startedAt, this.duration());
  },

  start() {
    const context = this.ensureContext();
    const at = context.currentTime + 0.05;  // both sources start on the same sample
    this.sources = ["dry", "processed"].map((which) => {
      const source = context.createBufferSource();
      source.buffer = this.buffers[which];
      source.connect(this.nodes[which]);
      source.start(at, this.offset);
      return source;
    });
    this.sources[1].onended = () => {
      if (this.playing && this.position() >= this.duration() - 0.01) this.pause(0);
    };
    this.startedAt = at - this.offset;
    this.playing = true;
    $("play").textContent = "Pause";
  },

  stopSources() {
    for (const s of this.sources) {
      s.onended = null;
      s.stop();
    }
    this.sources = [];
  },

  pause(at) {
    const position = at === undefined ? this.position() : at;
    this.stopSources();
    this.playing = false;
    this.offset = position;
    $("play").textContent = "Play";
  },

  async toggle() {
    if (!this.buffers) return;
    await this.ensureContext().resume();
    if (this.playing) this.pause();
    else this.start();
  },
};

function showPosition() {
  $("position").textContent = `${player.position().toFixed(2)} s / ${player.duration().toFixed(2)} s`;
  requestAnimationFrame(showPosition);
}

// --- Presets, import and export -------------------------------------------

async function importText(bytes, name) {
  const url = "/api/import?device=" + encodeURIComponent(state.device);
  const answer = await request(url, { method: "POST", body: bytes });
  const list = $("skipped");
  list.innerHTML = "";
  const lines = [`${name}: ${answer.applied} lines applied, ${answer.skipped.length} skipped`, ...answer.skipped];
  lines.forEach((line, i) => {
    const item = document.createElement("li");
    if (i === 0) item.className = "title";
    item.textContent = line;
    list.appendChild(item);
  });
  list.hidden = answer.skipped.length === 0;
  setAll(answer.values);
}

async function choosePreset() {
  const preset = $("preset").value;
  try {
    if (preset === "defaults") {
      $("skipped").hidden = true;
      setAll(new Array(COUNT).fill(DEFAULT_VALUE));
    } else {
      const text = await request(`/presets/${preset}.conf`, {}, "arrayBuffer");
      await importText(text, preset + ".conf");
    }
    clearError();
  } catch (e) {
    showError("preset: " + e.message);
  }
}

async function importFile(file) {
  try {
    await importText(await file.arrayBuffer(), file.name);
    clearError();
  } catch (e) {
    showError(`import ${file.name}: ${e.message}`);
  }
}

async function exportConfig() {
  try {
    const blob = await request("/api/export", form(), "blob");
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = "corvassa.conf";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    clearError();
  } catch (e) {
    showError("export: " + e.message);
  }
}

// --- Audio sources ----------------------------------------------------------

const MAX_UPLOAD = 64 * 1024 * 1024;

async function uploadFile(file) {
  try {
    if (file.size > MAX_UPLOAD) throw new Error("larger than 64 MB, the upload limit");
    await request("/api/upload?name=" + encodeURIComponent(file.name), { method: "POST", body: file });
    if (player.playing) player.pause(0);
    player.offset = 0;
    await render();
  } catch (e) {
    showError(`upload ${file.name}: ${e.message}`);
  }
}

async function useDemo() {
  try {
    await request("/api/demo", { method: "POST" });
    player.offset = 0;
    await render();
  } catch (e) {
    showError("demo: " + e.message);
  }
}

// --- Wiring -----------------------------------------------------------------

function wire() {
  $("device").addEventListener("input", () => {
    state.device = $("device").value;
    showValues(null);
    changed();
  });
  $("effects").addEventListener("change", drawResponse);
  $("block").addEventListener("change", render);
  $("preset").addEventListener("change", choosePreset);
  $("import").addEventListener("change", (e) => e.target.files[0] && importFile(e.target.files[0]));
  $("export").addEventListener("click", exportConfig);
  $("file").addEventListener("change", (e) => e.target.files[0] && uploadFile(e.target.files[0]));
  $("use-demo").addEventListener("click", useDemo);
  $("play").addEventListener("click", () => player.toggle());
  for (const radio of document.querySelectorAll("input[name=ab]")) {
    radio.addEventListener("change", () => player.applyGains());
  }
  $("matched").addEventListener("change", () => player.applyGains());
  const drop = $("drop");
  drop.addEventListener("dragover", (e) => {
    e.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    if (e.dataTransfer.files[0]) uploadFile(e.dataTransfer.files[0]);
  });
  window.addEventListener("resize", () => chart && chart.setSize({ width: $("chart").clientWidth, height: 380 }));
}

buildControls();
wire();
showValues(null);
changed();
requestAnimationFrame(showPosition);

// For the browser tests: what the page drew and plays.
// settled: no request in flight or waiting, so what is shown belongs to the values shown.
window.tuner = {
  state, player, curves: () => curves, chart: () => chart,
  settled: () => state.busy === 0 && renderTimer === null,
};
