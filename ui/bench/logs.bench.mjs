// How long the log page takes with 50,000 kept lines in Chromium: the first get_logs (its size and
// the time to draw it) and a level filter's redraw. Run by hand:
//   TSF_PAGE_SERVER=... TSF_CHROMIUM=... node bench/logs.bench.mjs
import { afterLogin, launchChromium, loggedInTo, openPage, startPageServer, startReplies } from "../browser/harness.mjs";

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
const LINES = 50_000;
const levels = ["INFO", "INFO", "INFO", "WARN", "ERROR", "DEBUG"];
const lines = Array.from({ length: LINES }, (_, i) => ({
  seq: i + 1,
  timestamp: new Date(Date.UTC(2030, 0, 1) + i * 1000).toISOString(),
  level: levels[i % levels.length],
  account: i % 3 === 0 ? null : `Acc${i % 7}`,
  target: "tovik_sf_lib::bot::engine",
  message: `Cycle ${i}: visited the tavern, the arena and the guild; gold ${i * 37}, mushrooms ${i % 50}`,
}));

const replies = startReplies({
  get_app_settings: { value: { log_memory_lines: LINES, log_to_disk: true } },
  login_direct: { value: { success: true, error: null, characters: [ANN] } },
  get_characters: afterLogin([ANN]),
  server_features: { value: {} },
  get_logs: { value: lines },
  get_logs_since: { value: [] },
});

const server = await startPageServer();
const browser = await launchChromium();
try {
  const { page, context } = await openPage(browser, server, { replies });
  console.log(`first get_logs: ${(JSON.stringify(lines).length / 1e6).toFixed(1)} MB`);
  let began = Date.now();
  await loggedInTo(page, "logs");
  await page.waitForSelector(`[data-seq='${LINES}']`, { timeout: 300_000 });
  console.log(`drawn in ${Date.now() - began} ms (from the click on Logs)`);
  // Pressed and timed inside the page, to the first frame that shows the filtered lines.
  // As a user presses it: the button must stand still to be pressed, then the summary line, drawn
  // in the same commit as the lines, shows the filter.
  const shows = (label) => `.log-summary:text-matches('^Filter: ${label} ')`;
  for (const label of ["Error", "Warning", "All"]) {
    began = Date.now();
    await page.click(`.log-tools button:text-is('${label}')`);
    await page.waitForSelector(shows(label), { timeout: 300_000 });
    console.log(`level ${label} pressed: redrawn in ${Date.now() - began} ms`);
  }
  // Inside the page, from the click to the second frame after the commit.
  for (const label of ["Error", "Info", "All"]) {
    const ms = await page.evaluate(async (label) => {
      const button = [...document.querySelectorAll(".log-tools button")].find((b) => b.textContent === label);
      const began = performance.now();
      button.click();
      while (!document.querySelector(".log-summary").textContent.startsWith(`Filter: ${label} `))
        await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(r));
      return performance.now() - began;
    }, label);
    console.log(`level ${label} in the page: redrawn in ${Math.round(ms)} ms`);
  }
  await context.close();
} finally {
  await browser.close();
  await server.stop();
}
