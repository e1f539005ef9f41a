// What the page downloads is what it shows: its own audio, the values and
// block size on screen at that moment, and the defaults the preset menu names.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

test("each page renders, shows and downloads its own audio; a new page starts on the demo piece", async ({ browser }, info) => {
  const dir = h.folder(info);
  const empty = h.path.join(dir, "empty.conf");
  h.fs.writeFileSync(empty, "");
  const a = await browser.newPage();
  const b = await browser.newPage();
  await h.openPage(a);
  await h.openPage(b);
  // A: the demo piece with warm.conf. B: a file of its own with the mapped defaults.
  await a.selectOption("#preset", "warm");
  await h.settled(a);
  const wav = h.path.join(dir, "chords.wav");
  h.fs.writeFileSync(wav, h.floatWav(h.chords(44100, 2), 2, 44100));
  await b.setInputFiles("#file", wav);
  await expect(b.locator("#source-name")).toHaveText(/^chords\.wav: 2 ch, 44100 Hz, 2\.00 s$/);
  await h.settled(b);
  await h.settled(a);
  await expect(a.locator("#source-name")).toHaveText(/^demo piece: 2 ch, 48000 Hz/);

  const warm = h.rendered(["--config", h.path.join(h.root, "examples/warm.conf"), "--block", "480"], null,
    h.path.join(dir, "warm-tool.wav"));
  const mapped = h.rendered(["--config", empty, "--block", "480"], wav, h.path.join(dir, "chords-tool.wav"));
  for (const [page, expected, name] of [[a, warm, "a"], [b, mapped, "b"], [a, warm, "a-again"]]) {
    const data = await h.downloaded(page, "#download-float", h.path.join(dir, name + ".wav"));
    expect(data.length, name).toBe(expected.data.length);
    expect(Buffer.compare(data, expected.data), name).toBe(0);
    await expect(page.locator("#peak"), name).toHaveText(expected.peak);
  }

  // A page opened after B's upload works on the demo piece, not on B's file.
  const c = await browser.newPage();
  await h.openPage(c);
  await expect(c.locator("#source-name")).toHaveText(/^demo piece/);
  await expect(b.locator("#source-name")).toHaveText(/^chords\.wav/);
  for (const page of [a, b, c]) await page.close();
});

test("a download right after a change is of the values and block size shown, never the render before", async ({ page }, info) => {
  const dir = h.folder(info);
  await h.openPage(page);
  // Within the moment the page waits before rendering, the old figures are gone and the link is new.
  await h.setField(page, "eq6", "1");
  await expect(page.locator("#peak")).toHaveText("…");
  const shown = await page.evaluate(() => window.tuner.state.values.map(CorvassaUnits.floatText));
  const conf = h.path.join(dir, "shown.conf");
  h.fs.writeFileSync(conf, h.configOf(shown));
  const at480 = h.rendered(["--config", conf, "--block", "480"], null, h.path.join(dir, "tool-480.wav"));
  const first = await h.downloaded(page, "#download-float", h.path.join(dir, "page-480.wav"));
  expect(Buffer.compare(first, at480.data)).toBe(0);

  await page.selectOption("#block", "64");
  const at64 = h.rendered(["--config", conf, "--block", "64"], null, h.path.join(dir, "tool-64.wav"));
  expect(Buffer.compare(at64.data, at480.data)).not.toBe(0);  // the compressor works per block
  const second = await h.downloaded(page, "#download-float", h.path.join(dir, "page-64.wav"));
  expect(Buffer.compare(second, at64.data)).toBe(0);

  await h.settled(page);
  await expect(page.locator("#peak")).toHaveText(at64.peak);
  // The render the page settled on is the one it hands over.
  const third = await h.downloaded(page, "#download-float", h.path.join(dir, "page-64-again.wav"));
  expect(Buffer.compare(third, at64.data)).toBe(0);
});

test("the preset menu names the defaults a run uses: raw (no config file) or mapped (an empty file)", async ({ page }, info) => {
  const dir = h.folder(info);
  const empty = h.path.join(dir, "empty.conf");
  h.fs.writeFileSync(empty, "");
  await h.openPage(page);
  const options = await page.locator("#preset option:not([hidden])").allTextContents();
  expect(options.slice(0, 2)).toEqual(["mapped defaults (2.0 each, as an empty config file)",
    "raw defaults (no config file)"]);
  // A new page runs the mapped defaults, and says so.
  await expect(page.locator("#preset option:checked")).toHaveText(options[0]);
  const mapped = h.rendered(["--config", empty], null, h.path.join(dir, "mapped-tool.wav"));
  expect(mapped.peak).toBe("+57.99 dBFS");
  await expect(page.locator("#peak")).toHaveText(mapped.peak);
  expect(Buffer.compare(await h.downloaded(page, "#download-float", h.path.join(dir, "mapped.wav")), mapped.data))
    .toBe(0);

  await page.selectOption("#preset", "raw");
  await h.settled(page);
  const raw = h.rendered([], null, h.path.join(dir, "raw-tool.wav"));
  await expect(page.locator("#peak")).toHaveText(raw.peak);
  expect(Buffer.compare(await h.downloaded(page, "#download-float", h.path.join(dir, "raw.wav")), raw.data)).toBe(0);
  await expect(page.locator("#u-eq1")).toHaveText(/^raw: /);
  // No config file gives the raw defaults: there is none to export.
  await expect(page.locator("#export")).toBeDisabled();

  // A value moved by hand runs mapped, and the menu no longer names a preset.
  await page.focus("#r-bass_boost");
  await page.keyboard.press("ArrowLeft");
  await expect(page.locator("#preset option:checked")).toHaveText("edited");
  await expect(page.locator("#u-eq1")).not.toHaveText(/^raw: /);
  await expect(page.locator("#export")).toBeEnabled();
});
