// "Fit to target…": files picked or dropped as a person does, the fitted
// values on the controls and the target over the curves, one step back, and
// the values against what corvassa-fit writes for the same files.
const { test, expect } = require("@playwright/test");
const h = require("./helpers");

// The values of a config file, as floats.
function confValues(file) {
  const values = {};
  for (const line of h.fs.readFileSync(file, "utf8").split("\n")) {
    const [key, value] = line.trim().split(/\s+/);
    if (value !== undefined && !key.startsWith("#")) values[key] = Math.fround(Number(value));
  }
  return h.KEYS.map((k) => values[k]);
}

// The values the page's fields show, as floats.
async function shown(page) {
  const texts = await page.locator("#controls input[type=text][data-key]").evaluateAll((inputs) =>
    inputs.map((i) => i.value));
  return texts.map((t) => Math.fround(Number(t)));
}

// Drops a file on an element as a browser does: a drop event whose data holds the file.
async function dropFile(page, selector, name, text) {
  const data = await page.evaluateHandle(([n, t]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([t], n, { type: "text/plain" }));
    return transfer;
  }, [name, text]);
  await page.dispatchEvent(selector, "dragover", { dataTransfer: data });
  await page.dispatchEvent(selector, "drop", { dataTransfer: data });
}

async function neutral(page) {
  await page.selectOption("#preset", "flat");
  await expect(page.locator("#n-volume_boost")).toHaveValue("0.6666667");
  await h.settled(page);
}

test("a target picked by its button: the fitted values on the controls, the target drawn, one step back",
  async ({ page }, info) => {
    await h.openPage(page);
    await neutral(page);
    const before = await shown(page);
    // A target the chain reaches: the measured response of a preset, as the response tool writes it.
    const dir = h.folder(info);
    const preset = h.path.join(dir, "known.conf");
    h.fs.writeFileSync(preset, h.configOf([0, 0, 0.25, 0, 0.5, 10, 0.7, 0.6, 0.45, 0.4, 0.5, 0.55, 0.6, 0.4, 0.35, 0.5]));
    const target = h.path.join(dir, "known.csv");
    h.tool("corvassa-response", ["--config", preset, "--csv", target, h.path.join(dir, "known.png")]);

    await page.click("#fit summary");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#fit-target-button")]);
    await chooser.setFiles(target);
    await expect(page.locator("#fit-line")).toContainText("fit: rms");
    await h.settled(page);
    await expect(page.locator("#fit-target-name")).toHaveText("known.csv");
    await expect(page.locator("#preset")).toHaveValue("fitted");
    const line = await page.locator("#fit-line").textContent();
    expect(Number(/rms (\d+\.\d+) dB/.exec(line)[1])).toBeLessThanOrEqual(0.3);

    // The same fit by the command-line tool, from the same fixed values: the same floats and the same line.
    const conf = h.path.join(dir, "cli.conf");
    const printed = h.tool("corvassa-fit", ["--target", target, "--config", h.path.join(h.root, "examples/flat.conf"),
      "-o", conf]);
    const fitted = await shown(page);
    expect(fitted).toEqual(confValues(conf));
    expect(printed.split("\n")[0]).toBe(line);

    // The target is drawn over the curves, inside the fit's range only.
    const drawn = await page.evaluate(() => {
      const c = window.tuner.chart();
      return { label: c.series[c.series.length - 1].label, x: c.data[0], y: c.data[c.data.length - 1] };
    });
    expect(drawn.label).toBe("target");
    drawn.x.forEach((f, i) => {
      if (f < 20 || f > 20000) expect(drawn.y[i]).toBeNull();
      else expect(Number.isFinite(drawn.y[i])).toBe(true);
    });

    // Export as usual: the file holds the fitted floats.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#export")]);
    const exported = h.path.join(dir, "exported.conf");
    await download.saveAs(exported);
    expect(confValues(exported)).toEqual(fitted);

    // One step back: the values before the fit, and the preset that gave them.
    await page.click("#fit-undo");
    await h.settled(page);
    expect(await shown(page)).toEqual(before);
    await expect(page.locator("#preset")).toHaveValue("flat");
    await expect(page.locator("#fit-undo")).toBeDisabled();
  });

test("a measurement and a target dropped on their boxes: the example's preset; a bad file gets its line",
  async ({ page }, info) => {
    h.folder(info);
    await h.openPage(page);
    await neutral(page);
    await page.click("#fit summary");
    // By keyboard: the range and the headroom of the example.
    await page.fill("#fit-range", "600-16k");
    await page.fill("#fit-headroom", "1");
    const read = (name) => h.fs.readFileSync(h.path.join(h.root, "examples", name), "utf8");
    await dropFile(page, "#fit-measured-drop", "phone-speaker.txt", read("phone-speaker.txt"));
    await expect(page.locator("#fit-measured-name")).toHaveText("phone-speaker.txt");
    await dropFile(page, "#fit-target-drop", "phone-target.csv", read("phone-target.csv"));
    await expect(page.locator("#fit-line")).toContainText("(600 Hz to 16 kHz)");
    await h.settled(page);
    expect(await shown(page)).toEqual(confValues(h.path.join(h.root, "examples/phone-speaker.conf")));
    const drawn = await page.evaluate(() => window.tuner.chart().series.map((s) => s.label));
    expect(drawn[drawn.length - 1]).toBe("correction wanted");
    // Listen as usual: the demo rendered with the fitted values, as the render tool renders the example's preset.
    const tool = h.rendered(["--config", h.path.join(h.root, "examples/phone-speaker.conf"), "--block", "480"], null,
      h.path.join(info.outputPath(), "tool.wav"));
    await expect(page.locator("#peak")).toHaveText(tool.peak);

    // A target that does not parse: one line naming the file and the line, and the values stay.
    const fitted = await shown(page);
    await dropFile(page, "#fit-target-drop", "broken.txt", "20 1\n30 2\n40 x\n");
    await expect(page.locator("#error")).toHaveText('fit: broken.txt line 3: "x" is not a number');
    expect(await shown(page)).toEqual(fitted);
    // A headroom out of bounds is refused the same way.
    await page.fill("#fit-headroom", "61");
    await page.press("#fit-headroom", "Enter");
    await expect(page.locator("#error")).toHaveText("fit: headroom takes 0 to 60 dB");
  });

test("the fit's warnings are shown, the measurement can be left out, and Undo fit takes the fit's figures with it",
  async ({ page }, info) => {
    const dir = h.folder(info);
    await h.openPage(page);
    await neutral(page);
    await page.click("#fit summary");
    // No measurement chosen: no button to leave it out.
    await expect(page.locator("#fit-measured-clear")).toBeHidden();
    const read = (name) => h.fs.readFileSync(h.path.join(h.root, "examples", name), "utf8");
    await dropFile(page, "#fit-measured-drop", "phone-speaker.txt", read("phone-speaker.txt"));
    await expect(page.locator("#fit-measured-clear")).toBeVisible();
    await page.click("#fit-measured-clear");
    await expect(page.locator("#fit-measured-clear")).toBeHidden();
    await expect(page.locator("#fit-measured-name")).toHaveText("no measurement (optional)");

    // A made-up export with header lines and a treble lift that the fit's range leaves out.
    const rows = ["Made-up export", "Resolution = 1/12 octave", "Frequency(Hz)\tMagnitude(dB)"];
    for (let i = 0; i < 120; i++) {
      const f = 20 * 1000 ** (i / 119);
      rows.push(`${f.toFixed(2)}\t${(8 / (1 + (12000 / f) ** 2)).toFixed(2)}`);
    }
    const target = h.path.join(dir, "rise.txt");
    h.fs.writeFileSync(target, rows.join("\n") + "\n");
    await page.fill("#fit-range", "20-12k");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#fit-target-button")]);
    await chooser.setFiles(target);
    await expect(page.locator("#fit-line")).toContainText("fit: rms");
    await h.settled(page);
    // The same warnings as the command line prints for the same file and range.
    const cli = require("child_process").spawnSync(h.path.join(h.bin, "corvassa-fit"), ["--target", "rise.txt",
      "--config", h.path.join(h.root, "examples/flat.conf"), "--range", "20-12k", "-o", "cli.conf"],
      { encoding: "utf8", timeout: 60000, cwd: dir });
    expect(cli.status).toBe(0);
    const printed = cli.stderr.trim().split("\n").map((l) => l.replace(/^corvassa-fit: /, ""));
    expect(printed.some((l) => l.startsWith("warning: outside the range the response rises to"))).toBe(true);
    expect(printed).toContain("warning: rise.txt: 2 lines before the data read as a header and skipped");
    await expect(page.locator("#fit-warnings")).toBeVisible();
    await expect(page.locator("#fit-warnings li")).toHaveText(printed);

    // Undo fit, then a target that does not parse: none of the old fit's figures stay.
    await page.click("#fit-undo");
    await h.settled(page);
    await expect(page.locator("#fit-line")).toHaveText("");
    await expect(page.locator("#fit-warnings")).toBeHidden();
    await dropFile(page, "#fit-target-drop", "broken.txt", "20 1\n30 2\n40 x\n");
    await expect(page.locator("#error")).toHaveText('fit: broken.txt line 3: "x" is not a number');
    await h.settled(page);
    await expect(page.locator("#fit-line")).toHaveText("");
    await expect(page.locator("#fit-warnings")).toBeHidden();
    const labels = await page.evaluate(() => window.tuner.chart().series.map((s) => s.label));
    expect(labels).not.toContain("target");
    await expect(page.locator("#preset")).toHaveValue("flat");

    // A huge but finite number, and a range too narrow for the bands: refused with their one line, at once.
    await dropFile(page, "#fit-target-drop", "huge.txt", "GraphicEQ: 20 0; 100 1e6; 1000 0; 10000 0\n");
    await expect(page.locator("#error")).toHaveText("fit: huge.txt line 1: entry 2: a gain of 1000000 dB is beyond +-200 dB");
    await page.fill("#fit-range", "1000-1001");
    await page.press("#fit-range", "Enter");
    await expect(page.locator("#error")).toHaveText(/^fit: range 1000-1001 spans less than a third of an octave; .* such as 1000-1260$/);
  });
