// Browser tests of the tuning workbench: Debian's chromium, headless, against
// a server on a free loopback port that the test stage starts
// (scripts/test.d/40-tuner passes it in TUNER_PORT).
const { defineConfig } = require("@playwright/test");

const port = Number(process.env.TUNER_PORT || 8765);
const root = require("path").resolve(__dirname, "..");

module.exports = defineConfig({
  testDir: "tests",
  outputDir: "test-results",
  timeout: 60000,
  expect: { timeout: 10000 },
  workers: 1,  // one server, one library: the tests share its state
  reporter: [["list"]],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    browserName: "chromium",
    headless: true,
    viewport: { width: 1500, height: 1000 },
    launchOptions: {
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      args: ["--autoplay-policy=no-user-gesture-required"],
    },
  },
  webServer: {
    command: `${root}/build/bin/corvassa-tuner --root ${root} --port ${port}`,
    url: `http://127.0.0.1:${port}/`,
    timeout: 30000,
    reuseExistingServer: false,
    stdout: "pipe",
    // SIGTERM lets the server remove its scratch folder.
    gracefulShutdown: { signal: "SIGTERM", timeout: 5000 },
  },
});
