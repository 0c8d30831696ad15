// How long the Progress tabs take to draw large histories in Chromium: the Over-time tab with
// 20,000 snapshots (thinning and drawing) and the Battles tab with 10,000 records. Run by hand:
//   TSF_PAGE_SERVER=... TSF_CHROMIUM=... node bench/progress.bench.mjs
import { launchChromium, openPage, startPageServer } from "../browser/harness.mjs";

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

const replies = {
  get_app_version: { value: "bench" }, get_app_settings: { value: {} }, get_bot_config: { value: null },
  get_all_bot_statuses: { value: {} }, get_account_overviews: { value: [] }, drain_activity_events: { value: [] },
  get_queue_status: { value: 0 }, poll: { value: { game_state: { character: { name: "Ann" } } } },
  get_game_state: { value: { character: { name: "Ann" } } }, save_credentials: { value: null },
  login_direct: { value: { success: true, error: null, characters: [ANN] } }, get_characters: { value: [ANN] },
  server_features: { value: {} }, get_battle_history: { value: records(10_000) },
  get_analytics: { value: { snapshots: snapshots(20_000), total_runtime_secs: 3600 } },
  analyze_gear: { value: [] }, scout_arena: { value: [] },
};

const server = await startPageServer();
const browser = await launchChromium();
try {
  const { page, context } = await openPage(browser, server, { replies });
  await page.click("role=tab[name='Direct Login']");
  await page.fill("input[name=username]", "Ann");
  await page.fill("input[name=password]", "x");
  await page.fill("input[name=server]", "s1.example");
  await page.click("button[type=submit]");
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
