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

function configOf(values) {
  const keys = ["bass_boost", "treble_boost", "spatial_width", "clarity", "volume_boost", "dynamic_range"];
  for (let b = 1; b <= 10; b++) keys.push("eq" + b);
  return keys.map((k, i) => `${k} ${values[i]}\n`).join("");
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
  const csvBefore = responseCsv(dir, "before", configOf(valuesBefore));
  const csvAfter = responseCsv(dir, "after", configOf(valuesAfter));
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
  await expect(page.locator("#n-eq1")).toHaveValue("0.7");
  await h.settled(page);
  await expect(page.locator("#n-volume_boost")).toHaveValue("0.6");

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
