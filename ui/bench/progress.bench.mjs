// How long the Progress tabs take to draw large histories in Chromium: the Over-time tab with
// 20,000 snapshots (thinning and drawing) and the Battles tab with 10,000 records. Run by hand:
//   TSF_PAGE_SERVER=... TSF_CHROMIUM=... node bench/progress.bench.mjs
import { afterLogin, launchChromium, loginDirect, openPage, startPageServer, startReplies } from "../browser/harness.mjs";

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
const start = Date.UTC(2030, 0, 1);

function snapshots(n) {
  return Array.from({ length: n }, (_, i) => ({
    timestamp: new Date(start + i * 60_000).toISOString(), level: 200 + Math.floor(i / 1000), experience: i * 37,
    silver: 50_000 + ((i * 7919) % 10_000), mushrooms: i % 50, honor: 5000 + (i % 300), rank: 900 - (i % 90),
    arena_fights_today: i % 11, dungeon_fights_today: i % 7, strength: 900 + i / 100, dexterity: 300, intelligence: 200,
    constitution: 800, luck: 400,
  }));
}

function records(n) {
  const kinds = ["arena", "scrapbook", "dungeon", "tower", "hellevator", "quest"];
  return Array.from({ length: n }, (_, i) => ({
    id: n - i, kind: kinds[i % kinds.length], source: "Bench", won: i % 3 !== 0, is_player: i % 2 === 0,
    enemy_name: `Enemy ${i % 200}`, enemy_level: 100 + (i % 50), xp: i % 900, silver: i * 3, honor: i % 5,
    mushrooms: 0, scrapbook_items: i % 4 === 0 ? 1 : 0, items: [], note: null,
    timestamp: new Date(start - i * 60_000).toISOString(),
  }));
}

const view = { character: { name: "Ann" } };
const replies = startReplies({
  poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: view } }, get_game_state: { value: view },
  login_direct: { value: { success: true, error: null, characters: [ANN] } }, get_characters: afterLogin([ANN]),
  server_features: { value: {} }, get_battle_history: { value: records(10_000) },
  get_analytics: { value: { snapshots: snapshots(20_000), total_runtime_secs: 3600 } },
  analyze_gear: { value: [] }, scout_arena: { value: [] },
});

const server = await startPageServer();
const browser = await launchChromium();
try {
  const { page, context } = await openPage(browser, server, { replies });
  await loginDirect(page);
  await page.waitForSelector(".dashboard");
  await page.click("[data-nav=progress]");
  await page.waitForSelector("[data-tab-page=summary]");
  for (const [tab, ready] of [["over-time", "[data-chart='Level Progression']"], ["battles", "[data-records='10000']"]]) {
    const began = Date.now();
    await page.click(`[data-tab=${tab}]`);
    await page.waitForSelector(ready, { timeout: 300_000 });
    console.log(`${tab}: ${Date.now() - began} ms to draw`);
  }
  await context.close();
} finally {
  await browser.close();
  await server.stop();
}
