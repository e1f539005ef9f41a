// The workbench through a real browser: the curves against the response
// tool, the exported preset against the render tool, the player, and the
// errors a bad request gets.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

// The response tool's CSV: frequency and the whole chain's dB per row.
function responseCsv(dir, name, config) {
  const conf = h.path.join(dir, name + ".conf");
  const csv = h.path.join(dir, name + ".csv");
  h.fs.writeFileSync(conf, config);
  h.tool("corvassa-response", ["--config", conf, "--csv", csv, h.path.join(dir, name + ".png")]);
  const rows = h.fs.readFileSync(csv, "utf8").trim().split("\n").slice(1);
  return rows.map((row) => row.split(",").map(Number));
}

test("moving a band's control moves the curve at its centre as the response tool computes", async ({ page }, info) => {
  await h.openPage(page);
  const before = await page.evaluate(() => window.tuner.curves());
  const valuesBefore = await page.evaluate(() => window.tuner.state.values.slice());
  // Band 6 (1 kHz) from 2 down to 1.3 by its slider's number field.
  await h.setField(page, "eq6", "1.3");
  await h.settled(page);
  const after = await page.evaluate(() => window.tuner.curves());
  const valuesAfter = await page.evaluate(() => window.tuner.state.values.slice());
  expect(valuesAfter[11]).toBe(Math.fround(1.3));

  const dir = info.outputPath();
  h.fs.mkdirSync(dir, { recursive: true });
  const csvBefore = responseCsv(dir, "before", h.configOf(valuesBefore));
  const csvAfter = responseCsv(dir, "after", h.configOf(valuesAfter));
  expect(before.frequencies.length).toBe(csvBefore.length);
  // Every point of both curves as drawn matches the tool's, to the CSV's four decimals.
  for (const [page, csv] of [[before, csvBefore], [after, csvAfter]]) {
    csv.forEach((row, i) => {
      expect(page.frequencies[i]).toBeCloseTo(row[0], 2);
      expect(Math.abs(page.curves[0].db[i] - row[1])).toBeLessThan(6e-5);
    });
  }
  // The change at the band centre: the point nearest 1 kHz.
  let centre = 0;
  before.frequencies.forEach((f, i) => {
    if (Math.abs(Math.log(f / 1000)) < Math.abs(Math.log(before.frequencies[centre] / 1000))) centre = i;
  });
  const drawn = after.curves[0].db[centre] - before.curves[0].db[centre];
  const computed = csvAfter[centre][1] - csvBefore[centre][1];
  expect(Math.abs(drawn - computed)).toBeLessThan(1.2e-4);
  // A = 2.6 against 4: the band lifts its centre by 40 log10(A), about 7.5 dB less.
  expect(drawn).toBeLessThan(-7);
  // What the page draws is what the chart holds.
  const plotted = await page.evaluate(() => window.tuner.chart().data[1]);
  expect(plotted).toEqual(after.curves[0].db);
});

test("a warm.conf imported and exported renders the demo bit for bit as the page's download", async ({ page }, info) => {
  await h.openPage(page);
  await page.setInputFiles("#import", h.path.join(h.root, "examples/warm.conf"));
  const warm = h.presetValues("warm");
  await expect(page.locator("#n-eq1")).toHaveValue(warm.eq1);
  await h.settled(page);
  await expect(page.locator("#n-volume_boost")).toHaveValue(warm.volume_boost);

  const dir = info.outputPath();
  h.fs.mkdirSync(dir, { recursive: true });
  const [exported] = await Promise.all([page.waitForEvent("download"), page.click("#export")]);
  const conf = h.path.join(dir, "exported.conf");
  await exported.saveAs(conf);
  const [audio] = await Promise.all([page.waitForEvent("download"), page.click("#download-float")]);
  const offered = h.path.join(dir, "page.wav");
  await audio.saveAs(offered);

  const rendered = h.path.join(dir, "tool.wav");
  h.tool("corvassa-render", ["--config", conf, "--block", "480", "--demo", rendered]);
  const pageData = h.wavData(h.fs.readFileSync(offered));
  const toolData = h.wavData(h.fs.readFileSync(rendered));
  expect(pageData.length).toBe(480000 * 2 * 4);
  expect(Buffer.compare(pageData, toolData)).toBe(0);

  // The file holds exactly the floats on screen.
  const shown = await page.evaluate(() => window.tuner.state.values.slice());
  const text = h.fs.readFileSync(conf, "utf8");
  const read = text.split("\n").filter((l) => /^[a-z]/.test(l)).map((l) => Math.fround(Number(l.split(/\s+/)[1])));
  expect(read).toEqual(shown);
});

test("A/B switching keeps the position; loudness matching evens out the two", async ({ page }) => {
  await h.openPage(page);
  await page.click("#play");
  await expect(page.locator("#play")).toHaveText("Pause");
  await page.waitForTimeout(700);
  const positions = [];
  await page.evaluate(() => (window.sourcesBefore = window.tuner.player.sources));
  for (const side of ["dry", "processed", "dry"]) {
    const [before, after, gains] = await page.evaluate((value) => {
      const p = window.tuner.player;
      const before = p.position();
      document.querySelector(`input[name=ab][value=${value}]`).click();
      return [before, p.position(), { dry: p.nodes.dry.gain.value, processed: p.nodes.processed.gain.value }];
    }, side);
    // The switch only moves the gains: the same sources play on.
    expect(after - before).toBeLessThan(0.05);
    expect(after).toBeGreaterThanOrEqual(before);
    expect(gains[side]).toBe(1);
    expect(gains[side === "dry" ? "processed" : "dry"]).toBe(0);
    positions.push(after);
    await page.waitForTimeout(300);
  }
  expect(await page.evaluate(() => window.tuner.player.sources.every((s, i) => s === window.sourcesBefore[i])))
    .toBe(true);
  expect(positions[2] - positions[0]).toBeGreaterThan(0.4);
  // Pausing keeps the position, and play goes on from there.
  await page.click("#play");
  const paused = await page.evaluate(() => window.tuner.player.position());
  await page.waitForTimeout(300);
  expect(await page.evaluate(() => window.tuner.player.position())).toBe(paused);
  await page.click("#play");
  await page.waitForTimeout(200);
  expect(await page.evaluate(() => window.tuner.player.position())).toBeGreaterThan(paused);

  // Loudness-matched: each version at the gain its node plays it at, measured
  // again by the server as an upload, reads the same loudness.
  await page.check("#matched");
  const played = {};
  for (const side of ["dry", "processed"]) {
    const gain = await page.evaluate((value) => {
      document.querySelector(`input[name=ab][value=${value}]`).click();
      return window.tuner.player.nodes[value].gain.value;
    }, side);
    const key = await page.evaluate(() => `page=${window.tuner.state.page}&render=${window.tuner.state.render.render}`);
    const response = await page.request.get(`/api/audio?${key}&which=${side}`);
    expect(response.ok()).toBe(true);
    const raw = await response.body();
    const samples = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.length));
    played[side] = samples.map((x) => Math.fround(x * gain));
  }
  const readings = {};
  const own = await h.session(page.request);
  for (const side of ["dry", "processed"]) {
    const upload = await page.request.post(`/api/upload?page=${own}&name=${side}.wav`,
      { data: h.floatWav(played[side], 2, 48000) });
    expect(upload.ok()).toBe(true);
    readings[side] = (await upload.json()).input.lufs;
  }
  const figures = await page.evaluate(() => window.tuner.state.render);
  expect(Math.abs(figures.lufsProcessed - figures.lufsDry)).toBeGreaterThan(1);  // there was a difference
  expect(Math.abs(readings.dry - readings.processed)).toBeLessThan(0.1);
  await expect(page.locator("#lufs-dry")).toHaveText(figures.lufsDry.toFixed(1) + " LUFS");
});

test("a bad upload or request gets one line and a 4xx; the server keeps serving", async ({ page }) => {
  await h.openPage(page);
  await page.setInputFiles("#file", { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("not audio\n") });
  const error = page.locator("#error");
  await expect(error).toBeVisible();
  await expect(error).toHaveText(/^upload notes\.txt: cannot read notes\.txt: .+$/);
  // The next request works, and its success clears the line.
  await h.setField(page, "bass_boost", "1.5");
  await h.settled(page);
  await expect(error).toBeHidden();
  await expect(page.locator("#source-name")).toHaveText(/^demo piece/);

  // A value the config format cannot hold is refused on the page.
  await h.setField(page, "eq3", "1e39");
  await expect(error).toHaveText(/eq3: "1e39" is not a finite number/);

  const own = await h.session(page.request);
  const input = (await (await page.request.post("/api/demo", { form: { page: own } })).json()).input.id;
  const cases = [
    ["post", "/api/render", { form: { page: own, input, values: "1,2,3" } }, 400, /^expected 16 values, got 3$/],
    ["post", "/api/render", { form: { page: own, input, values: Array(16).fill("NaN").join(",") } }, 400,
      /must be finite/],
    ["post", "/api/render", { form: { page: own, input, values: Array(16).fill("1").join(","), block: "0" } }, 400,
      /block size/],
    ["post", "/api/render", { form: { page: "nobody", input, values: Array(16).fill("1").join(",") } }, 410,
      /reload the page/],
    ["post", "/api/import", { data: Buffer.alloc(64 * 1024 + 1, 0x20) }, 413, /64 KiB/],
    ["post", `/api/upload?page=${own}&name=big.wav`, { data: Buffer.alloc(64 * 1024 * 1024 + 1) }, 413,
      /^big\.wav: too large \(64\.0 MB\): the upload limit is 64 MB$/],
    ["post", `/api/upload?page=${own}`, { data: Buffer.from("RIFF\x24\x00\x00\x00WAVEfmt ", "latin1") }, 400,
      /cannot read/],
    ["post", "/api/response", { data: "values=%zz", headers: { "Content-Type": "application/x-www-form-urlencoded" } },
      400, /badly encoded/],
    ["get", "/api/render", {}, 405, /takes POST/],
    ["get", "/../../etc/passwd", {}, 404, /no such page/],
    ["get", "/api/download?format=mp3", {}, 400, /float or pcm16/],
  ];
  for (const [method, url, options, status, message] of cases) {
    const response = await page.request[method](url, options);
    expect(response.status(), url).toBe(status);
    const text = await response.text();
    expect(text.endsWith("\n") && text.indexOf("\n") === text.length - 1, url).toBe(true);
    expect(text.trim(), url).toMatch(message);
  }
  const after = await page.request.post("/api/response", { form: { page: own, values: Array(16).fill("2").join(",") } });
  expect(after.ok()).toBe(true);
});

test("every preset in the menu sets the controls to its file's values", async ({ page }) => {
  await h.openPage(page);
  for (const name of ["flat", "warm", "flat-pad", "warm-pad"]) {
    await page.selectOption("#preset", name);
    const values = h.presetValues(name);
    for (const key of Object.keys(values)) {
      await expect(page.locator(`#n-${key}`), `${name}: ${key}`).toHaveValue(values[key]);
    }
  }
});

test("each value's unit text is what the library's effects make of it, for the device typed", async ({ page }) => {
  await h.openPage(page);
  await expect(page.locator("#u-eq6")).toHaveText("A 4, +24.1 dB at 1 kHz");
  await expect(page.locator("#u-dynamic_range")).toHaveText("threshold -8.00 dBFS, ratio 8:1");
  await expect(page.locator("#pad-note")).toBeHidden();
  await page.fill("#device", "MiPad 6");
  await h.setField(page, "eq6", "1");
  await h.setField(page, "treble_boost", "2.4");
  await h.settled(page);
  // The server's texts, straight from the settings the library's effects hold.
  const values = await page.evaluate(() => window.tuner.state.values.map(CorvassaUnits.floatText).join(","));
  const answer = await (await page.request.post("/api/units", { form: { device: "MiPad 6", values } })).json();
  for (const [i, key] of h.KEYS.entries()) await expect(page.locator("#u-" + key)).toHaveText(answer.units[i]);
  expect(answer.tabletFactors).toBe(true);
  await expect(page.locator("#pad-note")).toBeVisible();
  await expect(page.locator("#u-eq6")).toHaveText("A 2.2, +13.7 dB at 1 kHz");
  await expect(page.locator("#u-treble_boost")).toHaveText("weight 6.24, unstable (restarts each block)");
  await expect(page.locator("#u-dynamic_range")).toHaveText("threshold -13.00 dBFS, ratio 10:1");
  // The raw defaults: the construction values themselves, which no device factor touches.
  await page.selectOption("#preset", "raw");
  await h.settled(page);
  await expect(page.locator("#u-bass_boost")).toHaveText("raw: low-pass weight 2, shelf +9.5 dB at 0 Hz");
  await expect(page.locator("#u-dynamic_range")).toHaveText("raw: threshold -20.00 dBFS, ratio 4:1");
  await expect(page.locator("#u-eq6")).toHaveText("raw: A 2, +12.0 dB at 1 kHz");
  await expect(page.locator("#pad-note")).toBeHidden();
});
