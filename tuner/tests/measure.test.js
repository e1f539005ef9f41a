// "Fit to target…" from a recording of corvassa-measure's sweep: the sweep
// and the recording picked as a person picks them, the analysed curve drawn
// over the response, and the fit on it the one corvassa-fit makes of
// corvassa-measure's text for the same files.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

async function pick(page, button, file) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click(button)]);
  await chooser.setFiles(file);
}

test("a sweep and its recording in place of a measurement: the curve drawn, the fit as corvassa-fit's",
  async ({ page }, info) => {
    const dir = h.folder(info);
    const sweep = h.path.join(dir, "sweep.wav");
    h.tool("corvassa-measure", ["sweep", "-q", sweep]);
    // The "speaker" is a preset: the sweep rendered through warm.conf stands for its recording.
    const recording = h.path.join(dir, "recording.wav");
    h.tool("corvassa-render", ["-q", "--config", h.path.join(h.root, "examples/warm.conf"), sweep, recording]);
    const measured = h.path.join(dir, "recording.txt");
    h.tool("corvassa-measure", ["analyse", "-q", "--sweep", sweep, recording, "-o", measured]);

    await h.openPage(page);
    await page.selectOption("#preset", "flat");
    await expect(page.locator("#n-volume_boost")).toHaveValue("0.6666667");
    await h.settled(page);
    await page.click("#fit summary");
    // A recording before its sweep, and a file that is no sweep, each get one line.
    await pick(page, "#fit-recording-button", recording);
    await expect(page.locator("#error")).toHaveText("measure: recording.wav: pick the sweep that was played first");
    await pick(page, "#fit-sweep-button", recording);
    await expect(page.locator("#error")).toHaveText(
      "measure: recording.wav: not a sweep written by corvassa-measure sweep (it carries no description of one)");

    await pick(page, "#fit-sweep-button", sweep);
    await expect(page.locator("#fit-sweep-name")).toHaveText("sweep.wav");
    await pick(page, "#fit-recording-button", recording);
    await expect(page.locator("#fit-measured-name")).toHaveText("recording.wav");
    await expect(page.locator("#fit-line")).toHaveText(
      /^found 2\.6\d\d s into recording\.wav; delay -?\d+\.\d\d ms; the recorder runs \d+\.\d ppm /);
    await expect(page.locator("#error")).toBeHidden();
    await h.settled(page);
    const last = await page.evaluate(() => { const c = window.tuner.chart(); return c.series[c.series.length - 1].label; });
    expect(last).toMatch(/^measured \(moved [+-]\d+\.\d dB\)$/);

    // A target fits at once against the measurement: the line corvassa-fit prints for the analyser's text.
    const target = h.path.join(h.root, "examples/phone-target.csv");
    await pick(page, "#fit-target-button", target);
    await expect(page.locator("#fit-line")).toContainText("fit: rms");
    await h.settled(page);
    const line = await page.locator("#fit-line").textContent();
    const printed = h.tool("corvassa-fit", ["--measured", measured, "--target", target,
      "--config", h.path.join(h.root, "examples/flat.conf"), "-o", h.path.join(dir, "cli.conf")]);
    expect(printed.split("\n")[0]).toBe(line);
    const labels = await page.evaluate(() => window.tuner.chart().series.map((s) => s.label));
    expect(labels[labels.length - 2]).toMatch(/^measured/);
    expect(labels[labels.length - 1]).toBe("correction wanted");
  });
