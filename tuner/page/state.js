// What the page holds and how it asks the server: the values shown, this
// page's session and audio, the library's table of the values, and the one
// error line.
import { floatText } from "./format.js";

export const $ = (id) => document.getElementById(id);

// The values as the server's /api/schema gives them, from the library's
// table: key, label, slider range, default, band centre (0: no band).
export const library = {
  schema: [],
  // The response curves' colours, as the library's response tool draws them (/api/colors).
  colors: { effects: [], compared: "" },
};

export const defaults = () => library.schema.map((v) => Math.fround(v.default));

export const state = {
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

export function showError(message) {
  const line = $("error");
  line.textContent = message;
  line.hidden = false;
}

export function clearError() {
  $("error").hidden = true;
}

// The answer's body read as `read` ("json", "arrayBuffer", "blob"). The
// server answers errors with one line of text.
export async function request(url, options, read = "json") {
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
export function chainFields(extra) {
  const fields = new URLSearchParams({ page: state.page || "", input: state.input ? state.input.id : "",
    device: state.device });
  if (state.raw) fields.set("chain", "raw");
  else fields.set("values", state.values.map(floatText).join(","));
  for (const [k, v] of Object.entries(extra || {})) fields.set(k, v);
  return fields;
}

export function form(extra) {
  return { method: "POST", body: chainFields(extra) };
}
