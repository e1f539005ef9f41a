// Shared pieces of the tuner's browser tests: the command-line tools, WAV
// sample data, and waiting for the page to settle.
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { expect } = require("@playwright/test");

const root = path.resolve(__dirname, "../../..");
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

// Opens the page on the demo piece and waits until it has drawn and rendered.
async function openPage(page) {
  await page.request.post("/api/demo");
  await page.goto("/");
  await settled(page);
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

// The values an example preset's lines give their keys, as written there.
function presetValues(name) {
  const values = {};
  for (const line of fs.readFileSync(path.join(root, "examples", name + ".conf"), "utf8").split("\n")) {
    const [key, value] = line.trim().split(/\s+/);
    if (value !== undefined && !key.startsWith("#")) values[key] = value;
  }
  return values;
}

module.exports = { root, bin, tool, wavData, floatWav, openPage, settled, setField, presetValues, fs, path };
