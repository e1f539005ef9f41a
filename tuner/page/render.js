// Rendering the audio with the values shown: the figures, the downloads'
// links, and the wait for the controls to be still.
import { $, state, request, form, chainFields, showError, clearError } from "./state.js";
import { lufs, dbfs } from "./format.js";
import { drawResponse } from "./chart.js";
import { levels } from "./levels.js";
import { player } from "./player.js";

// A change redraws the curve at once and renders the audio once the
// controls have been still for a moment; until then no figure of the
// previous values is shown, and the download links name the new ones.
let renderTimer = null;
export function changed() {
  drawResponse();
  showPending();
  showDownloads();
  clearTimeout(renderTimer);
  renderTimer = setTimeout(() => {
    renderTimer = null;
    render();
  }, 250);
}

// A render of what is shown now, without waiting (the block size or the warm-up changed).
export function renderNow() {
  showPending();
  showDownloads();
  clearTimeout(renderTimer);
  renderTimer = null;
  render();
}

// Whether a render waits for the controls to be still.
export const renderWaiting = () => renderTimer !== null;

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

export function showSource(input) {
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

// A download is named after the audio and this (the server keeps safe characters only).
function downloadLabel() {
  return state.label + ($("preset").value === "edited" ? "-edited" : "");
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
