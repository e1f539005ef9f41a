// The response curves: the whole chain, each effect alone, and the
// measurement and the fit's target drawn over them.
import { $, state, library, request, form, showError, clearError } from "./state.js";
import { signed } from "./format.js";

const MEASURED_COLOR = "#8c564b";
let chart = null;
let curves = null;  // the last answer: frequencies and curves

export const drawn = { chart: () => chart, curves: () => curves };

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
  const colors = library.colors;
  names.forEach((name, i) => {
    const isTarget = i >= names.length - overlays;
    const overlayColor = name.startsWith("measured") ? MEASURED_COLOR : colors.compared;
    series.push({
      label: name,
      stroke: isTarget ? overlayColor : i === 0 ? "#000" : colors.effects[i - 1],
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

export async function drawResponse() {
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

// The chart follows its box, whichever way the window or the layout changes its width.
export function followBox() {
  new ResizeObserver(() => {
    if (chart && chart.width !== $("chart").clientWidth) chart.setSize({ width: $("chart").clientWidth, height: 380 });
  }).observe($("chart"));
}
