// The tuner's page: sixteen values, the response they give, and the audio
// rendered with them through the library on the server.
"use strict";

const U = CorvassaUnits;
// The values as the server's /api/schema gives them, from the library's
// table: key, label, slider range, default, band centre (0: no band).
let schema = [];
const defaults = () => schema.map((v) => Math.fround(v.default));
const $ = (id) => document.getElementById(id);

const state = {
  values: [],         // floats, as the library holds them
  raw: false,         // the raw defaults: no config file, no values sent, nothing mapped
  device: "",
  label: "mapped-defaults",  // where the values came from, for the download's name
  page: null,         // this page's session on the server
  input: null,        // the audio this page works on: { id, name, channels, rate, ... }
  render: null,       // the last render's figures
  renderSerial: 0,
  curveSerial: 0,
  unitSerial: 0,
  busy: 0,            // requests in flight
  // Fit to a target: the files chosen ({ name, text }), the curve fitted to
  // as the chart draws it ({ rate, name, db }), and the values before the fit.
  fit: { target: null, measured: null, overlay: null, before: null, measuredCurve: null },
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

// What the chain runs with as the page shows it, and the audio it works on.
function chainFields(extra) {
  const fields = new URLSearchParams({ page: state.page || "", input: state.input ? state.input.id : "",
    device: state.device });
  if (state.raw) fields.set("chain", "raw");
  else fields.set("values", state.values.map(U.floatText).join(","));
  for (const [k, v] of Object.entries(extra || {})) fields.set(k, v);
  return fields;
}

function form(extra) {
  return { method: "POST", body: chainFields(extra) };
}

// --- Controls -------------------------------------------------------------

const rows = [];

function buildControls() {
  schema.forEach((v, i) => rows.push(controlRow($(v.bandHz > 0 ? "bands" : "params"), i, v.label, v.key,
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
  const text = U.floatText(value);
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
function showValues(except) {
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

function setAll(values, raw = false) {
  state.values = values.map(Math.fround);
  state.raw = raw;
  showValues(null);
  changed();
}

// A change redraws the curve at once and renders the audio once the
// controls have been still for a moment; until then no figure of the
// previous values is shown, and the download links name the new ones.
let renderTimer = null;
function changed() {
  drawResponse();
  showPending();
  showDownloads();
  clearTimeout(renderTimer);
  renderTimer = setTimeout(() => {
    renderTimer = null;
    render();
  }, 250);
}

// --- Response curves ------------------------------------------------------

const EFFECT_COLORS = ["#d62728", "#1f77b4", "#17becf", "#7f7f7f", "#2ca02c"];
const TARGET_COLOR = "#ff7f0e";
const MEASURED_COLOR = "#8c564b";
let chart = null;
let curves = null;  // the last answer: frequencies and curves

// The legend shows the curves at the cursor; with the cursor off the chart,
// at the measured frequency nearest 1 kHz, so it never stands empty.
function legendIndex(u, idx) {
  if (idx != null) return idx;
  const hz = u.data[0];
  let best = 0;
  const away = (i) => Math.abs(Math.log(hz[i] / 1000));
  for (let i = 1; i < hz.length; i++) if (away(i) < away(best)) best = i;
  return hz.length ? best : null;
}

// A curve with no point there (the fit's target outside its range) shows a dash.
function legendValue(u, s, idx, text) {
  const i = legendIndex(u, idx);
  if (i == null) return "";
  const v = u.data[s][i];
  return v == null ? "–" : text(v);
}

// At least 12 dB around the curves' middle (a flat chain shows -6 to +6, not
// thousandths of a dB), padded as uPlot pads.
function dbRange(u, min, max) {
  if (min == null || max == null) return [-6, 6];
  if (max - min < 12) {
    const middle = Math.round((min + max) / 2);
    [min, max] = [Math.min(min, middle - 6), Math.max(max, middle + 6)];
  }
  return uPlot.rangeNum(min, max, 0.1, true);
}

// The curves' names, the last `overlays` of them drawn over the response (a
// measurement analysed from a recording, the fit's target).
function makeChart(names, rate, overlays) {
  if (chart) chart.destroy();
  const series = [{ label: "Hz", value: (u, v, s, idx) => legendValue(u, s, idx, (hz) => hz.toFixed(1) + " Hz") }];
  names.forEach((name, i) => {
    const isTarget = i >= names.length - overlays;
    const overlayColor = name.startsWith("measured") ? MEASURED_COLOR : TARGET_COLOR;
    series.push({
      label: name,
      stroke: isTarget ? overlayColor : i === 0 ? "#000" : EFFECT_COLORS[i - 1],
      width: i === 0 ? 2.5 : isTarget ? 2 : 1.5,
      dash: isTarget ? [8, 5] : name === "clarity" ? [6, 4] : undefined,
      value: (u, v, s, idx) => legendValue(u, s, idx, (db) => signed(db, 2).replace(/^-(0\.0+)$/, "$1") + " dB"),
    });
  });
  const box = $("chart");
  chart = new uPlot({
    width: box.clientWidth,
    height: 380,
    scales: { x: { time: false, distr: 3, log: 10, range: [20, rate / 2] }, y: { auto: true, range: dbRange } },
    axes: [
      { label: "frequency (Hz)", values: (u, ticks) => ticks.map((t) => (t >= 1000 ? t / 1000 + "k" : t)) },
      // Gains with their sign, as the figures show levels.
      { label: "dB", values: (u, ticks) => ticks.map((t) => (t > 0 ? "+" + t : String(t))) },
    ],
    cursor: { drag: { x: false, y: false } },
    series,
  }, [[], ...names.map(() => [])], box);
  chart.shape = rate + ":" + names.join("|");
}

async function drawResponse() {
  const serial = ++state.curveSerial;
  const effects = $("effects").checked;
  try {
    const answer = await request("/api/response", form({ effects: effects ? "1" : "0" }));
    if (serial !== state.curveSerial) return;  // a newer request is on its way
    const names = answer.curves.map((c) => c.name);
    // The measurement and the fit's target are drawn over the curves while the audio keeps their rate.
    const overlays = [state.fit.measuredCurve, state.fit.overlay].filter((o) => o && o.rate === answer.rate);
    names.push(...overlays.map((o) => o.name));
    const note = state.raw && effects ? "; the raw defaults have no values to set one effect alone: whole chain only" : "";
    $("response-title").textContent = `Response at ${answer.rate} Hz (the audio's rate), small signal${note}`;
    if (!chart || chart.shape !== answer.rate + ":" + names.join("|")) makeChart(names, answer.rate, overlays.length);
    chart.setData([answer.frequencies, ...answer.curves.map((c) => c.db), ...overlays.map((o) => o.db)]);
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
    const answer = await request("/api/render", form({ block: $("block").value, warmup: warmUpText() }));
    if (serial !== state.renderSerial) return;
    const key = new URLSearchParams({ page: state.page, render: answer.render });
    const [dry, processed] = await Promise.all(["dry", "processed"].map(async (which) =>
      new Float32Array(await request(`/api/audio?${key}&which=${which}`, {}, "arrayBuffer"))));
    if (serial !== state.renderSerial) return;
    state.render = answer;
    showFigures(answer);
    player.load(answer.input, dry, processed, answer.matchedGains);
    clearError();
  } catch (e) {
    if (serial === state.renderSerial) showError("render: " + e.message);
  }
}

// Levels with their sign, as the command-line tools print them.
function signed(value, digits) {
  const text = value.toFixed(digits);
  return value > 0 && Number(text) !== 0 ? "+" + text : text;
}

function lufs(value) {
  return value == null ? "-inf LUFS" : signed(value, 1) + " LUFS";
}

function dbfs(value) {
  return value == null ? "-inf dBFS" : signed(value, 2) + " dBFS";
}

function showSource(input) {
  $("source-name").textContent = `${input.name}: ${input.channels} ch, ${input.rate} Hz, `
    + `${input.seconds.toFixed(2)} s`;
}

// The figures wait for the render of the values shown.
function showPending() {
  for (const id of ["lufs-dry", "lufs-processed", "peak", "rms", "over", "clipped", "inside"]) $(id).textContent = "…";
  $("figures").setAttribute("aria-busy", "true");
  $("over-warning").hidden = true;
  $("inside-warning").hidden = true;
}

// The warm-up field as the server reads it (empty: none).
function warmUpText() {
  return $("warmup").value.trim() || "0";
}

// Each link names this page's audio, the values and the block size shown now:
// the server renders exactly that (or hands over its render of it).
function showDownloads() {
  for (const format of ["float", "pcm16"]) {
    const link = $("download-" + format);
    if (state.page && state.input) {
      link.href = "/api/download?" + chainFields({ block: $("block").value, warmup: warmUpText(), format,
        preset: downloadLabel() });
    } else {
      link.removeAttribute("href");
    }
  }
}

function showFigures(r) {
  showSource(r.input);
  $("figures").removeAttribute("aria-busy");
  $("lufs-dry").textContent = lufs(r.lufsDry);
  $("lufs-processed").textContent = lufs(r.lufsProcessed);
  // As the render tool's summary says it: what ran through the chain once before this pass.
  const warmed = `${r.warmUpSeconds.toFixed(2)} s`;
  $("processed-head").textContent = r.warmUpWhole ? `processed, after a warm-up on the whole audio (${warmed})`
    : r.warmUpSeconds > 0 ? `processed, after a warm-up on the first ${warmed}` : "processed";
  $("peak").textContent = dbfs(r.peakDb);
  $("rms").textContent = dbfs(r.rmsDb);
  $("over").textContent = String(r.overFullScale);
  $("clipped").textContent = String(r.clippedPcm16);
  const warning = $("over-warning");
  warning.hidden = r.overFullScale === 0;
  warning.textContent = `The output exceeds full scale: ${r.overFullScale} of ${r.samples} samples lie `
    + `beyond ±1.0 (peak ${dbfs(r.peakDb)}); a 16-bit export clips ${r.clippedPcm16}.`;
  $("inside").textContent = String(r.clippedInChain);
  const inside = $("inside-warning");
  inside.hidden = r.clippedInChain === 0;
  inside.textContent = `The chain clips inside: the volume boost cut ${r.clippedInChain} of ${r.samples} samples `
    + "at full scale before the compressor; lower the volume or the boosts before it.";
  levels.draw(r.levels);
}

// --- The processed level over time, with the places where the chain clips

const levels = {
  trace: null,
  places: [],  // the start times of the bins where the chain clips (inside or at the output)

  draw(trace) {
    this.trace = trace;
    const svg = $("levels");
    const ns = "http://www.w3.org/2000/svg";
    const w = Number(svg.getAttribute("width")), h = Number(svg.getAttribute("height"));
    svg.replaceChildren();
    const n = trace.peakDb.length;
    const x = (i) => w * i / Math.max(1, n);
    const y = (db) => 12 + (h - 14) * (12 - Math.max(-60, Math.min(12, db === null ? -60 : db))) / 72;
    const add = (name, attrs) => {
      const e = document.createElementNS(ns, name);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
      svg.appendChild(e);
      return e;
    };
    add("line", { x1: 0, x2: w, y1: y(0), y2: y(0), stroke: "#999", "stroke-dasharray": "3 3" });
    this.places = [];
    for (let i = 0; i < n; i++) {
      if (trace.inside[i] > 0) add("rect", { x: x(i), y: 0, width: Math.max(1, x(i + 1) - x(i)), height: 5, fill: "#c62828", class: "inside" });
      if (trace.over[i] > 0) add("rect", { x: x(i), y: 6, width: Math.max(1, x(i + 1) - x(i)), height: 4, fill: "#ef8f00", class: "over" });
      if (trace.inside[i] > 0 || trace.over[i] > 0) this.places.push(i * trace.binSeconds);
    }
    add("polyline", { points: trace.peakDb.map((v, i) => `${x(i + 0.5)},${y(v)}`).join(" "), fill: "none", stroke: "#1f4e8c" });
  },

  // The position that a click at x pixels or a step to a clip place plays from.
  timeAt(px) {
    if (!this.trace) return 0;
    return Math.max(0, Math.min(player.duration(), px / Number($("levels").getAttribute("width")) * this.trace.peakDb.length * this.trace.binSeconds));
  },

  step(direction) {
    const now = player.position();
    const next = direction > 0 ? this.places.find((t) => t > now + 1e-6) : [...this.places].reverse().find((t) => t < now - 1e-6);
    if (next !== undefined) player.seek(next);
  },
};

$("levels").addEventListener("click", (e) => {
  const box = $("levels").getBoundingClientRect();
  player.seek(levels.timeAt(e.clientX - box.left));
});
$("levels").addEventListener("keydown", (e) => {
  if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
  e.preventDefault();
  levels.step(e.key === "ArrowRight" ? 1 : -1);
});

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

  // Plays on (or waits, when paused) from position seconds.
  seek(position) {
    if (!this.buffers) return;
    const wasPlaying = this.playing;
    if (wasPlaying) this.pause();
    this.offset = Math.max(0, Math.min(position, this.duration()));
    if (wasPlaying) this.start();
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

// A download is named after the audio and this (the server keeps safe characters only).
function downloadLabel() {
  return state.label + ($("preset").value === "edited" ? "-edited" : "");
}

function stem(fileName) {
  return fileName.replace(/\.[^.]*$/, "");
}

// The preset menu names where the values come from.
function showPreset(value) {
  $("preset").value = value;
}

async function importText(bytes, name, preset) {
  const answer = await request("/api/import", { method: "POST", body: bytes });
  const list = $("skipped");
  list.innerHTML = "";
  const lines = [`${name}: ${answer.applied} lines applied, ${answer.skipped.length} skipped or read only in part`, ...answer.skipped];
  lines.forEach((line, i) => {
    const item = document.createElement("li");
    if (i === 0) item.className = "title";
    item.textContent = line;
    list.appendChild(item);
  });
  list.hidden = answer.skipped.length === 0;
  state.label = stem(name);
  showPreset(preset);
  setAll(answer.values);
}

async function choosePreset() {
  const preset = $("preset").value;
  try {
    if (preset === "mapped" || preset === "raw") {
      $("skipped").hidden = true;
      state.label = preset + "-defaults";
      setAll(defaults(), preset === "raw");
    } else {
      const text = await request(`/presets/${preset}.conf`, {}, "arrayBuffer");
      await importText(text, preset + ".conf", preset);
    }
    clearError();
  } catch (e) {
    showError("preset: " + e.message);
  }
}

async function importFile(file) {
  try {
    await importText(await file.arrayBuffer(), file.name, "imported");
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

// --- Fit to a target ----------------------------------------------------------

const MAX_FIT_FILE = 2 * 1024 * 1024;

// A target or measurement file chosen or dropped; a target fits at once.
async function chooseFitFile(which, file) {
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

function showFitFiles() {
  const f = state.fit;
  $("fit-target-name").textContent = f.target ? f.target.name : "no target";
  $("fit-measured-name").textContent = f.measured ? f.measured.name : "no measurement (optional)";
  $("fit-measured-clear").hidden = !f.measured;
  $("fit-run").disabled = !f.target;
}

// Fits on the server; the fitted values go on the controls (the ones before
// can be had back once), the target over the curves.
async function fit() {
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
async function chooseMeasureFile(part, file) {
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

function undoFit() {
  const before = state.fit.before;
  if (!before) return;
  state.fit.before = null;
  $("fit-undo").disabled = true;
  clearFitFigures();
  showPreset(before.preset);
  state.label = before.label;
  setAll(before.values, before.raw);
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

// --- Audio sources ----------------------------------------------------------

const MAX_UPLOAD = 64 * 1024 * 1024;

function megabytes(bytes) {
  return (bytes / (1024 * 1024)).toFixed(1) + " MB";
}

// New audio for this page: its rate may change the curve, its figures and
// downloads are new.
async function useInput(input) {
  state.input = input;
  showSource(input);
  if (player.playing) player.pause(0);
  player.offset = 0;
  changed();
}

async function uploadFile(file) {
  try {
    if (file.size > MAX_UPLOAD) {
      throw new Error(`${megabytes(file.size)}, larger than the upload limit of 64 MB`);
    }
    const query = new URLSearchParams({ page: state.page, name: file.name });
    const answer = await request("/api/upload?" + query, { method: "POST", body: file });
    await useInput(answer.input);
  } catch (e) {
    showError(`upload ${file.name}: ${e.message}`);
  }
}

async function useDemo() {
  try {
    await useInput((await request("/api/demo", { method: "POST", body: new URLSearchParams({ page: state.page }) }))
      .input);
  } catch (e) {
    showError("demo: " + e.message);
  }
}

// --- Wiring -----------------------------------------------------------------

// A file picker opens from its button ("X-button" for the input "X"), which
// the keyboard reaches like any other; the file chosen goes to handle.
function filePicker(id, handle) {
  $(`${id}-button`).addEventListener("click", () => $(id).click());
  $(id).addEventListener("change", (e) => {
    if (e.target.files[0]) handle(e.target.files[0]);
    e.target.value = "";  // the same file chosen again is read again
  });
}

function wire() {
  $("device").addEventListener("input", () => {
    state.device = $("device").value;
    showValues(null);
    changed();
  });
  $("effects").addEventListener("change", drawResponse);
  for (const id of ["block", "warmup"]) {
    $(id).addEventListener("change", () => {
      showPending();
      showDownloads();
      clearTimeout(renderTimer);
      renderTimer = null;
      render();
    });
  }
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
  dropTarget($("drop"), uploadFile);
  for (const which of ["target", "measured"]) {
    filePicker(`fit-${which}`, (file) => chooseFitFile(which, file));
    dropTarget($(`fit-${which}-drop`), (file) => chooseFitFile(which, file));
  }
  for (const part of ["sweep", "recording"]) filePicker(`fit-${part}`, (file) => chooseMeasureFile(part, file));
  $("fit-measured-clear").addEventListener("click", () => {
    state.fit.measured = null;
    state.fit.measuredCurve = null;
    showFitFiles();
    if (state.fit.target) fit();
    else drawResponse();
  });
  $("fit-run").addEventListener("click", fit);
  for (const id of ["fit-range", "fit-headroom"]) {
    $(id).addEventListener("keydown", (e) => {
      if (e.key === "Enter" && state.fit.target) fit();
    });
  }
  $("fit-undo").addEventListener("click", undoFit);
  // The chart follows its box, whichever way the window or the layout changes its width.
  new ResizeObserver(() => {
    if (chart && chart.width !== $("chart").clientWidth) chart.setSize({ width: $("chart").clientWidth, height: 380 });
  }).observe($("chart"));
}

// Each page has a session of its own, on the demo piece to begin with.
async function start() {
  try {
    schema = (await request("/api/schema")).values;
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

// For the browser tests: what the page drew and plays.
// settled: no request in flight or waiting, so what is shown belongs to the values shown.
window.tuner = {
  state, player, curves: () => curves, chart: () => chart,
  settled: () => state.busy === 0 && renderTimer === null,
};
