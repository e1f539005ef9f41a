// Shared pieces of the tuner's browser tests: the command-line tools, WAV
// sample data, and waiting for the page to settle.
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { expect } = require("@playwright/test");

const root = path.resolve(__dirname, "../..");
const bin = path.join(root, "build/bin");

function tool(name, args) {
  return execFileSync(path.join(bin, name), args, { encoding: "utf8", timeout: 60000, stdio: "pipe" });
}

// The bytes of a WAV file's data chunk.
function wavData(bytes) {
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString("latin1", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "data") return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size % 2);
  }
  throw new Error("no data chunk");
}

// A 32-bit float WAV file of interleaved samples.
function floatWav(samples, channels, rate) {
  const data = Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "latin1");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8, "latin1");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(3, 20);  // IEEE float
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * 4, 28);
  header.writeUInt16LE(channels * 4, 32);
  header.writeUInt16LE(32, 34);
  header.write("data", 36, "latin1");
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// Stereo test material made here: three-note chords at 0.9 of full scale with a decaying burst each half second.
function chords(rate, seconds) {
  const frames = Math.round(rate * seconds);
  const out = new Float32Array(2 * frames);
  for (let f = 0; f < frames; f++) {
    const t = f / rate;
    const burst = Math.exp(-40 * (t % 0.5)) * Math.sin(2 * Math.PI * 90 * t);
    const chord = [220, 277.18, 329.63].reduce((sum, hz) => sum + Math.sin(2 * Math.PI * hz * t), 0) / 3;
    out[2 * f] = 0.9 * (0.6 * chord + 0.4 * burst);
    out[2 * f + 1] = 0.9 * (0.6 * chord - 0.4 * burst);
  }
  return out;
}

// Opens the page (a new page starts on the demo piece) and waits until it has drawn and rendered.
async function openPage(page) {
  await page.goto("/");
  await settled(page);
}

// A session of the test's own, for requests that are not the page's.
async function session(request) {
  const answer = await request.post("/api/session");
  expect(answer.ok()).toBe(true);
  return (await answer.json()).page;
}

async function settled(page) {
  await expect.poll(() => page.evaluate(() => window.tuner.settled() && window.tuner.curves() !== null),
    { timeout: 30000 }).toBe(true);
}

// Types a value into a control's number field, as a user does.
async function setField(page, key, text) {
  await page.fill(`#n-${key}`, text);
  await page.press(`#n-${key}`, "Enter");
}

// A config file setting all sixteen values, in the page's order.
const KEYS = ["bass_boost", "treble_boost", "spatial_width", "clarity", "volume_boost", "dynamic_range"];
for (let b = 1; b <= 10; b++) KEYS.push("eq" + b);
function configOf(values) {
  return KEYS.map((k, i) => `${k} ${values[i]}\n`).join("");
}

// A folder of the test's own for the files it writes.
function folder(info) {
  const dir = info.outputPath();
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Clicks a download link (or presses Enter on it with keyboard: true) and
// returns the data chunk of the WAV file the browser saved.
async function downloaded(page, selector, file, keyboard = false) {
  const [download] = await Promise.all([page.waitForEvent("download"),
    keyboard ? page.press(selector, "Enter") : page.click(selector)]);
  await download.saveAs(file);
  return wavData(fs.readFileSync(file));
}

// What the render tool makes of a file (or the demo piece): its data chunk and its summary's output peak.
function rendered(args, input, output) {
  const summary = tool("corvassa-render", [...args, ...(input ? [input] : ["--demo"]), output]);
  const peak = /^peak: .*out (\S+ dBFS)$/m.exec(summary)[1];
  return { data: wavData(fs.readFileSync(output)), peak };
}

// The values an example preset's lines give their keys, as written there.
function presetValues(name) {
  const values = {};
  for (const line of fs.readFileSync(path.join(root, "examples", name + ".conf"), "utf8").split("\n")) {
    const [key, value] = line.trim().split(/\s+/);
    if (value !== undefined && !key.startsWith("#")) values[key] = value;
  }
  return values;
}

module.exports = {
  KEYS, root, bin, tool, wavData, floatWav, chords, openPage, session, settled, setField, presetValues, configOf, folder,
  downloaded, rendered, fs, path,
};
