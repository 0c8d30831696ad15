// What the pages call things and what they say when something fails, in Chromium, played from the
// golden replies and views the commands' own tests compare against: labels instead of the view's
// identifiers, counts in the right number, states that agree with each other, and failures a user
// caused shown to that user.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { afterLogin, callsOf, fixture, loginDirect, openPage, recordedCalls, sharedBrowser, waitForCalls } from "./harness.mjs";

const env = sharedBrowser();
const reply = (command, name) => ({ value: fixture(`replies/${command}/${name}.json`) });

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };

function replies(view, more = {}) {
  return {
    get_app_version: { value: "1.2.3" },
    get_app_settings: { value: { auto_login_on_startup: false, settings_mode: "advanced" } },
    get_bot_config: { value: { server_start_enabled: false, arena_favorite_chars: [], arena_never_attack: [] } },
    get_all_bot_statuses: { value: {} },
    get_account_overviews: { value: [] },
    drain_activity_events: { value: [] },
    get_queue_status: { value: 0 },
    poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: view } },
    get_game_state: { value: view },
    save_credentials: { value: null },
    login_direct: { value: { success: true, error: null, characters: [ANN] } },
    get_characters: afterLogin([ANN]),
    server_features: { value: {} },
    queue_command: { value: 7 },
    update_bot_config: { value: null },
    save_character_config: { value: null },
    load_character_config: { value: { auto_quest: true } },
    // One panel at a time, and the legendary dungeon's is the one with the gems.
    get_live_events: { value: { live: ["legendary_dungeon"] } },
    get_legendary_dungeon_view: reply("get_legendary_dungeon_view", "in_run"),
    get_hellevator_view: reply("get_hellevator_view", "climbing"),
    get_world_boss_shop: reply("get_world_boss_shop", "aiming_middle"),
    get_combat_decision: reply("get_combat_decision", "choosing"),
    get_fight_calibration: reply("get_fight_calibration", "forty_samples"),
    get_scrapbook_targets: reply("get_scrapbook_targets", "some"),
    get_arena_opponents: reply("get_arena_opponents", "three"),
    get_locked_slots: reply("get_locked_slots", "one"),
    list_dungeons: { value: [] },
    ...more,
  };
}

async function withDashboard(script, body) {
  const opened = await openPage(env.browser, env.server, { replies: script });
  try {
    await loginDirect(opened.page);
    await opened.page.waitForSelector(".dashboard");
    await body(opened.page);
    assert.deepEqual(opened.problems, []);
  } finally {
    await opened.context.close();
  }
}

async function open(page, id) {
  await page.click(`[data-nav='${id}']`);
  await page.waitForSelector(`.page[data-page='${id}']`);
}

describe("labels", () => {
  test("the game pages name slots, gem effects and fight purposes in words, never by their identifiers", async () => {
    await withDashboard(replies(fixture("views/full_login.json")), async (page) => {
      await open(page, "inventory");
      await page.waitForSelector(".page[data-page=inventory] .tile-label");
      const slots = await page.locator(".page[data-page=inventory] .tile-label").allInnerTexts();
      for (const raw of ["BreastPlate", "FootWear", "Hat"]) assert.ok(!slots.includes(raw), `${raw} in ${JSON.stringify(slots)}`);
      for (const shown of ["Breastplate", "Footwear", "Helmet"]) assert.ok(slots.includes(shown), `${shown} in ${JSON.stringify(slots)}`);

      await open(page, "events");
      await page.waitForSelector("[data-gem-effect=advantage]");
      assert.equal(await page.textContent("[data-gem-effect=advantage]"), "+ Chance of keys 10%");
      assert.equal(await page.textContent("[data-gem-effect=disadvantage]"), "− Damage when escaping 5%");

      await open(page, "arena");
      await page.waitForSelector("[data-candidate=Grom] .badge");
      assert.equal(await page.textContent("[data-candidate=Grom] .badge"), "Hall of Fame");
      assert.equal(await page.textContent("[data-candidate=Mira] .badge"), "Scrapbook");
      assert.doesNotMatch(await page.innerText(".page[data-page=arena]"), /\b(hof|xp)\b/);
    });
  });

  test("the server-start opening names what it holds back, and the world boss its chests, by their labels", async () => {
    const script = replies(fixture("views/full_login.json"), {
      get_bot_config: { value: { server_start_enabled: true, arena_favorite_chars: [], arena_never_attack: [] } },
      get_server_start_view: reply("get_server_start_view", "scrapbook"),
      get_live_events: { value: { live: ["world_boss"] } },
    });
    await withDashboard(script, async (page) => {
      await open(page, "server-start");
      await page.waitForSelector(".page[data-page=server-start] .badge:text-is('Class World')");
      const text = await page.innerText(".page[data-page=server-start]");
      assert.match(text, /World Boss/);
      assert.doesNotMatch(text, /class_world|world_boss/);

      await open(page, "events");
      await page.waitForSelector(".badge:has-text('Single Hit Chest: 2')");
      assert.doesNotMatch(await page.innerText(".page[data-page=events]"), /SingleHitChest|WeakPointChest/);
    });
  });

  test("states agree: the calendar, the pets and the simulation's empty dungeon list", async () => {
    // The golden view: the calendar's next reward lies in the past, every pet place is empty (level
    // 0) and every dungeon is locked; no dungeon is left to clear because none is open.
    await withDashboard(replies(fixture("views/full_login.json")), async (page) => {
      await open(page, "tavern");
      await page.waitForSelector("[data-card=calendar]");
      assert.equal(await page.textContent("[data-card=calendar] .badge"), "Ready");
      assert.match(await page.innerText("[data-card=calendar]"), /Reward available now!/);

      await open(page, "pets");
      await page.waitForSelector(".page[data-page=pets] .tile .badge");
      assert.equal(await page.textContent(".page[data-page=pets] .page-subtitle"), "Collected: 0");
      assert.equal(await page.locator(".page[data-page=pets] .tile .badge:text-is('Owned')").count(), 0);

      await open(page, "simulation");
      await page.waitForSelector("[data-no-dungeon-open]");
      assert.doesNotMatch(await page.innerText(".page[data-page=simulation]"), /cleared them all/);
    });
  });

  test("counts take the singular, a module's log lines name the module, and the two setups say their sizes", async () => {
    const warning = { seq: 1, timestamp: "2026-01-01T10:00:00Z", level: "WARN", account: "Ann", message: "slow answer", target: "tovik_sf_lib::bot::quest" };
    const error = { seq: 2, timestamp: "2026-01-01T10:00:01Z", level: "ERROR", account: null, message: "no disk", target: "tovik_sf_lib::config" };
    const script = replies(fixture("views/full_login.json"), { get_logs: { value: [warning, error] }, get_logs_since: { value: [] } });
    await withDashboard(script, async (page) => {
      await open(page, "logs");
      await page.waitForSelector(".log-page header .chip.warning");
      assert.equal(await page.textContent(".log-page header .chip.warning"), "1 warning");
      assert.equal(await page.textContent(".log-page header .chip.error"), "1 error");
      assert.equal(await page.textContent("[data-seq='1'] .log-target"), "Quest");
      assert.equal(await page.getAttribute("[data-seq='1'] .log-target", "title"), "tovik_sf_lib::bot::quest");
      assert.equal(await page.textContent("[data-seq='2'] .log-target"), "tovik_sf_lib::config");

      await open(page, "settings");
      assert.equal(await page.textContent(".page[data-page=settings] [data-guide=quick]"), "Quick setup: 7 questions");
      assert.equal(await page.textContent(".page[data-page=settings] [data-guide=wizard]"), "Full setup: 17 questions");
      await page.click("[data-tab=notifications]");
      await page.waitForSelector("[data-key=notify_level_up]");
      const labels = await page.locator("[data-key^=notify_], [data-key=auto_notify]").allInnerTexts();
      const text = labels.join("\n");
      for (const shown of ["Pop-ups on this computer", "Level-ups", "Events starting", "Scrapbook target reached"]) assert.match(text, new RegExp(shown));
      assert.doesNotMatch(text, /Auto notify|Notify level up/);
    });
  });
});

describe("failures a user cannot act on", () => {
  test("a bot error's bar says how to get going again", async () => {
    const view = fixture("views/full_login.json");
    const failed = { 0: { Error: "Session expired" } };
    const script = replies(view, {
      get_all_bot_statuses: { value: failed },
      poll: { value: { statuses: failed, tasks: {}, queue_len: 0, game_state: view } },
    });
    await withDashboard(script, async (page) => {
      await page.waitForSelector(".bot-error");
      assert.equal(await page.textContent(".bot-error"), "Session expired Press Reconnect at the top to log this character in again.");
      assert.equal(await page.locator("header button.reconnect").count(), 1);
    });
  });

  test("settings that could not be saved for all characters say so", async () => {
    const script = replies(fixture("views/full_login.json"), {
      apply_config_to_all_bots: { error: "the settings file is read-only" },
      get_all_bot_statuses: { value: { 0: "Running" } },
      update_bot_config: { error: "the settings file is read-only" },
    });
    await withDashboard(script, async (page) => {
      await open(page, "settings");
      await page.click(".page[data-page=settings] [data-guide=quick]");
      for (let i = 0; i < 7; i++) await page.click(".guided-dialog footer button:nth-child(2)");
      await page.click(".guided-dialog button:has-text('All characters')");
      await page.waitForSelector(".toast:has-text('The settings for all characters were not saved: the settings file is read-only')");
      assert.equal(callsOf(await recordedCalls(page), "apply_config_to_all_bots").length, 1);
    });
  });

  test("Clear on the log page says why it could not clear", async () => {
    const line = { seq: 1, timestamp: "2026-01-01T10:00:00Z", level: "INFO", account: null, message: "started", target: "tovik_sf_lib::app" };
    const script = replies(fixture("views/full_login.json"), {
      get_logs: { value: [line] },
      get_logs_since: { value: [] },
      clear_logs: { error: "the log file is busy" },
    });
    await withDashboard(script, async (page) => {
      await open(page, "logs");
      await page.waitForSelector("[data-seq='1']");
      await page.click(".log-page button:text-is('Clear')");
      await page.waitForSelector(".toast:has-text('Could not clear the log: the log file is busy')");
      await waitForCalls(page, (calls) => callsOf(calls, "clear_logs").length === 1);
      assert.equal(await page.locator("[data-seq='1']").count(), 1);
    });
  });
});
