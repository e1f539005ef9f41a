// The page as a new user meets it: a laptop-sized window, values with many
// digits, the downloads' names, the chart's axis and legend, the "Pad"
// presets, and a chain heard after a warm-up.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

// How far the page reaches past the window, and the chart against its box.
function layout(page) {
  return page.evaluate(() => ({
    overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    chart: window.tuner.chart().width,
    box: document.getElementById("chart").clientWidth,
    right: document.querySelector("#chart .uplot").getBoundingClientRect().right,
    window: document.documentElement.clientWidth,
  }));
}

test("at 1024 px the page fits the window, and the chart follows the window's width", async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await h.openPage(page);
  const narrow = await layout(page);
  expect(narrow.overflow).toBe(0);
  expect(narrow.chart).toBe(narrow.box);
  expect(narrow.right).toBeLessThanOrEqual(narrow.window);
  // Wider, then back: the chart grows with its column and shrinks again.
  await page.setViewportSize({ width: 1600, height: 900 });
  await expect.poll(async () => (await layout(page)).chart).toBeGreaterThan(narrow.chart + 200);
  const wide = await layout(page);
  expect(wide.chart).toBe(wide.box);
  await page.setViewportSize({ width: 1024, height: 768 });
  await expect.poll(async () => (await layout(page)).chart).toBe(narrow.chart);
  expect((await layout(page)).overflow).toBe(0);
  // Six curves and their legend, and the fit panel open, still within the window.
  await page.check("#effects");
  await page.click("#fit summary");
  await h.settled(page);
  await expect.poll(() => page.evaluate(() => window.tuner.chart().series.length)).toBe(7);
  expect((await layout(page)).overflow).toBe(0);
});

test("a number field shows every digit its float needs, however long", async ({ page }, info) => {
  await h.openPage(page);
  // Values as a fit writes them, and the extremes of the float range.
  const values = ["0.038908966", "-0.038908966", "1.17549435e-38", "-3.40282347e+38", "123456.79", "0.00000123456789",
    "0.1", "1.0E-7", "-0.54321", "2.0000002", "0.45833334", "1234567.9", "-0.000012345678", "7", "0.99999994",
    "3.4e38"];
  const conf = h.path.join(h.folder(info), "digits.conf");
  h.fs.writeFileSync(conf, h.configOf(values));
  await page.setInputFiles("#import", conf);
  await expect(page.locator("#n-bass_boost")).toHaveValue("0.038908966");
  const shown = await page.locator("#controls input[type=text][data-key]").evaluateAll((inputs) =>
    inputs.map((i) => ({ key: i.dataset.key, text: i.value, cut: i.scrollWidth > i.clientWidth })));
  shown.forEach((field, k) => {
    expect(field.cut, `${field.key} ${field.text}`).toBe(false);
    expect(Math.fround(Number(field.text)), field.key).toBe(Math.fround(Number(values[k])));
  });
  // Typed by hand the same.
  await h.setField(page, "eq6", "-0.038908966");
  await expect(page.locator("#n-eq6")).toHaveValue("-0.038908966");
  expect(await page.locator("#n-eq6").evaluate((i) => i.scrollWidth <= i.clientWidth)).toBe(true);

  // Fitted to the example target from the neutral preset: every field shows the float the chain runs with, whole.
  await page.selectOption("#preset", "flat");
  await h.settled(page);
  await page.click("#fit summary");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#fit-target-button")]);
  await chooser.setFiles(h.path.join(h.root, "examples/phone-target.csv"));
  await expect(page.locator("#preset")).toHaveValue("fitted");
  await h.settled(page);
  const fitted = await page.evaluate(() => window.tuner.state.values);
  const fields = await page.locator("#controls input[type=text][data-key]").evaluateAll((inputs) =>
    inputs.map((i) => ({ key: i.dataset.key, text: i.value, cut: i.scrollWidth > i.clientWidth })));
  fields.forEach((field, k) => {
    expect(field.cut, `${field.key} ${field.text}`).toBe(false);
    expect(Math.fround(Number(field.text)), field.key).toBe(fitted[k]);
  });
});

test("downloads are named after the audio and the preset, in safe characters", async ({ page }, info) => {
  await h.openPage(page);
  const name = async (selector) => {
    await h.settled(page);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
    await download.cancel();
    return download.suggestedFilename();
  };
  await page.selectOption("#preset", "warm");
  expect(await name("#download-float")).toBe("demo-piece-warm-float32.wav");
  expect(await name("#download-pcm16")).toBe("demo-piece-warm-pcm16.wav");
  // A file whose name has a path, quotes and letters beyond ASCII.
  await page.setInputFiles("#file", { name: '..\\Take 3 "live" räum.wav', mimeType: "audio/wav",
    buffer: h.floatWav(h.chords(48000, 0.5), 2, 48000) });
  await expect(page.locator("#source-name")).toHaveText(/^\.\.\\Take 3 "live" räum\.wav: /);
  await page.selectOption("#preset", "raw");
  expect(await name("#download-float")).toBe("Take-3-live-r-um-raw-defaults-float32.wav");
  await page.focus("#r-eq1");
  await page.keyboard.press("ArrowLeft");
  expect(await name("#download-float")).toBe("Take-3-live-r-um-raw-defaults-edited-float32.wav");
  const conf = h.path.join(h.folder(info), "my tuning.conf");
  h.fs.writeFileSync(conf, "eq1 0.5\n");
  await page.setInputFiles("#import", conf);
  await expect(page.locator("#preset option:checked")).toHaveText("imported");
  expect(await name("#download-pcm16")).toBe("Take-3-live-r-um-my-tuning-pcm16.wav");
});

test("the dB axis and the legend show signed values, on the chart and off it", async ({ page }) => {
  await h.openPage(page);
  // The labels uPlot drew on the dB axis.
  const labels = () => page.evaluate(() => window.tuner.chart().axes[1]._values);
  for (const preset of ["flat", "warm"]) {
    await page.selectOption("#preset", preset);
    await h.settled(page);
    const drawn = await labels();
    expect(drawn, preset).toContain("0");
    for (const label of drawn) {
      expect(label, preset).toMatch(/^(0|[+-]\d+(\.\d+)?)$/);
    }
  }
  // Neutral: a flat line, drawn between -6 and +6 dB rather than thousandths of a dB apart.
  await page.selectOption("#preset", "flat");
  await h.settled(page);
  expect(await labels()).toEqual(expect.arrayContaining(["-6", "0", "+6"]));

  await page.selectOption("#preset", "warm");
  await h.settled(page);
  const legend = page.locator("#chart .u-legend");
  const box = await page.locator("#chart .u-over").boundingBox();
  await page.mouse.move(box.x + box.width * 0.1, box.y + box.height / 2);
  await expect.poll(() => page.evaluate(() => window.tuner.chart().cursor.idx)).not.toBeNull();
  const at = await page.evaluate(() => {
    const c = window.tuner.chart();
    return { hz: c.data[0][c.cursor.idx], db: c.data[1][c.cursor.idx] };
  });
  // Two decimals with a sign, as the figures print levels (no sign on zero).
  const dbText = (db) => {
    const text = db.toFixed(2).replace(/^-(0\.00)$/, "$1");
    return (db > 0 && text !== "0.00" ? "+" : "") + text + " dB";
  };
  await expect(legend).toContainText(`${at.hz.toFixed(1)} Hz`);
  await expect(legend).toContainText(`whole chain${dbText(at.db)}`);
  // Off the chart the legend shows the point nearest 1 kHz, never empty labels.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height + 150);
  const curves = await page.evaluate(() => window.tuner.curves());
  let k = 0;
  curves.frequencies.forEach((f, i) => {
    if (Math.abs(Math.log(f / 1000)) < Math.abs(Math.log(curves.frequencies[k] / 1000))) k = i;
  });
  const db = curves.curves[0].db[k];
  await expect(legend).toContainText(`${curves.frequencies[k].toFixed(1)} Hz`);
  await expect(legend).toContainText(`whole chain${dbText(db)}`);
});

test("an example preset for the other kind of device points to its counterpart", async ({ page }) => {
  await h.openPage(page);
  const hint = page.locator("#pad-preset");
  await page.selectOption("#preset", "warm");
  await expect(hint).toBeHidden();
  await page.click("#device");
  await page.keyboard.type("MiPad 6");
  await expect(hint).toBeVisible();
  await expect(hint).toContainText("examples/warm-pad.conf");
  // The hint's button by keyboard: warm-pad.conf's values on the controls.
  await page.focus("#pad-preset-use");
  await page.keyboard.press("Enter");
  await expect(page.locator("#preset")).toHaveValue("warm-pad");
  await expect(page.locator("#n-eq1")).toHaveValue(h.presetValues("warm-pad").eq1);
  await expect(hint).toBeHidden();
  await page.selectOption("#preset", "flat");
  await expect(hint).toContainText("examples/flat-pad.conf");
  await page.selectOption("#preset", "flat-pad");
  await expect(hint).toBeHidden();
  // A phone: the "Pad" file points back.
  await page.fill("#device", "Pixel 8");
  await expect(hint).toContainText("examples/flat.conf");
  await page.selectOption("#preset", "mapped");
  await expect(hint).toBeHidden();
});

test("a warm-up runs the audio's first seconds through the chain before the pass that is heard", async ({ page }, info) => {
  const dir = h.folder(info);
  await h.openPage(page);
  // Two seconds at 48 kHz: 200 blocks of 480 frames; a warm-up of 0.5 s is 50 of them, so the tool
  // rendering the first 0.5 s followed by the file runs the same blocks as the page.
  const rate = 48000;
  const samples = h.chords(rate, 2);
  const wav = h.path.join(dir, "chords.wav");
  h.fs.writeFileSync(wav, h.floatWav(samples, 2, rate));
  await page.setInputFiles("#file", wav);
  await page.selectOption("#preset", "warm");
  await h.settled(page);
  const warm = ["--config", h.path.join(h.root, "examples/warm.conf"), "--block", "480"];
  const fresh = h.rendered(warm, wav, h.path.join(dir, "fresh.wav"));
  expect(Buffer.compare(await h.downloaded(page, "#download-float", h.path.join(dir, "page-fresh.wav")), fresh.data))
    .toBe(0);
  for (const [typed, frames, head] of [["0.5", 24000, "processed, after a warm-up on the first 0.50 s"],
    ["5", 96000, "processed, after a warm-up on the whole audio (2.00 s)"]]) {
    await page.fill("#warmup", typed);
    await page.press("#warmup", "Enter");
    await h.settled(page);
    await expect(page.locator("#processed-head")).toHaveText(head);
    const joined = h.path.join(dir, `joined-${typed}.wav`);
    const both = Float32Array.from([...samples.subarray(0, 2 * frames), ...samples]);
    h.fs.writeFileSync(joined, h.floatWav(both, 2, rate));
    const tail = h.rendered(warm, joined, h.path.join(dir, `tool-${typed}.wav`)).data.subarray(8 * frames);
    expect(Buffer.compare(tail, fresh.data), typed).not.toBe(0);  // the warm-up changes what is heard
    const data = await h.downloaded(page, "#download-float", h.path.join(dir, `page-${typed}.wav`));
    expect(Buffer.compare(data, tail), typed).toBe(0);
  }
  await page.fill("#warmup", "-1");
  await page.press("#warmup", "Enter");
  await expect(page.locator("#error")).toHaveText("render: the warm-up takes 0 to 3600 seconds, not -1");
});
