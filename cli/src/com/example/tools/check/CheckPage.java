package com.example.tools.check;

/**
 * The page of corvassa-check's HTML report: style and script inline, no
 * network, the data in a JSON script element between HEAD and SCRIPT.
 */
final class CheckPage {
    private CheckPage() {}

    static final String HEAD = """
            <!DOCTYPE html>
            <html lang="en">
            <head>
            <meta charset="utf-8">
            <meta name="viewport" content="width=device-width, initial-scale=1">
            <meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:">
            <title>corvassa-check report</title>
            <style>
            body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
            h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 2em; } h3 { font-size: 1em; }
            table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
            th, td { padding: 2px 8px; border-bottom: 1px solid #ddd; text-align: right; white-space: nowrap; }
            td.text, th.text { text-align: left; }
            th button { font: inherit; font-weight: bold; background: none; border: none; cursor: pointer; padding: 0; }
            th[aria-sort=ascending] button::after { content: " \\25b2"; }
            th[aria-sort=descending] button::after { content: " \\25bc"; }
            tr.bad td { background: #fde8e8; }
            .charts { display: flex; flex-wrap: wrap; gap: 2em; }
            svg { background: #fafafa; border: 1px solid #ddd; }
            .note { color: #555; }
            </style>
            </head>
            <body>
            <h1>corvassa-check report</h1>
            <p class="note" id="summary"></p>
            <div id="chains"></div>
            <h2>All files</h2>
            <p class="note">Click a column's title to sort by it; again to reverse.</p>
            <table id="table"><thead></thead><tbody></tbody></table>
            """;

    static final String SCRIPT = """
            <script>
            "use strict";
            (function () {
              const data = JSON.parse(document.getElementById("data").textContent);
              const SVG = "http://www.w3.org/2000/svg";
              const columns = [
                ["file", "file", true], ["config", "config", true], ["frames", "frames"], ["channels", "ch"],
                ["rate", "rate"], ["peak_dbfs", "peak dBFS"], ["true_peak_dbtp", "true peak dBTP"],
                ["over_full_scale", "above full scale"], ["clipped_in_chain", "clipped inside"],
                ["lufs_in", "LUFS in"], ["lufs_out", "LUFS out"], ["lufs_change", "change LU"], ["error", "error", true]];
              const show = (v) => v === null || v === undefined ? "" : typeof v === "number" ? String(v) : v;

              function el(name, attrs, text) {
                const e = name.startsWith("svg:") ? document.createElementNS(SVG, name.slice(4)) : document.createElement(name);
                for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
                if (text !== undefined) e.textContent = text;
                return e;
              }

              const read = data.rows.filter((r) => r.error === null);
              const files = data.rows.length / Math.max(1, data.chains.length);
              const plural = (n, word) => n + " " + word + (n === 1 ? "" : "s");
              document.getElementById("summary").textContent = plural(files, "file") + " under " +
                plural(data.chains.length, "chain") + "; " + plural(data.rows.length - read.length, "check") +
                " could not be read.";

              // The table, sortable by any column.
              const table = document.getElementById("table");
              const head = el("tr");
              let sortKey = null, sortDir = 1;
              columns.forEach(([key, title, text]) => {
                const th = el("th", {class: text ? "text" : "", "data-key": key});
                const b = el("button", {type: "button"}, title);
                b.addEventListener("click", () => sortBy(key));
                th.appendChild(b);
                head.appendChild(th);
              });
              table.tHead.appendChild(head);
              const rows = data.rows.slice();
              function fill() {
                const body = table.tBodies[0];
                body.replaceChildren();
                for (const r of rows) {
                  const tr = el("tr", r.clipped_in_chain > 0 || r.error !== null ? {class: "bad"} : {});
                  columns.forEach(([key, , text]) => tr.appendChild(el("td", {class: text ? "text" : ""}, show(r[key]))));
                  body.appendChild(tr);
                }
              }
              function compare(a, b) {
                if (a === b) return 0;
                if (a === null) return 1;
                if (b === null) return -1;
                return typeof a === "number" ? a - b : String(a).localeCompare(String(b));
              }
              function sortBy(key) {
                sortDir = sortKey === key ? -sortDir : (key === "file" || key === "config" ? 1 : -1);
                sortKey = key;
                rows.sort((a, b) => {
                  const c = compare(a[key], b[key]);
                  return a[key] === null || b[key] === null ? c : sortDir * c;
                });
                for (const th of head.children) {
                  if (th.dataset.key === key) th.setAttribute("aria-sort", sortDir > 0 ? "ascending" : "descending");
                  else th.removeAttribute("aria-sort");
                }
                fill();
              }
              fill();

              // A histogram of values in bins of one unit.
              function histogram(title, values, unit) {
                const w = 420, h = 200, left = 40, bottom = 30;
                const svg = el("svg:svg", {width: w, height: h + 20, role: "img", "aria-label": title});
                svg.appendChild(el("svg:text", {x: left, y: 14, "font-size": 13}, title));
                if (values.length === 0) {
                  svg.appendChild(el("svg:text", {x: left, y: 60, "font-size": 12}, "no finite values"));
                  return svg;
                }
                const lo = Math.floor(Math.min(...values)), hi = Math.floor(Math.max(...values)) + 1;
                const counts = new Array(hi - lo).fill(0);
                for (const v of values) counts[Math.min(counts.length - 1, Math.floor(v) - lo)]++;
                const most = Math.max(...counts), bw = (w - left - 10) / counts.length;
                counts.forEach((c, i) => {
                  const bh = (h - bottom - 20) * c / most;
                  const r = el("svg:rect", {x: left + i * bw, y: h - bottom - bh, width: Math.max(1, bw - 1), height: bh,
                    fill: "#4a7ab5"});
                  r.appendChild(el("svg:title", {}, (lo + i) + " to " + (lo + i + 1) + " " + unit + ": " + c));
                  svg.appendChild(r);
                });
                svg.appendChild(el("svg:text", {x: left, y: h - bottom + 16, "font-size": 11}, lo + " " + unit));
                svg.appendChild(el("svg:text", {x: w - 10, y: h - bottom + 16, "font-size": 11, "text-anchor": "end"},
                  hi + " " + unit));
                svg.appendChild(el("svg:text", {x: 4, y: 30, "font-size": 11}, String(most)));
                return svg;
              }

              // The level over time of one file, with the places it clips marked.
              function trace(t) {
                const w = 860, h = 180, left = 44, top = 20, bottom = 24;
                const svg = el("svg:svg", {width: w, height: h, role: "img", "aria-label": "level over time of " + t.file});
                const n = t.peakDb.length, seconds = n * t.binSeconds;
                const finite = t.peakDb.filter((v) => v !== null);
                const hi = Math.max(6, Math.ceil(Math.max(0, ...finite) / 6) * 6), lo = hi - 60;
                const x = (i) => left + (w - left - 10) * i / Math.max(1, n);
                const y = (db) => top + (h - top - bottom) * (hi - Math.max(lo, Math.min(hi, db))) / (hi - lo);
                for (let db = lo; db <= hi; db += 12) {
                  svg.appendChild(el("svg:line", {x1: left, x2: w - 10, y1: y(db), y2: y(db), stroke: db === 0 ? "#999" : "#e4e4e4"}));
                  svg.appendChild(el("svg:text", {x: left - 4, y: y(db) + 4, "font-size": 10, "text-anchor": "end"}, db > 0 ? "+" + db : String(db)));
                }
                t.inside.forEach((c, i) => {
                  if (c > 0) svg.appendChild(el("svg:rect", {x: x(i), y: 2, width: Math.max(1, x(i + 1) - x(i)), height: 7, fill: "#c62828"}));
                });
                t.overBins.forEach((c, i) => {
                  if (c > 0) svg.appendChild(el("svg:rect", {x: x(i), y: 11, width: Math.max(1, x(i + 1) - x(i)), height: 5, fill: "#ef8f00"}));
                });
                const points = t.peakDb.map((v, i) => x(i + 0.5) + "," + y(v === null ? lo : v)).join(" ");
                svg.appendChild(el("svg:polyline", {points: points, fill: "none", stroke: "#1f4e8c", "stroke-width": 1.2}));
                svg.appendChild(el("svg:text", {x: left, y: h - 6, "font-size": 10}, "0 s"));
                svg.appendChild(el("svg:text", {x: w - 10, y: h - 6, "font-size": 10, "text-anchor": "end"}, seconds.toFixed(1) + " s"));
                return svg;
              }

              const chains = document.getElementById("chains");
              data.chains.forEach((chain) => {
                chains.appendChild(el("h2", {}, chain.name));
                chains.appendChild(el("p", {class: "note"}, chain.describe));
                const mine = read.filter((r) => r.config === chain.name);
                const charts = el("div", {class: "charts"});
                charts.appendChild(histogram("true peak (dBTP), files per dB",
                  mine.map((r) => r.true_peak_dbtp).filter((v) => v !== null), "dBTP"));
                charts.appendChild(histogram("loudness change (LU), files per LU",
                  mine.map((r) => r.lufs_change).filter((v) => v !== null), "LU"));
                chains.appendChild(charts);
                chains.appendChild(el("h3", {}, "Level over time of the worst files (peak per bin; red: clipped inside the chain, orange: above full scale)"));
                if (chain.worst.length === 0) chains.appendChild(el("p", {class: "note"}, "no file was read"));
                chain.worst.forEach((t) => {
                  chains.appendChild(el("p", {}, t.file + ": " + t.clipped + " samples clipped inside the chain, " + t.over + " above full scale"));
                  chains.appendChild(trace(t));
                });
              });
            })();
            </script>
            </body>
            </html>
            """;
}
