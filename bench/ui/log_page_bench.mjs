// The log page with 50,000 kept lines, and a slider drag over a sync group of five, in Chromium with
// the scripted bridge. Run by hand from the build folder:
//   TSF_CHROMIUM=/usr/bin/chromium TSF_PAGE_SERVER=tests/tsf_page_server node ../../bench/ui/log_page_bench.mjs
import { launchChromium, loginDirect, openPage, recordedCalls, startPageServer, startReplies } from "../../ui/browser/harness.mjs";

const KEPT = 50_000;
const line = (seq) => ({
  seq,
  timestamp: "2026-01-01 12:00:00",
  level: seq % 50 === 0 ? "WARN" : "INFO",
  account: "Ann",
  message: `Quest ${seq} finished with 1234 gold and 567 experience`,
  target: "tovik_sf::bot::quests",
});
const logs = Array.from({ length: KEPT }, (_, i) => line(i + 1));
const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
const GROUP = [ANN, ...[1, 2, 3, 4].map((i) => ({ index: i, username: `Ann${i}`, server_url: ANN.server_url }))];

const replies = startReplies({
  get_app_settings: { value: { auto_login_on_startup: false, settings_mode: "advanced", log_memory_lines: KEPT } },
  get_game_state: { value: { character: { name: "Ann" } } },
  login_direct: { value: { success: true, error: null, characters: [ANN] } },
  get_characters: { value: GROUP },
  server_features: { value: {} },
  load_character_config: { value: { min_gold: 0 } },
  load_config_stufen: { value: { server_key: "official", global: {}, server: {}, herkunft: {} } },
  update_bot_config: { value: null },
  save_character_config: { value: null },
  get_logs: { value: logs },
  get_logs_since: { value: [] },
});

const server = await startPageServer();
const browser = await launchChromium();
try {
  const { page, context } = await openPage(browser, server, { replies });
  // The five characters share their settings (the page keeps its groups in local storage).
  const group = GROUP.map((c) => `${c.username}|${c.server_url}`);
  await page.evaluate((keys) => localStorage.setItem("tovik_sync_groups", JSON.stringify([keys])), group);
  await page.reload();
  await loginDirect(page);
  await page.waitForSelector(".dashboard");
  const started = Date.now();
  await page.click("[data-nav=logs]");
  await page.waitForSelector(`.log-line[data-seq="${KEPT}"]`, { timeout: 60_000 });
  const drawn = Date.now() - started;
  const bytes = Buffer.byteLength(JSON.stringify(logs));
  const filtered = Date.now();
  await page.click(".log-tools button[aria-pressed=false] >> nth=1");
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const redraw = Date.now() - filtered;
  console.log(`log page: first get_logs ${KEPT} lines, ${(bytes / 1e6).toFixed(1)} MB; drawn ${drawn} ms after opening the page; a level filter redrawn in ${redraw} ms`);

  await page.click("[data-nav=settings]");
  const slider = page.locator(".control-slider input[type=range]").first();
  await slider.waitFor();
  await slider.scrollIntoViewIfNeeded();
  const before = (await recordedCalls(page)).length;
  const box = await slider.boundingBox();
  const from = Date.now();
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  for (let step = 0; step <= 200; step += 1) await page.mouse.move(box.x + 2 + ((box.width - 4) * step) / 200, box.y + box.height / 2);
  await page.mouse.up();
  const seconds = (Date.now() - from) / 1000;
  await page.waitForTimeout(1500);
  const calls = (await recordedCalls(page)).slice(before);
  const writes = calls.filter((c) => c.cmd === "update_bot_config").length;
  const saves = calls.filter((c) => c.cmd === "save_character_config").length;
  console.log(
    `slider drag over a group of five: 201 pointer moves in ${seconds.toFixed(2)} s; ` +
      `${writes} update_bot_config (${(writes / seconds).toFixed(0)} a second), ${saves} save_character_config after it`,
  );
  await context.close();
} finally {
  await browser.close();
  await server.stop();
}
