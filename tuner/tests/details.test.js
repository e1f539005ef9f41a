// The small things a user reads: signed levels, the curve at the audio's own
// rate, limits and ports named, sentences rather than exception text, and
// no request of the page left unanswered.
const { test, expect } = require("@playwright/test");
const { spawnSync } = require("child_process");
const h = require("./helpers");

const port = Number(process.env.TUNER_PORT || 8765);

test("levels above 0 dB carry their sign, as the tools print them", async ({ page }) => {
  await h.openPage(page);
  // The demo piece through the mapped defaults: far above full scale.
  await expect(page.locator("#peak")).toHaveText("+57.99 dBFS");
  await expect(page.locator("#rms")).toHaveText("+46.37 dBFS");
  await expect(page.locator("#lufs-dry")).toHaveText(/^-\d+\.\d LUFS$/);
  await expect(page.locator("#over-warning")).toContainText("(peak +57.99 dBFS)");
});

test("the response is drawn at the rate of the audio the page works on", async ({ page }, info) => {
  const dir = h.folder(info);
  await h.openPage(page);
  await expect(page.locator("#response-title")).toHaveText(/^Response at 48000 Hz/);
  const wav = h.path.join(dir, "low-rate.wav");
  h.fs.writeFileSync(wav, h.floatWav(h.chords(22050, 1), 2, 22050));
  await page.setInputFiles("#file", wav);
  await expect(page.locator("#response-title")).toHaveText(/^Response at 22050 Hz/);
  await h.settled(page);
  const curves = await page.evaluate(() => window.tuner.curves());
  expect(curves.rate).toBe(22050);
  expect(curves.frequencies[curves.frequencies.length - 1]).toBeCloseTo(11025, 6);
  expect(await page.evaluate(() => window.tuner.chart().scales.x.max)).toBe(11025);
  // The curve is the response tool's at that rate.
  const values = await page.evaluate(() => window.tuner.state.values.map(CorvassaUnits.floatText));
  const conf = h.path.join(dir, "shown.conf");
  const csv = h.path.join(dir, "tool.csv");
  h.fs.writeFileSync(conf, h.configOf(values));
  h.tool("corvassa-response", ["--config", conf, "--rate", "22050", "--csv", csv, h.path.join(dir, "tool.png")]);
  const rows = h.fs.readFileSync(csv, "utf8").trim().split("\n").slice(1).map((r) => r.split(",").map(Number));
  expect(rows.length).toBe(curves.frequencies.length);
  rows.forEach((row, i) => expect(Math.abs(curves.curves[0].db[i] - row[1])).toBeLessThan(6e-5));
});

test("an upload over the limit is refused with the limit named, however large", async ({ page }, info) => {
  await h.openPage(page);
  const long = h.path.join(h.folder(info), "long.wav");
  h.fs.writeFileSync(long, "");
  h.fs.truncateSync(long, 65 * 1024 * 1024);
  await page.setInputFiles("#file", long);
  await expect(page.locator("#error")).toHaveText("upload long.wav: 65.0 MB, larger than the upload limit of 64 MB");
  // Sent anyway: the server reads the whole body on and answers with the limit.
  const own = await h.session(page.request);
  const answer = await page.request.post(`/api/upload?page=${own}&name=huge.wav`,
    { data: Buffer.alloc(300 * 1024 * 1024), timeout: 30000 });
  expect(answer.status()).toBe(413);
  expect(await answer.text()).toBe("huge.wav: too large (300 MB): the upload limit is 64 MB\n");
});

test("the command line names a port in use and says what is wrong with a bad one", () => {
  const server = h.path.join(h.bin, "corvassa-tuner");
  const run = (...args) => spawnSync(server, ["--root", h.root, ...args], { encoding: "utf8", timeout: 30000 });
  const busy = run("--port", String(port));
  expect(busy.status).toBe(1);
  expect(busy.stderr).toBe(`corvassa-tuner: port ${port} on 127.0.0.1 is in use (another tuner?): stop that server`
    + " or give another port with --port N (0 picks a free one)\n");
  for (const bad of ["abc", "70000", "-1"]) {
    const answer = run("--port", bad);
    expect(answer.status, bad).toBe(2);
    expect(answer.stderr.split("\n")[0], bad).toBe(`corvassa-tuner: --port takes a whole number from 0 to 65535, not ${bad}`);
    expect(answer.stderr).not.toContain("For input string");
  }
});

test("every request the page makes is answered, the icon too", async ({ page }) => {
  const failed = [];
  page.on("response", (r) => r.status() >= 400 && failed.push(`${r.status()} ${r.url()}`));
  page.on("requestfailed", (r) => failed.push(`failed ${r.url()}`));
  await h.openPage(page);
  await page.waitForTimeout(300);
  expect(failed).toEqual([]);
  const icon = await page.request.get("/favicon.ico");
  expect(icon.status()).toBe(200);
  expect(icon.headers()["content-type"]).toBe("image/svg+xml");
});

test("the effect curves take the colours the library's response tool draws them in", async ({ page }) => {
  await h.openPage(page);
  const colors = await (await page.request.get("/api/colors")).json();
  expect(colors.effects.length).toBe(5);
  colors.effects.forEach((c) => expect(c).toMatch(/^#[0-9a-f]{6}$/));
  await page.check("#effects");
  await h.settled(page);
  await expect.poll(() => page.evaluate(() => window.tuner.chart().series.length)).toBe(7);
  const strokes = await page.evaluate(() => {
    const c = window.tuner.chart();
    return c.series.slice(2).map((s, i) => (typeof s.stroke === "function" ? s.stroke(c, i + 2) : s.stroke));
  });
  expect(strokes).toEqual(colors.effects);
});
