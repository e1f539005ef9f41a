// The server answers only requests addressed to its own loopback name and
// port, and none that a page of another site sends.
const { test, expect } = require("@playwright/test");
const http = require("http");

const port = Number(process.env.TUNER_PORT || 8765);

function get(headers) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: "127.0.0.1", port, path: "/", headers, timeout: 10000 }, (response) => {
      let body = "";
      response.on("data", (chunk) => (body += chunk));
      response.on("end", () => resolve({ status: response.statusCode, body }));
    });
    request.on("timeout", () => request.destroy(new Error("timed out")));
    request.on("error", reject);
    request.end();
  });
}

test("only the loopback Host names of this port are served, and no other site's pages", async () => {
  const cases = [
    [{ Host: `127.0.0.1:${port}` }, 200],
    [{ Host: `localhost:${port}` }, 200],
    [{ Host: "evil.example" }, 403],
    [{ Host: `evil.example:${port}` }, 403],
    [{ Host: `127.0.0.1:${port + 1}` }, 403],
    [{ Host: "127.0.0.1" }, 403],
    [{ Host: `127.0.0.1:${port}`, Origin: "http://evil.example" }, 403],
    [{ Host: `127.0.0.1:${port}`, "Sec-Fetch-Site": "cross-site" }, 403],
  ];
  for (const [headers, status] of cases) {
    const answer = await get(headers);
    expect(answer.status, JSON.stringify(headers)).toBe(status);
    if (status === 403) expect(answer.body).toMatch(/^refused: .+\n$/);
  }
});
