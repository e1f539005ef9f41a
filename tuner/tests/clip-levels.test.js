// The samples clipped inside the chain beside the other figures, and the
// processed level over time with the clip places marked, played from by
// mouse and keyboard.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

test("the figures count the clip inside the chain as corvassa-render does and the level plot plays from its places", async ({ page }, info) => {
  await h.openPage(page);
  // A new page runs the demo piece on the mapped defaults, as an empty config file gives them.
  const empty = h.path.join(h.folder(info), "empty.conf");
  h.fs.writeFileSync(empty, "");
  const summary = h.tool("corvassa-render", ["--config", empty, "--demo", h.path.join(h.folder(info), "out.wav")]);
  const inside = /^inside: +(\d+) samples clipped inside the chain/m.exec(summary)[1];
  await expect(page.locator("#inside")).toHaveText(inside);
  expect(Number(inside)).toBeGreaterThan(0);
  await expect(page.locator("#inside-warning")).toBeVisible();
  await expect(page.locator("#inside-warning")).toContainText(`cut ${inside} of`);
  expect(await page.locator("#levels rect.inside").count()).toBeGreaterThan(0);

  // A click halfway along the plot moves the position to the middle of the ten-second piece.
  const box = await page.locator("#levels").boundingBox();
  await page.locator("#levels").click({ position: { x: box.width / 2, y: box.height / 2 } });
  await expect(page.locator("#position")).toHaveText(/^5\.0\d s \/ 10\.00 s$/);
  // Left from there: the clip place before it; Right: the next one after that.
  const position = async () => Number((await page.locator("#position").textContent()).split(" ")[0]);
  const clicked = await position();
  await page.locator("#levels").focus();
  await page.keyboard.press("ArrowLeft");
  await expect.poll(position).toBeLessThan(clicked);
  const before = await position();
  await page.keyboard.press("ArrowRight");
  await expect.poll(position).toBeGreaterThan(before);

  // In a narrower window the plot is narrower than its drawing; a click three quarters along
  // still plays from three quarters into the piece.
  await page.setViewportSize({ width: 1024, height: 900 });
  const narrow = await page.locator("#levels").boundingBox();
  expect(narrow.width).toBeLessThan(720);
  await page.locator("#levels").click({ position: { x: narrow.width * 0.75, y: narrow.height / 2 } });
  await expect(page.locator("#position")).toHaveText(/^7\.[45]\d s \/ 10\.00 s$/);

  // Values that keep the chain below full scale inside: no count, no warning, no mark.
  await page.selectOption("#preset", "warm");
  await h.settled(page);
  await expect(page.locator("#inside")).toHaveText("0");
  await expect(page.locator("#inside-warning")).toBeHidden();
  await expect(page.locator("#levels rect.inside")).toHaveCount(0);
});
