// The values from a preset, an imported config file or the defaults, and
// the export of the values shown as a config file.
import { $, state, defaults, request, form, showError, clearError } from "./state.js";
import { stem } from "./format.js";
import { setAll, showPreset } from "./controls.js";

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

export async function choosePreset() {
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

export async function importFile(file) {
  try {
    await importText(await file.arrayBuffer(), file.name, "imported");
    clearError();
  } catch (e) {
    showError(`import ${file.name}: ${e.message}`);
  }
}

export async function exportConfig() {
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
