// corvassa-check's HTML report opened from disk as a person opens it: no
// console error, no request, the table sorted by mouse and by keyboard, the
// distributions and the level over time of the worst files drawn.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

test("the check report opens without an error and sorts its table by mouse and keyboard", async ({ page }, info) => {
  const dir = h.folder(info);
  const music = h.path.join(dir, "music");
  h.fs.mkdirSync(h.path.join(music, "sub"), { recursive: true });
  h.fs.writeFileSync(h.path.join(music, "loud.wav"), h.floatWav(h.chords(48000, 3), 2, 48000));
  const quiet = h.chords(44100, 2).map((x) => x * 0.01);
  h.fs.writeFileSync(h.path.join(music, "sub", "quiet.wav"), h.floatWav(quiet, 2, 44100));
  h.fs.writeFileSync(h.path.join(music, "sub", "mono.wav"), h.floatWav(h.chords(32000, 2).subarray(0, 64000), 1, 32000));
  const wide = h.path.join(dir, "wide.conf");
  h.fs.writeFileSync(wide, "bass_boost 0\ntreble_boost 0\nspatial_width 1\nclarity 0\nvolume_boost 0.6666667\ndynamic_range 10\n");
  const report = h.path.join(dir, "report.html");
  h.tool("corvassa-check", ["-q", "--config", h.path.join(h.root, "examples", "warm.conf"), "--config", wide,
    "--report", report, music]);

  const problems = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") problems.push(m.text()); });
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("request", (r) => { if (!r.url().startsWith("file:")) problems.push("request " + r.url()); });
  await page.goto("file://" + report);

  const rows = page.locator("#table tbody tr");
  await expect(rows).toHaveCount(6);
  const column = async (key) => {
    const index = await page.locator("#table thead th").evaluateAll((ths, k) => ths.findIndex((t) => t.dataset.key === k), key);
    return rows.evaluateAll((trs, i) => trs.map((tr) => tr.children[i].textContent), index);
  };
  // The mouse on a column's title sorts by it, largest first; again, smallest first.
  await page.click("th[data-key=true_peak_dbtp] button");
  const down = (await column("true_peak_dbtp")).map(Number);
  expect(down).toEqual([...down].sort((a, b) => b - a));
  await page.click("th[data-key=true_peak_dbtp] button");
  const up = (await column("true_peak_dbtp")).map(Number);
  expect(up).toEqual([...up].sort((a, b) => a - b));
  await expect(page.locator("th[data-key=true_peak_dbtp]")).toHaveAttribute("aria-sort", "ascending");
  // By keyboard: the title's button takes the focus and Enter sorts.
  await page.focus("th[data-key=clipped_in_chain] button");
  await page.keyboard.press("Enter");
  const clipped = (await column("clipped_in_chain")).map(Number);
  expect(clipped).toEqual([...clipped].sort((a, b) => b - a));
  expect(clipped[0]).toBeGreaterThan(0);
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Enter");
  const files = await column("file");
  expect(files.length).toBe(6);

  // Per config two distributions and a level-over-time plot for each file (at most ten), with the clips marked.
  await expect(page.locator("svg[aria-label^='true peak']")).toHaveCount(2);
  await expect(page.locator("svg[aria-label^='loudness change']")).toHaveCount(2);
  await expect(page.locator("svg[aria-label^='level over time']")).toHaveCount(6);
  expect(await page.locator("svg[aria-label^='level over time'] rect[fill='#c62828']").count()).toBeGreaterThan(0);
  expect(problems).toEqual([]);
});
