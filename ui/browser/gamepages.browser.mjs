// The game pages in Chromium, drawn from the golden replies the commands' own tests compare
// against; a missing reply file fails the test.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { afterLogin, answerQuestion, callsOf, coloursBehind, escapeFrom, fixture, loginDirect, openPage, recordedCalls, sharedBrowser, waitForCalls, widerThanTheirBox } from "./harness.mjs";

const env = sharedBrowser();
const reply = (command, name) => ({ value: fixture(`replies/${command}/${name}.json`) });

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
const BOB = { index: 1, username: "Bob", server_url: "https://s1.example/" };

function fullView() {
  const view = fixture("views/full_login.json");
  view.guild.members = [
    { name: view.character.name.toUpperCase(), guild_rank: "Leader", level: 250 },
    { name: "Bo", guild_rank: "Member", level: 170 },
  ];
  view.guild.fightable_guilds = [{ name: "Moonlight", rank: 40, number_of_members: 6, members_average_level: 180.4, members_max_level: 200 }];
  view.hall_of_fame.players = [{ rank: 1, name: "Grom", class: "Warrior", level: 262, honor: 9000, guild: "Iron Fist" }];
  return view;
}

const GAME_PAGES = [
  "events", "arena", "guild", "dungeon", "fortress", "underworld", "inventory", "blacksmith-witch", "progress",
  "achievements", "tavern", "quest", "pets", "server-start", "arena-manager", "simulation",
];

function frameReplies(view, characters = [ANN]) {
  return {
    get_app_version: { value: "1.2.3" },
    get_app_settings: { value: { auto_login_on_startup: false } },
    get_bot_config: { value: { server_start_enabled: true, arena_favorite_chars: [], arena_never_attack: [] } },
    load_character_config: { value: null },
    get_all_bot_statuses: { value: {} },
    get_account_overviews: { value: [] },
    drain_activity_events: { value: [] },
    get_queue_status: { value: 0 },
    poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: view } },
    get_game_state: { value: view },
    save_credentials: { value: null },
    login_direct: { value: { success: true, error: null, characters } },
    get_characters: afterLogin(characters),
    server_features: { value: {} },
    queue_command: { value: 7 },
    update_bot_config: { value: null },
  };
}

function fullReplies() {
  const view = fullView();
  return {
    ...frameReplies(view),
    get_live_events: reply("get_live_events", "all_running"),
    get_hellevator_view: reply("get_hellevator_view", "climbing"),
    buy_hellevator_treat: reply("buy_hellevator_treat", "bought"),
    get_legendary_dungeon_view: reply("get_legendary_dungeon_view", "in_run"),
    get_world_boss_shop: reply("get_world_boss_shop", "aiming_middle"),
    get_server_start_view: reply("get_server_start_view", "scrapbook"),
    get_combat_decision: reply("get_combat_decision", "choosing"),
    get_fight_calibration: reply("get_fight_calibration", "forty_samples"),
    get_scrapbook_targets: reply("get_scrapbook_targets", "some"),
    get_arena_opponents: reply("get_arena_opponents", "three"),
    guild_overview: reply("guild_overview", "two_guilds"),
    guild_members: reply("guild_members", "three"),
    guild_advice: reply("guild_advice", "below_minimum"),
    guild_recruits: reply("guild_recruits", "top_two"),
    guild_action: reply("guild_action", "sent"),
    city_guard_all: reply("city_guard_all", "one_refused"),
    guild_button_all: reply("guild_button_all", "attack"),
    get_blacksmith_info: reply("get_blacksmith_info", "equipped"),
    blacksmith_action: reply("blacksmith_action", "done"),
    get_locked_slots: reply("get_locked_slots", "one"),
    get_achievements: reply("get_achievements", "some"),
    get_analytics: reply("get_analytics", "snapshots"),
    get_battle_history: reply("get_battle_history", "mixed"),
    clear_battle_history: { value: null },
    analyze_gear: reply("analyze_gear", "one_upgrade"),
    scout_arena: reply("scout_arena", "two"),
    scout_player: reply("scout_player", "full"),
    list_dungeons: reply("list_dungeons", "two"),
    simulate_battle: reply("simulate_battle", "won"),
    simulate_win_ratio: reply("simulate_win_ratio", "ratio"),
    send_command: { value: view },
    sell_item_now: { value: null },
    toilet_item_now: { value: null },
    dismantle_item_now: { value: null },
    set_item_locked: { value: null },
  };
}

function emptyReplies() {
  const view = fixture("views/new_character.json");
  const none = { value: null };
  const empty = { value: [] };
  return {
    ...frameReplies(view),
    get_live_events: { value: { live: [] } },
    get_hellevator_view: none, get_legendary_dungeon_view: none, get_world_boss_shop: none, get_server_start_view: none,
    get_combat_decision: none, get_fight_calibration: none, get_scrapbook_targets: none, get_arena_opponents: empty,
    guild_overview: empty, guild_advice: none, guild_recruits: empty, get_blacksmith_info: none, get_locked_slots: empty,
    get_achievements: none, get_analytics: none, get_battle_history: empty, analyze_gear: empty, scout_arena: empty,
    list_dungeons: empty, send_command: { value: view },
  };
}

// Visibility the test sets: the page sees it as the document's and gets its event.
function installVisibility() {
  let state = "visible";
  Object.defineProperty(document, "visibilityState", { get: () => state, configurable: true });
  Object.defineProperty(document, "hidden", { get: () => state === "hidden", configurable: true });
  window.__setVisibility = (next) => {
    state = next;
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

async function withDashboard(replies, body, { beforeLoad } = {}) {
  const opened = await openPage(env.browser, env.server, {
    replies,
    beforeLoad: async (page) => {
      await page.addInitScript(installVisibility);
      if (beforeLoad) await beforeLoad(page);
    },
  });
  const consoleErrors = [];
  opened.page.on("console", (message) => message.type() === "error" && consoleErrors.push(message.text()));
  try {
    const { page } = opened;
    await loginDirect(page);
    await page.waitForSelector(".dashboard");
    await waitForCalls(page, (calls) => calls.some((c) => c.cmd === "get_game_state"));
    await body(page);
    assert.deepEqual(opened.problems, []);
    assert.deepEqual(consoleErrors.filter((text) => !/Failed to load resource/.test(text)), []);
  } finally {
    await opened.context.close();
  }
}

const open = async (page, id) => {
  await page.click(`[data-nav='${id}']`);
  try {
    await page.waitForSelector(`.game-page[data-page='${id}']`);
  } catch (error) {
    throw new Error(`${id} did not draw: ${(await page.evaluate(() => document.body.innerText)).slice(0, 2000)}`, { cause: error });
  }
};
const queued = async (page) => callsOf(await recordedCalls(page), "queue_command").map((c) => JSON.parse(c.args.commandJson));

describe("game pages", () => {
  test("every page draws from the full and from the empty replies", async () => {
    for (const replies of [fullReplies(), emptyReplies()]) {
      await withDashboard(replies, async (page) => {
        for (const id of GAME_PAGES) {
          await open(page, id);
          assert.equal(await page.locator(".error-boundary").count(), 0, id);
        }
      });
    }
  });

  // Every scroller is measured, not only the document: a page area scrolled sideways takes the
  // heading off the screen and lays its scroll bar over the buttons at its foot.
  test("at 900 x 600 nothing on any page is wider than its box, but for the whiteboard's own", async () => {
    const catalogue = ["Quest", "Arena", "Tavern", "Guild", "Toilet", "Pets"].map((id, i) => ({ id, label: id, group: i, group_name: id, setting: null }));
    await withDashboard({ ...fullReplies(), get_module_catalogue: { value: catalogue } }, async (page) => {
      await page.setViewportSize({ width: 900, height: 600 });
      const wide = [];
      for (const id of await page.locator("[data-nav]").evaluateAll((all) => all.map((el) => el.dataset.nav))) {
        await page.click(`[data-nav='${id}']`);
        await page.waitForSelector(`.page[data-page='${id}']`);
        if (id === "flow") await page.waitForSelector("[data-module=Pets]");
        for (const scroller of await widerThanTheirBox(page)) if (!scroller.startsWith("div.flow-board-box:")) wide.push(`${id}: ${scroller}`);
      }
      assert.deepEqual(wide, []);
    });
  });

  test("in German the pages group their numbers the German way", async () => {
    const replies = { ...fullReplies(), get_live_events: { value: { live: ["legendary_dungeon"] } } };
    replies.get_game_state.value.pets.honor = 12345;
    // German ships no table, so the chooser offers it no more; a language kept from an earlier
    // choice still sets how numbers are written.
    const german = (page) => page.addInitScript(() => localStorage.setItem("tovik-sf-lang", "de"));
    await withDashboard(replies, async (page) => {
      await page.waitForSelector(".language-button:has-text('DE')");
      // Each page draws a number of four or five digits, which German groups with a dot.
      const cases = [
        ["events", "[data-event=legendary_dungeon]", "600 / 1.000"],
        ["tavern", ".tile", "40 / 1.000"],
        ["pets", ".tile", "12.345"],
      ];
      for (const [id, part, shown] of cases) {
        await open(page, id);
        const where = `.game-page[data-page='${id}'] ${part}`;
        const eitherWay = new RegExp(shown.replaceAll(".", "\\.?").replaceAll("/", "\\/"));
        await page.waitForSelector(`${where} >> text=${eitherWay}`);
        const texts = await page.locator(where).allInnerTexts();
        assert.ok(texts.some((text) => text.includes(shown)), `${id}: ${JSON.stringify(texts)}`);
      }
    }, { beforeLoad: german });
  });

  test("Buy disables every buy button and shows the message line", async () => {
    const replies = { ...fullReplies(), get_live_events: { value: { live: ["hellevator"] } } };
    replies.buy_hellevator_treat = { ...replies.buy_hellevator_treat, delayMs: 600 };
    await withDashboard(replies, async (page) => {
      await open(page, "events");
      await page.click("[data-buy='1']");
      const states = await page.locator("[data-buy]").evaluateAll((buttons) => buttons.map((b) => [b.disabled, b.textContent]));
      assert.ok(states.length > 1 && states.every(([disabled]) => disabled), JSON.stringify(states));
      assert.equal(states.find(([, text]) => text === "Buying…")?.[1], "Buying…");
      await page.waitForSelector("[data-message]");
      assert.equal(await page.textContent("[data-message]"), "Bought Chill Ice Cream");
      const calls = callsOf(await recordedCalls(page), "buy_hellevator_treat");
      assert.deepEqual(calls.map((c) => c.args), [{ index: 0, position: 1 }]);
    });
  });

  test("a hidden page stops polling and asks at once when shown again", async () => {
    const replies = { ...fullReplies(), get_live_events: { value: { live: ["hellevator"] } } };
    await withDashboard(
      replies,
      async (page) => {
        await open(page, "events");
        await page.waitForSelector("[data-event=hellevator]");
        const count = async () => callsOf(await recordedCalls(page), "get_hellevator_view").length;
        const before = await count();
        await page.clock.runFor(10_500);
        assert.equal(await count(), before + 1);
        await page.evaluate(() => window.__setVisibility("hidden"));
        await page.clock.runFor(60_000);
        assert.equal(await count(), before + 1);
        await page.evaluate(() => window.__setVisibility("visible"));
        await waitForCalls(page, (calls) => callsOf(calls, "get_hellevator_view").length === before + 2);
      },
      { beforeLoad: (page) => page.clock.install() },
    );
  });

  test("a reply that arrives after the character changed is dropped", async () => {
    const climbing = fixture("replies/get_hellevator_view/climbing.json");
    const replies = {
      ...fullReplies(),
      ...frameReplies(fullView(), [ANN, BOB]),
      get_live_events: { value: { live: ["hellevator"] } },
    };
    replies.get_hellevator_view = [{ value: { ...climbing, floor: 5 } }, { value: { ...climbing, floor: 77 }, delayMs: 1_500 }, { value: { ...climbing, floor: 6 } }];
    await withDashboard(replies, async (page) => {
      await open(page, "events");
      await page.waitForSelector("text=Floor 5");
      // The second read is still on its way when the other character is chosen.
      await page.evaluate(() => window.__setVisibility("hidden"));
      await page.evaluate(() => window.__setVisibility("visible"));
      await page.click("button[aria-label='Select Character']");
      await page.click(".character-list [data-index='1']");
      await page.waitForSelector("text=Floor 6");
      await page.waitForTimeout(2_000);
      assert.equal(await page.locator("text=Floor 77").count(), 0);
      assert.equal(await page.locator("text=Floor 6").count(), 1);
    });
  });

  test("guarded guild actions: Cancel sends nothing, yes sends once", async () => {
    await withDashboard(fullReplies(), async (page) => {
      await open(page, "guild");
      const cases = [
        ["button:has-text('Load Mushrooms')", "GuildLoadMushrooms", "Load a mushroom into the catapult?"],
        ["[data-member=Bo] button:has-text('Make leader')", { GuildSetLeader: { name: "Bo" } }, "Hand the guild over to this member? You will not be the leader any more."],
        ["[data-member=Bo] button:has-text('Kick')", { GuildKickPlayer: { name: "Bo" } }, "Remove this member from the guild?"],
        ["[data-target=Moonlight] button:has-text('Attack')", { GuildAttack: { guild: "Moonlight" } }, "Declare a guild battle against Moonlight?"],
      ];
      for (const [selector, command, question] of cases) {
        const before = (await queued(page)).length;
        await page.click(selector);
        assert.equal(await answerQuestion(page, false), question);
        assert.equal((await queued(page)).length, before, `cancel ${selector}`);
        await page.click(selector);
        assert.equal(await answerQuestion(page, true), question);
        await waitForCalls(page, (calls) => callsOf(calls, "queue_command").length === before + 1);
        assert.deepEqual((await queued(page)).at(-1), command);
      }
    });
  });

  test("clearing battle history asks first; a refused clear keeps the list", async () => {
    const replies = { ...fullReplies(), clear_battle_history: [{ error: "the history file is busy" }, { value: null }] };
    await withDashboard(replies, async (page) => {
      await open(page, "progress");
      await page.click("[data-tab=battles]");
      await page.waitForSelector("[data-records='3']");
      await page.click("[data-clear]");
      assert.equal(await answerQuestion(page, false), "Clear all battle history for this character?");
      assert.equal(callsOf(await recordedCalls(page), "clear_battle_history").length, 0);
      await page.click("[data-clear]");
      await answerQuestion(page, true);
      await page.waitForSelector(".toast:has-text('the history file is busy')");
      assert.equal(await page.locator("[data-records='3']").count(), 1);
      await page.click("[data-clear]");
      await answerQuestion(page, true);
      await page.waitForSelector("[data-records]", { state: "detached" });
      assert.equal(callsOf(await recordedCalls(page), "clear_battle_history").length, 2);
    });
  });

  test("sell, toilet and scrap: Cancel sends nothing, yes sends once", async () => {
    await withDashboard(fullReplies(), async (page) => {
      await open(page, "inventory");
      const slot = await page.locator("[data-slot]").first().getAttribute("data-slot");
      for (const [action, command] of [["sell", "sell_item_now"], ["toilet", "toilet_item_now"], ["scrap", "dismantle_item_now"]]) {
        await page.click(`[data-slot='${slot}']`);
        await page.waitForSelector("[data-dialog]");
        const button = page.locator(`[data-action=${action}]`);
        if (await button.isDisabled()) continue;
        await button.click();
        await page.click("button:has-text('Cancel')");
        assert.equal(callsOf(await recordedCalls(page), command).length, 0);
        await button.click();
        await page.click("button:has-text('Yes, do it')");
        await page.waitForSelector("[data-dialog]", { state: "detached" });
        const calls = callsOf(await recordedCalls(page), command);
        assert.deepEqual(calls.map((c) => c.args), [{ index: 0, slot: Number(slot) }], action);
      }
    });
  });

  // Each opened by its clicks (a tooltip by a hover), then closed by a press beside it.
  const OVER_THE_PAGE = [
    ["inventory", ["[data-slot]"], "[role=dialog][data-dialog]"],
    ["dungeon", ["[data-dungeon]"], ".dialog-backdrop > [role=dialog]"],
    ["progress", ["text=All Time", "[data-kind=dungeon] button", "button:has-text('Ghost')"], ".dialog-backdrop > [role=dialog]"],
    ["progress", ["text=All Time", "[data-kind=arena] button", "button:has-text('Tarek')"], "[role=dialog][data-profile=Tarek]"],
    ["overview", ["hover .equipment-tiles li[data-slot=Weapon] .tooltip-anchor"], ".tooltip"],
  ];
  test("Escape closes the item, boss, opponent and player dialogs, which hold the focus and give it back", async () => {
    await withDashboard(fullReplies(), async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      for (const [id, actions, shown] of OVER_THE_PAGE.filter(([id]) => id !== "overview")) {
        await open(page, id);
        for (const action of actions) await page.locator(action).first().click();
        const opener = actions.at(-1).startsWith("button") ? actions.at(-1) : null;
        assert.deepEqual(await escapeFrom(page, shown, opener), { focusInside: true, focusBack: opener === null ? null : true }, `${shown} on ${id}`);
      }
    });
  });

  for (const theme of ["dark", "light"]) {
    test(`in the ${theme} theme the item, boss, opponent and player dialogs and an item's tooltip hide the page behind their text`, async () => {
      const themed = (page) => page.addInitScript((chosen) => localStorage.setItem("tovik-sf-theme", chosen), theme);
      await withDashboard(
        fullReplies(),
        async (page) => {
          await page.setViewportSize({ width: 1280, height: 800 });
          for (const [id, actions, shown] of OVER_THE_PAGE) {
            if (id === "overview") await page.click("[data-nav=overview]");
            else await open(page, id);
            for (const action of actions) {
              if (action.startsWith("hover ")) await page.locator(action.slice(6)).first().hover();
              else await page.locator(action).first().click();
            }
            await page.waitForSelector(`${shown} :is(button, strong)`);
            const { low, high } = await coloursBehind(page, shown);
            assert.ok(high.every((h, c) => h - low[c] <= 2), `the page shows through ${shown} on ${id}: colours ${low} to ${high}`);
            assert.equal(low[0] < 128, theme === "dark", `${shown} on ${id} in the ${theme} theme is ${low}`);
            await page.mouse.click(5, 400);
            await page.waitForSelector(shown, { state: "detached" });
          }
        },
        { beforeLoad: themed },
      );
    });
  }

  test("the replay steps through the rounds under the page clock", async () => {
    await withDashboard(
      fullReplies(),
      async (page) => {
        await open(page, "simulation");
        await page.clock.pauseAt(Date.now() + 1_000);
        await page.click("[data-simulate]");
        await page.waitForSelector("[data-replay='1']");
        // Between 16 and 40 rounds: 420 ms a round, and not a round sooner.
        const rounds = fixture("replies/simulate_battle/won.json").rounds.length;
        assert.ok(rounds > 15 && rounds <= 40, `${rounds} rounds`);
        for (let round = 2; round <= rounds; ++round) {
          await page.clock.runFor(400);
          assert.equal(await page.locator(`[data-replay='${round}']`).count(), 0, `round ${round} came early`);
          await page.clock.runFor(20);
          await page.waitForSelector(`[data-replay='${round}']`);
        }
        await page.clock.runFor(420);
        await page.waitForSelector("button:has-text('Replay')");
      },
      { beforeLoad: (page) => page.clock.install() },
    );
  });
});

describe("what moves on the pages", () => {
  const lightOff = (page) => page.addInitScript(() => localStorage.setItem("tovik-sf-perf", "off"));
  const animation = (page, selector) => page.locator(selector).first().evaluate((element) => getComputedStyle(element).animationName);

  test("the arena's Ready dot and the dungeon's Available badge pulse like the other live marks", async () => {
    await withDashboard(fullReplies(), async (page) => {
      for (const [id, word] of [["arena", "Ready"], ["dungeon", "Available"]]) {
        await open(page, id);
        const mark = `.game-page[data-page='${id}'] .page-head-extra .badge:has-text('${word}') .pulse`;
        await page.waitForSelector(mark);
        assert.equal(await animation(page, mark), "pulse", id);
      }
    });
  });

  test("the event heads carry the floating icon, which floats only with the light mode off", async () => {
    const replies = { ...fullReplies(), get_live_events: [{ value: { live: ["hellevator"] } }, { value: { live: ["legendary_dungeon"] } }] };
    for (const [beforeLoad, moving] of [[undefined, "none"], [lightOff, "floaty"]]) {
      await withDashboard(
        replies,
        async (page) => {
          await open(page, "events");
          const icon = page.locator("[data-event=hellevator] .floaty-icon[data-floaty=icon]");
          await icon.waitFor();
          const box = await icon.boundingBox();
          assert.deepEqual([box.width, box.height], [40, 40]);
          const glyph = await icon.locator("svg.glyph").boundingBox();
          assert.equal(Math.round(glyph.width), 18);
          assert.equal(await animation(page, "[data-event=hellevator] .floaty-icon-body"), moving);
          // The legendary dungeon's theme picture sits in the same square; a picture that does
          // not load shows a bullet in its place.
          await page.evaluate(() => window.__setVisibility("hidden"));
          await page.evaluate(() => window.__setVisibility("visible"));
          const theme = page.locator("[data-event=legendary_dungeon] .floaty-icon[data-floaty=picture]").first();
          await theme.waitFor();
          assert.equal(await theme.locator("[data-art='ld/themes/6']").count() > 0, true);
          await theme.locator(".art-fallback:has-text('•'), img:not([hidden])").first().waitFor();
        },
        { beforeLoad },
      );
    }
  });
});

describe("the overview", () => {
  function overviewReplies() {
    const replies = fullReplies();
    const view = replies.get_game_state.value;
    const at = (ms) => new Date(Date.now() + ms).toISOString();
    view.tavern.expeditions = {
      start: at(-3_600_000),
      end: at(3_600_000),
      available: [],
      active: { floor_stage: 1, current_floor: 3, target_thing: "Dragon", target_current: 1, target_amount: 4, heroism: 25, items: [null, null, null, null] },
    };
    Object.assign(view.legendary_dungeon, { start: at(-3_600_000), close: at(3_600_000) });
    const row = (index, name, level) => ({ index, name, username: name, logged_in: true, running: false, level, backpack_used: 1, backpack_total: 5 });
    return {
      ...replies,
      get_account_overviews: { value: [row(0, "Ann", 40), row(1, "Cy", 12)] },
      request_city_guard: { value: "started" },
    };
  }

  test("a press on a toast's text stays on the toast: the button under it is not pressed", async () => {
    await withDashboard({ ...overviewReplies(), start_bot: { value: null } }, async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.waitForSelector(".page[data-page=overview] .accounts-table table");
      const apply = page.locator(".welcome-banner button", { hasText: "Apply Vemriks Config" });
      await apply.waitFor();
      await page.click("[data-account='0'] .account-toggle");
      const toast = page.locator(".toast", { hasText: "Bot started" });
      await toast.waitFor();
      // The toast laid over the banner's button, as it lies there after a login or a Start.
      const button = await apply.boundingBox();
      await toast.evaluate((el, { x, y }) => Object.assign(el.style, { position: "fixed", top: `${y - 4}px`, left: `${x}px` }), button);
      const text = await toast.locator(".toast-text").boundingBox();
      const point = { x: text.x + Math.min(20, text.width / 2), y: text.y + text.height / 2 };
      const under = await page.evaluate(({ x, y }) => document.elementsFromPoint(x, y).map((e) => e.textContent.slice(0, 40)), point);
      assert.ok(under.includes("Apply Vemriks Config"), `the button lies under the toast: ${JSON.stringify(under.slice(0, 4))}`);
      await page.mouse.click(point.x, point.y);
      // The toast's own close button takes its press after it: the first press has been handled by then.
      await toast.locator("button[aria-label=Close]").click();
      await toast.waitFor({ state: "detached" });
      assert.equal(await apply.count(), 1, "the banner is still there: its button was not pressed");
      assert.equal(callsOf(await recordedCalls(page), "update_bot_config").length, 0);
    });
  });

  test("draws the banner, preset box, city guard, column chooser, narrow cards, small lines, live events, expedition and equipment", async () => {
    await withDashboard(overviewReplies(), async (page) => {
      await page.setViewportSize({ width: 1700, height: 900 });
      await page.waitForSelector(".page[data-page=overview] .accounts-table table");

      // The banner goes for good once dismissed.
      await page.click(".welcome-banner button[aria-label=Dismiss]");
      await page.waitForSelector(".welcome-banner", { state: "detached" });
      assert.equal(await page.evaluate(() => localStorage.getItem("tovik_onboarded_v1")), "1");

      // A preset chosen in the box goes to the bot and the box names it, once the character's own
      // settings are in: a choice before them is refused.
      await waitForCalls(page, (calls) => {
        const asked = calls.findIndex((c) => c.cmd === "load_character_config");
        return asked >= 0 && calls.slice(asked).some((c) => c.cmd === "get_bot_config");
      });
      await page.click(".preset-box button[aria-expanded]");
      const name = await page.locator(".preset-list button").first().getAttribute("data-preset");
      await page.locator(".preset-list button").first().click();
      await page.waitForSelector(`.preset-box[data-preset='${name}']`);
      await waitForCalls(page, (calls) => callsOf(calls, "update_bot_config").length > 0);
      assert.equal(await page.evaluate(() => localStorage.getItem("tovik_active_preset")), name);
      await page.waitForSelector(".toast:has-text('Applied preset: ')");

      // The town watch: asked with the configured hours, the outcome as a toast.
      await page.click(".quick-actions .city-guard");
      const [guard] = callsOf(await waitForCalls(page, (calls) => callsOf(calls, "request_city_guard").length === 1), "request_city_guard");
      assert.equal(guard.args.index, 0);
      await page.waitForSelector(`.toast:has-text('On the town watch (${guard.args.hours}h)')`);

      // Columns: one shown, one moved, one widened by dragging and back by a double-click; all kept.
      await page.click(".column-chooser-toggle");
      assert.equal(await page.locator(".column-chooser li[data-column=name] input").isDisabled(), true);
      await page.click(".column-chooser li[data-column=thirst] input");
      await page.click(".column-chooser li[data-column=guild] button[aria-label=Earlier]");
      const headers = await page.locator(".accounts-table thead th").evaluateAll((ths) => ths.map((th) => th.dataset.column));
      assert.equal(headers[0], "guild");
      assert.ok(headers.includes("thirst"));
      await page.locator("th[data-column=guild]").scrollIntoViewIfNeeded();
      const handle = await page.locator("th[data-column=guild] .column-resize").boundingBox();
      const before = (await page.locator("th[data-column=guild]").boundingBox()).width;
      await page.mouse.move(handle.x + 2, handle.y + 5);
      await page.mouse.down();
      await page.mouse.move(handle.x + 42, handle.y + 5, { steps: 4 });
      await page.mouse.up();
      const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("tovik-sf-overview-columns")));
      const layout = await stored();
      assert.equal(layout.widths.guild, Math.round(before + 40));
      assert.equal(layout.order[0], "guild");
      assert.ok(!layout.hidden.includes("thirst"));
      await page.dblclick("th[data-column=guild] .column-resize");
      assert.equal((await stored()).widths.guild, undefined);

      // Under 1,000 px of its own the table is a list of cards.
      await page.setViewportSize({ width: 900, height: 900 });
      await page.waitForSelector(".accounts-table[data-narrow] .account-cards");
      assert.equal(await page.locator(".account-cards li").count(), 2);
      await page.setViewportSize({ width: 1700, height: 900 });
      await page.waitForSelector(".accounts-table table");

      // Five small lines from the two snapshots, the legendary run, the expedition, and one tile per slot.
      await page.waitForSelector(".character-card svg.sparkline");
      assert.equal(await page.locator(".character-card svg.sparkline").count(), 5);
      assert.match(await page.textContent(".expedition-card[data-stage=Encounters]"), /Floor Progress3\/10/);
      assert.match(await page.textContent(".live-events [data-event=legendary]"), /In Progress · Floor 4 · HP 800\/1000 · Keys 5/);
      assert.equal(await page.locator(".live-events [data-event=hellevator]").count(), 0);
      assert.equal(await page.locator(".equipment-tiles li").count(), 10);
      const worn = page.locator(".equipment-tiles li[data-slot=Weapon] .tooltip-anchor");
      await worn.hover();
      const tip = await page.waitForSelector(".tooltip");
      const box = await tip.boundingBox();
      assert.equal(Math.round(box.width), 260);
      assert.ok(box.x >= 8 && box.y >= 8 && box.x + box.width <= 1700 - 8, JSON.stringify(box));
    });
  });
});
