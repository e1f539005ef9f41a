// The audio this page works on: a file uploaded or the demo piece.
import { state, request, showError } from "./state.js";
import { megabytes } from "./format.js";
import { player } from "./player.js";
import { changed, showSource } from "./render.js";

export const MAX_UPLOAD = 64 * 1024 * 1024;

// New audio for this page: its rate may change the curve, its figures and
// downloads are new.
export async function useInput(input) {
  state.input = input;
  showSource(input);
  if (player.playing) player.pause(0);
  player.offset = 0;
  changed();
}

export async function uploadFile(file) {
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

export async function useDemo() {
  try {
    await useInput((await request("/api/demo", { method: "POST", body: new URLSearchParams({ page: state.page }) }))
      .input);
  } catch (e) {
    showError("demo: " + e.message);
  }
}
