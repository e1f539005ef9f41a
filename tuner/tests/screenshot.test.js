// The picture of the page in docs/tuner.md: written to docs/tuner.png when
// TUNER_SCREENSHOT=1, otherwise only into the test output.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

test("screenshot of the page with examples/warm.conf and the per-effect curves", async ({ page }, info) => {
  await h.openPage(page);
  await page.selectOption("#preset", "warm");
  await expect(page.locator("#n-eq1")).toHaveValue(h.presetValues("warm").eq1);
  await page.check("#effects");
  await h.settled(page);
  await expect.poll(() => page.evaluate(() => window.tuner.chart().series.length)).toBe(7);
  // The cursor over the 1 kHz region shows frequency and dB in the legend.
  const box = await page.locator("#chart .u-over").boundingBox();
  await page.mouse.move(box.x + box.width * 0.55, box.y + box.height * 0.5);
  await expect(page.locator("#chart .u-legend")).toContainText(/\d+\.\d Hz/);
  const target = process.env.TUNER_SCREENSHOT === "1"
    ? h.path.join(h.root, "docs/tuner.png") : info.outputPath("tuner.png");
  await page.screenshot({ path: target, fullPage: true });
});
