// The processed level over time, with the places where the chain clips;
// a click or a step to a clip place plays from there.
import { $ } from "./state.js";
import { player } from "./player.js";

export const levels = {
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

  // The position a click plays from, given as a fraction of the plot's shown
  // width (the plot scales with its column, its drawing does not).
  timeAt(fraction) {
    if (!this.trace) return 0;
    return Math.max(0, Math.min(player.duration(), fraction * this.trace.peakDb.length * this.trace.binSeconds));
  },

  step(direction) {
    const now = player.position();
    const next = direction > 0 ? this.places.find((t) => t > now + 1e-6) : [...this.places].reverse().find((t) => t < now - 1e-6);
    if (next !== undefined) player.seek(next);
  },
};

export function wireLevels() {
  $("levels").addEventListener("click", (e) => {
    const box = $("levels").getBoundingClientRect();
    player.seek(levels.timeAt((e.clientX - box.left) / box.width));
  });
  $("levels").addEventListener("keydown", (e) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    e.preventDefault();
    levels.step(e.key === "ArrowRight" ? 1 : -1);
  });
}
