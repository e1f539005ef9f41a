// The page by keyboard and mouse: a slider, its field, its unit text, the
// curve and the export always say the same value; every action is reached
// with Tab and shows where the focus is.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

// What the page shows for its sixteen values: the fields' text.
async function fields(page) {
  return page.locator("#controls input[type=text][data-key]").evaluateAll((inputs) => inputs.map((i) => i.value));
}

// The curve drawn against the server's response for the values in the fields.
async function expectCurveOf(page, values) {
  await h.settled(page);
  const pageId = await page.evaluate(() => window.tuner.state.page);
  const answer = await page.request.post("/api/response", { form: { page: pageId, values: values.join(",") } });
  expect(answer.ok()).toBe(true);
  const drawn = await page.evaluate(() => window.tuner.chart().data[1]);
  expect(drawn).toEqual((await answer.json()).curves[0].db);
}

// The exported file's values, as written.
async function exported(page, info) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#export")]);
  const file = h.path.join(h.folder(info), "exported.conf");
  await download.saveAs(file);
  return h.fs.readFileSync(file, "utf8").split("\n").filter((l) => /^[a-z]/.test(l)).map((l) => l.split(/\s+/)[1]);
}

function sameFloats(a, b) {
  expect(a.map((x) => Math.fround(Number(x)))).toEqual(b.map((x) => Math.fround(Number(x))));
}

test("a slider moved by keyboard or mouse moves its field, unit text, curve and export with it", async ({ page }, info) => {
  await h.openPage(page);
  await h.setField(page, "eq6", "0.5");
  await h.settled(page);
  // Twenty presses of ArrowRight on the 1 kHz band's slider, reached from its field with Shift+Tab.
  await page.focus("#n-eq6");
  await page.keyboard.press("Shift+Tab");
  expect(await page.evaluate(() => document.activeElement.id)).toBe("r-eq6");
  for (let k = 0; k < 20; k++) await page.keyboard.press("ArrowRight");
  await expect(page.locator("#n-eq6")).toHaveValue("0.7");
  // A = 2 * 0.7 = 1.4: the band lifts 1 kHz by 40 log10(1.4) = 5.84 dB.
  await expect(page.locator("#u-eq6")).toHaveText("A 1.4, +5.8 dB at 1 kHz");
  let shown = await fields(page);
  await expectCurveOf(page, shown);
  let written = await exported(page, info);
  expect(written[11]).toBe("0.7");
  sameFloats(written, shown);

  // The bass boost's slider dragged by the mouse from a quarter to three quarters of its track.
  const box = await page.locator("#r-bass_boost").boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.click(box.x + box.width * 0.25, y);
  const clicked = await page.inputValue("#r-bass_boost");
  expect(Number(clicked)).toBeGreaterThan(0.5);
  expect(Number(clicked)).toBeLessThan(1.5);
  await expect(page.locator("#n-bass_boost")).toHaveValue(String(Number(clicked)));
  await page.mouse.move(box.x + box.width * 0.25, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.75, y, { steps: 8 });
  await page.mouse.up();
  const dragged = await page.inputValue("#r-bass_boost");
  expect(Number(dragged)).toBeGreaterThan(2.5);
  await expect(page.locator("#n-bass_boost")).toHaveValue(String(Number(dragged)));
  shown = await fields(page);
  const units = await page.request.post("/api/units", { form: { values: shown.join(",") } });
  await expect(page.locator("#u-bass_boost")).toHaveText((await units.json()).units[0]);
  await expectCurveOf(page, shown);
  written = await exported(page, info);
  expect(written[0]).toBe(String(Number(dragged)));
  sameFloats(written, shown);

  // A value typed into the field moves its slider.
  await h.setField(page, "eq6", "1.25");
  await expect(page.locator("#r-eq6")).toHaveValue("1.25");
});

// Presses Tab until the element with this id has the focus.
async function tabTo(page, id) {
  for (let k = 0; k < 120; k++) {
    if (await page.evaluate((want) => document.activeElement && document.activeElement.id === want, id)) return;
    await page.keyboard.press("Tab");
  }
  throw new Error("Tab never reaches #" + id);
}

test("every action is reached with Tab, shows its focus, and works from the keyboard", async ({ page }, info) => {
  const dir = h.folder(info);
  // Listening from the start has the browser hand every file dialog to the
  // test; a listener added with the key press may come after the dialog.
  const choosers = [];
  page.on("filechooser", (chooser) => choosers.push(chooser));
  await h.openPage(page);
  // One round of Tab through the page from its start.
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const stops = [];
  for (let k = 0; k < 120; k++) {
    await page.keyboard.press("Tab");
    const stop = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;  // past the last stop, in the browser's own controls
      const style = getComputedStyle(el);
      return { id: el.id || `${el.name}=${el.value}`, outline: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    if (stop === null || (stops.length > 0 && stop.id === stops[0].id)) break;
    stops.push(stop);
  }
  const ids = stops.map((s) => s.id);
  const actions = ["preset", "import-button", "export", "device", "effects", "file-button", "use-demo", "play",
    "ab=processed", "matched", "block", "warmup", "download-float", "download-pcm16"];
  for (const key of h.KEYS) actions.push("r-" + key, "n-" + key);
  for (const id of actions) expect(ids, id).toContain(id);
  for (const stop of stops) {
    expect(stop.outline, stop.id).not.toBe("none");
    expect(stop.width, stop.id).toBeGreaterThanOrEqual(2);
  }

  // Import config… with Enter: the preset menu then says "imported".
  await tabTo(page, "import-button");
  await page.keyboard.press("Enter");
  await expect.poll(() => choosers.length).toBe(1);
  await choosers[0].setFiles(h.path.join(h.root, "examples/warm.conf"));
  await expect(page.locator("#n-eq1")).toHaveValue(h.presetValues("warm").eq1);
  await expect(page.locator("#preset option:checked")).toHaveText("imported");

  // Open WAV… with Space.
  const wav = h.path.join(dir, "keys.wav");
  h.fs.writeFileSync(wav, h.floatWav(h.chords(48000, 1), 2, 48000));
  await tabTo(page, "file-button");
  await page.keyboard.press("Space");
  await expect.poll(() => choosers.length).toBe(2);
  await choosers[1].setFiles(wav);
  await expect(page.locator("#source-name")).toHaveText(/^keys\.wav: 2 ch, 48000 Hz/);
  await h.settled(page);

  // The download with Enter is the render shown.
  await tabTo(page, "download-float");
  const data = await h.downloaded(page, "#download-float", h.path.join(dir, "keys-page.wav"), true);
  const tool = h.rendered(["--config", h.path.join(h.root, "examples/warm.conf")], wav, h.path.join(dir, "keys-tool.wav"));
  expect(Buffer.compare(data, tool.data)).toBe(0);

  // Play with Enter, A/B with the arrow keys.
  await tabTo(page, "play");
  await page.keyboard.press("Enter");
  await expect(page.locator("#play")).toHaveText("Pause");
  await page.keyboard.press("Tab");
  await page.keyboard.press("ArrowLeft");
  await expect(page.locator("input[name=ab][value=dry]")).toBeChecked();
  expect(await page.evaluate(() => window.tuner.player.nodes.processed.gain.value)).toBe(0);
});
