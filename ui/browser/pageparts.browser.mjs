// Page parts a user reaches by clicking: the feed's filled lines, the server-start switches, the
// log, Twitch, arena, guild and progress additions, the settings' scrapbook panels, the saved
// whiteboards, the marketplace's publishing and the side bar's failed Add Account.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { afterLogin, answerQuestion, callsOf, escapeFrom, fixture, loggedInTo, recordedCalls, release, sharedBrowser, startReplies, waitForCalls, withPage as withOpenPage } from "./harness.mjs";

const env = sharedBrowser();
const withPage = (options, body) => withOpenPage(env, options, body);

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
const VIEW = fixture("views/full_login.json");

const replies = (more = {}) =>
  startReplies({
    login_direct: { value: { success: true, error: null, characters: [ANN] } },
    get_characters: afterLogin([ANN]),
    server_features: { value: {} },
    get_game_state: { value: VIEW },
    poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: VIEW } },
    load_character_config: { value: { server_start_enabled: false, ss_use_mushrooms: false } },
    load_config_stufen: { error: "this server keeps no settings layers" },
    update_bot_config: { value: null },
    ...more,
  });

const EVENTS = [
  { server_url: "https://s1.example/", username: "Ann", key: "Collected {resource}", kind: "success", params: [["resource", "Wood"]], ts: 1 },
  {
    server_url: "https://s1.example/",
    username: "Ann",
    key: "Session report: {duration} | Silver {silver:+} | Mushrooms {mush:+}",
    kind: "info",
    params: [["duration", "1h 2m 3s"], ["silver", "250"], ["mush", "-3"]],
    ts: 2,
  },
];

describe("the feed and the server-start page", () => {
  test("events read their [name, value] pairs on the overview and under Coming in", async () => {
    const script = replies({
      get_account_overviews: { value: [{ index: 0, username: "Ann", name: "Ann", logged_in: true, running: false }] },
      drain_activity_events: [{ value: EVENTS }, { value: [] }],
      get_server_start_view: { value: fixture("replies/get_server_start_view/scrapbook.json") },
      get_combat_decision: { value: null },
      list_dungeons: { value: [] },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "overview");
      await page.waitForSelector(".activity-log li:has-text('Collected Wood')");
      const feed = await page.textContent(".activity-log");
      assert.match(feed, /Session report: 1h 2m 3s \| Silver \+250 \| Mushrooms -3/);
      assert.doesNotMatch(feed, /\{/);
      await page.click("[data-nav='server-start']");
      await page.waitForSelector(".game-page[data-page='server-start'] >> text=Coming in");
      const coming = await page.textContent(".game-page[data-page='server-start']");
      assert.match(coming, /Collected Wood/);
      assert.doesNotMatch(coming, /\{resource\}|\{silver/);
      // The timeline: the phase under way turns at full brightness, those ahead show their own icon, dimmed.
      const phases = await page.locator(".game-page[data-page='server-start'] [data-phase]").evaluateAll((rows) =>
        rows.map((row) => {
          const spinner = row.querySelector(".spinner");
          return [row.getAttribute("data-phase"), getComputedStyle(row).opacity, spinner ? getComputedStyle(spinner).animationName : row.querySelector("[data-glyph]")?.getAttribute("data-glyph")];
        }),
      );
      assert.deepEqual(phases, [
        ["preparation", "1", "done"],
        ["arena", "1", "done"],
        ["scrapbook", "1", "phase-spin"],
        ["dungeons", "0.55", "door"],
        ["expansion", "0.55", "castle"],
      ]);
    });
  });

  // The working copy holds defaults (or another character's settings) until this one's arrive.
  for (const [name, load] of [
    ["still on its way", { value: { server_start_enabled: true, ss_use_mushrooms: true }, heldUntil: "settings" }],
    ["failed", { error: "the settings file is unreadable" }],
  ]) {
    test(`the switches write nothing while the character's settings are ${name}`, async () => {
      const script = replies({
        load_character_config: load,
        get_server_start_view: { value: fixture("replies/get_server_start_view/scrapbook.json") },
        get_combat_decision: { value: null },
        list_dungeons: { value: [] },
      });
      await withPage({ replies: script }, async (page) => {
        await loggedInTo(page, "server-start");
        const run = page.locator("button[role=switch]:has-text('Run the opening in phases')");
        await run.waitFor();
        assert.equal(await run.isDisabled(), true);
        await run.click({ force: true });
        await page.locator("button[role=switch]:text-is('off')").click({ force: true });
        await page.waitForTimeout(200);
        assert.equal(callsOf(await recordedCalls(page), "update_bot_config").length, 0);
        if (load.error) return;
        await release(page, "settings");
        // Once they are in, a click flips this character's own value.
        await page.waitForSelector("button[role=switch][aria-checked=true]:not([disabled]):has-text('Run the opening in phases')");
        await run.click();
        const [sent] = callsOf(await waitForCalls(page, (c) => callsOf(c, "update_bot_config").length === 1), "update_bot_config");
        assert.equal(sent.args.config.server_start_enabled, false);
        assert.equal(sent.args.config.ss_use_mushrooms, true);
      });
    });
  }
});

describe("the log, Twitch, arena, guild and progress pages", () => {
  test("the log page draws its levels, names its folder, contacts the maker on Discord and words the report's outcome itself", async () => {
    const script = replies({
      get_logs: {
        value: [
          { seq: 1, timestamp: "10:00:00", level: "ERROR", account: null, message: "broke", target: "app" },
          { seq: 2, timestamp: "10:00:01", level: "TRACE", account: null, message: "step", target: "app" },
        ],
      },
      get_log_dir: { value: "/home/ann/.local/share/tovik-sf/logs" },
      read_full_log: { value: "a line" },
      "plugin:shell|open": { value: null },
      send_error_report: { value: "Report sent to developer successfully" },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "logs");
      await page.waitForSelector("[data-log-dir]:has-text('/home/ann/.local/share/tovik-sf/logs')");
      await page.waitForSelector(".log-line.level-error[title=Error] .log-icon svg");
      await page.waitForSelector(".log-line.level-debug[title=Trace] .log-icon svg");
      assert.deepEqual(await page.locator("[data-counters] > span").allTextContents(), ["2 entries", "1 error", "0 warnings"]);
      await page.click("text=Send Report");
      await page.click("text=Contact on Discord");
      const [opened] = callsOf(await waitForCalls(page, (c) => callsOf(c, "plugin:shell|open").length === 1), "plugin:shell|open");
      assert.match(opened.args.path, /^https:\/\//);
      await page.click("button:text-is('Send')");
      await page.waitForSelector(".toast:has-text('Report sent. Thank you.')");
      assert.equal(await page.locator(".toast:has-text('Report saved locally')").count(), 0);
      assert.equal(await page.locator("[role=dialog]:has-text('Send Error Report')").count(), 0);
    });
  });

  test("the report dialog stacks its label over a wide field, answers in one row at its foot, and Escape closes it unsent", async () => {
    const script = replies({ get_logs: { value: [] }, get_log_dir: { value: "/tmp/logs" } });
    await withPage({ replies: script }, async (page) => {
      await page.setViewportSize({ width: 900, height: 600 });
      await loggedInTo(page, "logs");
      await page.click("button:text-is('Send Report')");
      const dialog = "[role=dialog][aria-label='Send Error Report']";
      const layout = await page.locator(dialog).evaluate((card) => {
        const box = (el) => el.getBoundingClientRect();
        const label = card.querySelector("label span");
        const field = card.querySelector("textarea");
        const buttons = [...card.querySelectorAll("button")];
        const style = getComputedStyle(field);
        const canvas = document.createElement("canvas").getContext("2d");
        canvas.font = `${style.fontSize} ${style.fontFamily}`;
        const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const inner = card.clientWidth - parseFloat(getComputedStyle(card).paddingLeft) - parseFloat(getComputedStyle(card).paddingRight);
        return {
          labelAbove: box(field).top >= box(label).bottom,
          wide: box(field).width >= inner - 1,
          placeholderFits: canvas.measureText(field.placeholder).width <= room,
          tall: box(field).height >= 3 * parseFloat(style.fontSize),
          buttons: buttons.map((b) => b.textContent),
          oneRow: new Set(buttons.map((b) => Math.round(box(b).top))).size === 1,
          belowField: buttons.every((b) => box(b).top >= box(field).bottom),
          focused: document.activeElement === field,
        };
      });
      assert.deepEqual(layout, {
        labelAbove: true, wide: true, placeholderFits: true, tall: true,
        buttons: ["Cancel", "Contact on Discord", "Send"], oneRow: true, belowField: true, focused: true,
      });
      await page.fill(`${dialog} textarea`, "it broke");
      assert.deepEqual(await escapeFrom(page, dialog, "button:text-is('Send Report')"), { focusInside: true, focusBack: true });
      assert.equal(callsOf(await recordedCalls(page), "send_error_report").length, 0);
    });
  });

  test("Twitch's Accounts tab opens an extra viewer over its card, signs it in there and hides it on leaving; the Watch tab's area is capped", async () => {
    const script = replies({
      get_app_settings: { value: { auto_login_on_startup: false, twitch_channel: "sfchan" } },
      twitch_status: { value: { live: false, known: true, channel: "sfchan" } },
      twitch_embed_state: { value: { present: false, probe: {} } },
      twitch_viewer_open: { value: false },
      twitch_link_open_now: { value: false },
      twitch_multi_state: { value: [] },
      twitch_multi_sync: { value: null },
      twitch_multi_navigate: { value: null },
      twitch_multi_hide: { value: null },
    });
    // The program's side: a slot is listed once a sync with a big enough rectangle opened it (and,
    // so the card's wait can be seen, once the test lets the program answer).
    const viewers = `(() => {
      const bridge = window.webkit.messageHandlers.tovik;
      const original = bridge.postMessage.bind(bridge);
      const open = new Set();
      bridge.postMessage = (message) => {
        const answer = original(message);
        const args = message?.args ?? {};
        if (message?.cmd === "twitch_multi_sync" && args.bounds.width >= 40 && args.bounds.height >= 40) open.add(args.slot);
        if (message?.cmd !== "twitch_multi_state" || window.__viewersAnswer !== true) return answer;
        return answer.then(() => [...open].sort().map((slot) => ({ slot, channel: "sfchan", login: null, playing: true })));
      };
    })();`;
    await withPage({ replies: script, scripts: [viewers] }, async (page) => {
      await loggedInTo(page, "twitch");
      for (const height of [1400, 600]) {
        await page.setViewportSize({ width: 1280, height });
        const area = await page.locator(".twitch-viewer-area").boundingBox();
        assert.ok(area.height <= Math.min(0.72 * height, 760) + 0.5, `the viewer area is ${area.height} px high in a ${height} px window`);
      }

      // Tall enough for a card's whole area to be in sight.
      await page.setViewportSize({ width: 1280, height: 1400 });
      await page.click(".twitch-page button:text-is('Accounts')");
      await page.waitForSelector("text=Add one viewer per Twitch account.");
      await page.click("button:text-is('Add an account')");
      await page.waitForSelector(".twitch-accounts [data-slot='0'] >> text=Opening…");
      const calls = await waitForCalls(page, (c) => callsOf(c, "twitch_multi_sync").length > 0);
      const [sync] = callsOf(calls, "twitch_multi_sync");
      assert.equal(sync.args.slot, 0);
      assert.equal(sync.args.channel, "sfchan");
      // The rectangle is the part of the card's area that the page area shows, sent again every second.
      const rect = await page.evaluate(() => {
        const box = document.querySelector("[data-slot-area='0']").getBoundingClientRect();
        const area = document.querySelector(".page-area");
        const inner = area.getBoundingClientRect();
        const top = Math.max(box.top, inner.top + area.clientTop);
        const bottom = Math.min(box.bottom, inner.top + area.clientTop + area.clientHeight);
        return { x: Math.round(box.left), y: Math.round(top), width: Math.round(box.width), height: Math.round(bottom - top) };
      });
      assert.ok(rect.width >= 40 && rect.height >= 40);
      await waitForCalls(page, (c) => callsOf(c, "twitch_multi_sync").some((s) => s.args.slot === 0 && JSON.stringify(s.args.bounds) === JSON.stringify(rect)));
      // The next state poll lists the slot: the card shows it playing and stops waiting.
      await page.evaluate(() => (window.__viewersAnswer = true));
      await page.waitForSelector("[data-slot='0'] .badge:text-is('playing')");
      assert.equal(await page.locator("[data-slot='0'] >> text=Opening…").count(), 0);

      await page.click("[data-slot='0'] button:text-is('Log in to Twitch')");
      const [login] = callsOf(await waitForCalls(page, (c) => callsOf(c, "twitch_multi_navigate").length === 1), "twitch_multi_navigate");
      assert.deepEqual(login.args, { slot: 0, page: "login", channel: "sfchan" });
      assert.equal((await page.locator(".toast").allTextContents()).filter((t) => /Could not/.test(t)).length, 0);

      // A second viewer takes slot 1 and its own place.
      await page.click("button:text-is('Add an account')");
      await waitForCalls(page, (c) => callsOf(c, "twitch_multi_sync").some((s) => s.args.slot === 1));
      await page.waitForSelector(".twitch-slots.two [data-slot='1'] .badge");

      // A dialog of the interface hides the extra viewers, and none is placed again until it closes.
      let hides = callsOf(await recordedCalls(page), "twitch_multi_hide").length;
      await page.evaluate(() => {
        const dialog = document.createElement("div");
        dialog.setAttribute("role", "dialog");
        dialog.id = "probe-dialog";
        document.body.append(dialog);
      });
      const hidden = await waitForCalls(page, (c) => callsOf(c, "twitch_multi_hide").length > hides);
      await new Promise((resolve) => setTimeout(resolve, 1_500));
      assert.equal((await recordedCalls(page)).slice(hidden.length).filter((c) => c.cmd === "twitch_multi_sync").length, 0);
      const closed = (await recordedCalls(page)).length;
      await page.evaluate(() => document.getElementById("probe-dialog").remove());
      await waitForCalls(page, (c) => new Set(c.slice(closed).filter((x) => x.cmd === "twitch_multi_sync").map((x) => x.args.slot)).size === 2);

      hides = callsOf(await recordedCalls(page), "twitch_multi_hide").length;
      await page.click(".twitch-page button:text-is('Watch')");
      await waitForCalls(page, (c) => callsOf(c, "twitch_multi_hide").length > hides);
    });
  });

  test("the floating Twitch viewer at its default place keeps only scroll room as high as it covers, and every control it covers scrolls clear of it", async () => {
    const mine = { id: 4, kind: "config", name: "Loop", description: "Mine", my_vote: 0, score: 0, mine: true, created_at: "2026-01-01T00:00:00Z" };
    const script = replies({
      update: { value: VIEW },
      twitch_status: { value: { live: false, known: true, channel: "sfchan" } },
      twitch_embed_state: { value: { present: true, probe: {} } },
      twitch_viewer_open: { value: false },
      twitch_link_open_now: { value: false },
      twitch_embed_sync: { value: null },
      twitch_multi_hide: { value: null },
      account_me: { value: { signed_in: true, email_verified: true } },
      account_role: { value: {} },
      marketplace_warnings: { value: [] },
      marketplace_list: { value: [mine] },
    });
    // The page's controls whose part in sight lies under the viewer's mini window, as elements in
    // the page (window.__covered) and by name.
    const covered = (page) =>
      page.evaluate(() => {
        const mini = document.querySelector(".twitch-mini").getBoundingClientRect();
        const area = document.querySelector(".page-area").getBoundingClientRect();
        const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
        window.__covered = [...document.querySelectorAll("button, a[href], input, select, textarea, [role=button]")]
          .filter((el) => !el.closest(".twitch-mini"))
          .filter((el) => {
            const r = el.getBoundingClientRect();
            const clip = el.closest(".page-area") ? area : screen;
            const left = Math.max(r.left, clip.left, mini.left), right = Math.min(r.right, clip.right, mini.right);
            const top = Math.max(r.top, clip.top, mini.top), bottom = Math.min(r.bottom, clip.bottom, mini.bottom);
            return r.width > 0 && r.height > 0 && right > left && bottom > top;
          });
        return window.__covered.map((el) => el.textContent.trim() || el.getAttribute("aria-label") || el.tagName);
      });
    // Each covered control scrolled up until its bottom meets the viewer's top edge: a scroll
    // position the page area reaches, where the control is clear of the viewer and nothing lies
    // over it. Answers the controls that fail, with why.
    const stuck = (page) =>
      page.evaluate(() => {
        const area = document.querySelector(".page-area");
        const start = area.scrollTop;
        const failed = [];
        for (const el of window.__covered) {
          const name = el.textContent.trim() || el.getAttribute("aria-label") || el.tagName;
          const mini = document.querySelector(".twitch-mini").getBoundingClientRect();
          if (!area.contains(el)) {
            failed.push(`${name}: outside the page area`);
            continue;
          }
          const wanted = Math.ceil(area.scrollTop + el.getBoundingClientRect().bottom - mini.top);
          const end = area.scrollHeight - area.clientHeight;
          if (wanted > end) failed.push(`${name}: needs scroll ${wanted}, the end is ${end}`);
          area.scrollTop = wanted;
          const r = el.getBoundingClientRect();
          const box = area.getBoundingClientRect();
          const x = (Math.max(r.left, box.left) + Math.min(r.right, box.right)) / 2;
          const y = (Math.max(r.top, box.top) + Math.min(r.bottom, mini.top)) / 2;
          const hit = document.elementFromPoint(x, y);
          if (r.bottom > mini.top + 0.5 && r.left < mini.right && r.right > mini.left) failed.push(`${name}: still under the viewer`);
          else if (!el.contains(hit)) failed.push(`${name}: under ${hit?.className || hit?.tagName} at its place above the viewer`);
          area.scrollTop = start;
        }
        return failed;
      });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "twitch");
      await waitForCalls(page, (c) => callsOf(c, "twitch_embed_sync").some((s) => s.args.mini === false));
      for (const [width, height] of [[1280, 800], [900, 600]]) {
        await page.setViewportSize({ width, height });
        for (const nav of ["overview", "marketplace"]) {
          await page.click(`[data-nav=${nav}]`);
          await page.waitForSelector(`.page[data-page=${nav}] button`);
          await page.waitForSelector(".twitch-mini");
          if (nav === "marketplace") await page.waitForSelector("[data-entry='4'] [data-edit]");
          // The page area reaches the window's foot and keeps only scroll room at its end, as high
          // as the viewer covers. (Measured once the page has taken the new window size in.)
          // With `settled`, false until the window's size is in and the room is right.
          const measure = ([w, h, settled]) => {
            const area = document.querySelector(".page-area");
            const mini = document.querySelector(".twitch-mini").getBoundingClientRect();
            const m = {
              size: [innerWidth, innerHeight],
              cut: Math.round(innerHeight - area.getBoundingClientRect().bottom),
              room: Math.round(parseFloat(getComputedStyle(area).paddingBottom)),
              covered: Math.round(innerHeight - mini.top),
            };
            return !settled || (m.size[0] === w && m.size[1] === h && m.cut === 0 && m.room === m.covered) ? m : false;
          };
          const room = await page
            .waitForFunction(measure, [width, height, true])
            .then((handle) => handle.jsonValue())
            .catch(() => page.evaluate(measure, [width, height, false]));
          assert.deepEqual(room, { size: [width, height], cut: 0, room: room.covered, covered: room.covered }, `${nav} at ${width}x${height}`);
          await page.evaluate(() => (document.querySelector(".page-area").scrollTop = 0));
          await covered(page);
          assert.deepEqual(await stuck(page), [], `${nav} at ${width}x${height}`);
          await page.evaluate(() => {
            const area = document.querySelector(".page-area");
            area.scrollTop = area.scrollHeight;
          });
          assert.deepEqual(await covered(page), [], `${nav} at ${width}x${height}, scrolled to the end`);
        }
      }
    });
  });

  test("Twitch's settings explain the account, how a drop arrives, and open the drops FAQ outside", async () => {
    const script = replies({
      twitch_status: { value: { live: false, known: true, channel: "sfgame" } },
      twitch_embed_state: { value: { present: false, probe: {} } },
      twitch_viewer_open: { value: false },
      twitch_link_open_now: { value: false },
      "plugin:shell|open": { value: null },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "twitch");
      await page.click(".twitch-page button:text-is('Settings')");
      await page.waitForSelector("text=How a drop reaches your character");
      assert.equal(await page.locator(".drop-steps li").count(), 4);
      await page.waitForSelector(".twitch-settings h3:text-is('Twitch account')");
      await page.waitForSelector("text=Open the viewer to see the account");
      await page.waitForSelector("text=then Connect Twitch Account");
      await page.click("text=Official Twitch Drops FAQ");
      await waitForCalls(page, (c) => callsOf(c, "plugin:shell|open").length === 1);
    });
  });

  test("the arena shows its legend, simulates the odds and starts the calibration over after a yes", async () => {
    const script = replies({
      get_combat_decision: { value: fixture("replies/get_combat_decision/choosing.json") },
      get_fight_calibration: { value: fixture("replies/get_fight_calibration/forty_samples.json") },
      get_arena_opponents: { value: fixture("replies/get_arena_opponents/three.json") },
      get_scrapbook_targets: { value: fixture("replies/get_scrapbook_targets/some.json") },
      simulate_arena_winrates: { value: [{ name: "Lysa", level: 199, win_ratio: 0.734 }] },
      reset_fight_calibration: { value: null },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "arena");
      await page.waitForSelector("[data-legend] >> text=Dimmed = the part the odds take away");
      await page.click("[data-simulate-odds]");
      await page.waitForSelector("[data-opponent='102'] >> text=73% won in 1,000 simulated fights");
      assert.equal(await page.locator("[data-opponent='101'] >> text=simulated").count(), 0);
      await page.click("[data-reset-calibration]");
      assert.match(await answerQuestion(page, false), /^Forget the fights recorded for this character\?/);
      assert.equal(callsOf(await recordedCalls(page), "reset_fight_calibration").length, 0);
      await page.click("[data-reset-calibration]");
      await answerQuestion(page, true);
      const [reset] = callsOf(await waitForCalls(page, (c) => callsOf(c, "reset_fight_calibration").length === 1), "reset_fight_calibration");
      assert.deepEqual(reset.args, { index: 0 });
    });
  });

  test("the guild names the character's standing; the statistics show the win streak and a monster's fights", async () => {
    const script = replies({
      guild_standing: { value: fixture("replies/guild_standing/officer.json") },
      guild_advice: { value: null },
      guild_overview: { value: [] },
      guild_recruits: { value: [] },
      get_battle_history: { value: fixture("replies/get_battle_history/mixed.json") },
      get_arena_win_streak: { value: [3, 9] },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "guild");
      await page.waitForSelector("[data-standing=officer] >> text=Your standing: Officer");
      await page.click("[data-nav=progress]");
      await page.click("text=All Time");
      await page.click("[data-kind=dungeon] button");
      await page.click("button:has-text('Ghost')");
      const dialog = page.locator("[role=dialog]");
      await dialog.locator("text=What you won").waitFor();
      assert.match(await dialog.textContent(), /Last fight/);
      await page.click("[role=dialog] button:has-text('✕')");
      await page.click("[data-tab=battles]");
      await page.waitForSelector(".tile:has-text('Arena win streak') >> text=best 9");
    });
  });
});

describe("anonymous mode", () => {
  const ANON = `localStorage.setItem("tovik-sf-anon", "1");`;
  test("Progress and Battles mask an arena opponent recorded without its player mark, and say Player", async () => {
    const now = Date.now();
    // Written before an arena record always said it was a player's.
    const fight = (id, kind) => ({ id, timestamp: new Date(now - id * 60_000).toISOString(), kind, source: "Arena", is_player: false, enemy_name: "Lea", won: true, xp: 500 });
    const script = replies({ get_battle_history: { value: [fight(1, "arena"), fight(2, "arena"), fight(3, "scrapbook")] }, get_arena_win_streak: { value: [0, 0] } });
    await withPage({ replies: script, scripts: [ANON] }, async (page) => {
      await loggedInTo(page, "progress");
      await page.click("text=All Time");
      await page.waitForSelector("[data-kind=arena] button");
      await page.click("[data-kind=arena] button");
      const opponent = page.locator("[data-source=Arena] button:has-text('2/0')");
      assert.match(await opponent.textContent(), /^Player-[a-z0-9]{4} · 2\/0$/);
      await opponent.click();
      const dialog = page.locator("[role=dialog]");
      await dialog.waitFor();
      assert.match(await dialog.locator("h3").first().textContent(), /^Player-[a-z0-9]{4}$/);
      await dialog.locator("button:has-text('✕')").click();
      assert.doesNotMatch(await page.textContent(".page[data-page=progress]"), /Lea/);
      await page.click("[data-tab=battles]");
      await page.waitForSelector(".battle-row");
      const rows = await page.locator(".battle-row").allTextContents();
      assert.equal(rows.length, 3);
      for (const row of rows) {
        assert.doesNotMatch(row, /Lea|Monster/);
        assert.match(row, /Player-[a-z0-9]{4}.*Player/);
      }
    });
  });

  test("the activity log masks the names of the notices it keeps once the mode is switched on", async () => {
    const script = replies({ start_bot: { value: null } });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "overview");
      await page.click(".page[data-page=overview] button:has-text('Start Bot')");
      await page.waitForSelector(".activity-log li:has-text('Bot started: Ann')");
      await page.click(".anon-switch");
      await page.waitForSelector(".activity-log li:has-text('Bot started: Player-')");
      assert.doesNotMatch(await page.textContent(".activity-log"), /Ann/);
    });
  });
});

describe("the settings' scrapbook and module panels", () => {
  test("counts, targets with copy, the dungeon picker and which modules run", async () => {
    const script = replies({
      get_app_settings: { value: { auto_login_on_startup: false, settings_mode: "advanced" } },
      load_character_config: { value: { scrapbook_shared_index: true, auto_quest: true, dungeon_priority_enabled: true } },
      get_scrapbook_cache_count: { value: 1234 },
      shared_index_size: { value: { this_server: 50, everywhere: 700, servers: 4 } },
      get_scrapbook_targets: { value: fixture("replies/get_scrapbook_targets/some.json") },
      get_module_catalogue: {
        value: [
          { id: "Quest", label: "Quests", group: 0, group_name: "Tavern", setting: "auto_quest" },
          { id: "Guild", label: "Guild", group: 1, group_name: "Guild", setting: null },
        ],
      },
      get_module_settings: { value: ["guild_auto_join"] },
    });
    await withPage({ replies: script }, async (page) => {
      await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
      await loggedInTo(page, "settings");
      await page.click("[data-tab=arena]");
      await page.waitForSelector("[data-cached] >> text=Cached players (crawled pool): 1,234");
      assert.match(await page.textContent("[data-shared]"), /50 · 700 across 4 servers/);
      await page.waitForSelector("h4:text-is('Arena Target Strategy')");
      await page.click(".scrapbook-targets button:has-text('Copy Targets')");
      await page.waitForSelector(".toast:has-text('Copied 1 names')");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Mira");
      await page.click(".scrapbook-targets button:has-text('Show')");
      await page.click("[data-target=Mira] button[title='Never attack this one']");
      const sent = callsOf(await waitForCalls(page, (c) => callsOf(c, "update_bot_config").length > 0), "update_bot_config").at(-1);
      assert.deepEqual(sent.args.config.arena_never_attack, ["Mira"]);

      await page.click("[data-tab=dungeon]");
      await page.waitForSelector(".dungeon-priority option:text-is('Add a dungeon…')", { state: "attached" });
      await page.click("[data-tab=tavern]");
      await page.waitForSelector("text=Smart mode orders quests by reward-per-second");

      await page.click("[data-tab=whiteboard]");
      await page.waitForSelector("text=Which modules run");
      await page.click(".module-chips [data-module=Quest]");
      const off = callsOf(await waitForCalls(page, (c) => callsOf(c, "update_bot_config").some((x) => x.args.config.auto_quest === false)), "update_bot_config");
      assert.ok(off.length > 0);
      await page.click(".module-chips [data-module=Guild]");
      await page.waitForSelector(".module-dialog:has-text('Guild auto join')");
    });
  });
});

describe("the saved whiteboards", () => {
  const catalogue = [
    { id: "Quest", label: "Quests", group: 0, group_name: "Tavern", setting: null },
    { id: "Arena", label: "Arena", group: 1, group_name: "Fights", setting: null },
  ];
  test("the creator's board is seeded; a board is saved, renamed, exported, brought back, replaced, deleted and imported", async () => {
    const script = replies({
      get_module_catalogue: { value: catalogue },
      load_character_config: { value: { whiteboard_links: [["Arena", "Quest"]], module_priorities: ["Arena", "Quest"] } },
      export_backup: { value: true },
      import_backup: {
        value: JSON.stringify({ type: "tovik-sf-whiteboard", version: 1, boards: [{ id: "x", name: "Theirs", savedAt: "2026-01-01T00:00:00Z", links: [["Quest", "Arena"]], layout: {} }, { id: 3 }] }),
      },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "flow");
      await page.waitForSelector("[data-board=\"Vemrik's Config\"]");
      await page.click("text=Save as a new board");
      await page.fill(".board-library input", "Mine");
      await page.keyboard.press("Enter");
      await page.waitForSelector("[data-board=Mine] >> text=2 in the cycle");
      await page.click("text=Export all");
      const [exported] = callsOf(await waitForCalls(page, (c) => callsOf(c, "export_backup").length === 1), "export_backup");
      assert.equal(exported.args.fileName, "tovik-sf-whiteboards.json");
      assert.deepEqual(JSON.parse(exported.args.json).boards.map((b) => b.name), ["Mine", "Vemrik's Config"]);
      await page.waitForSelector(".toast:has-text('Whiteboard saved to a file')");

      const before = callsOf(await recordedCalls(page), "update_bot_config").length;
      await page.click("[data-board=\"Vemrik's Config\"] .board-open");
      const applied = callsOf(await waitForCalls(page, (c) => callsOf(c, "update_bot_config").length > before), "update_bot_config").at(-1);
      assert.deepEqual(applied.args.config.whiteboard_links, [["Quest", "Arena"]]);
      await page.click("[data-board=Mine] [data-replace]");
      const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("tovik_whiteboards")));
      assert.deepEqual((await stored()).find((b) => b.name === "Mine").links, [["Quest", "Arena"]]);
      // The bin asks first, in the page's own dialog (never the browser's): a no keeps the board,
      // the seeded one included; a yes deletes it.
      const questions = [];
      const answer = async (board, yes) => {
        await page.click(`[data-board="${board}"] [data-delete]`);
        const dialog = page.locator("[role=dialog][data-question]");
        questions.push(await dialog.locator(".question-text").textContent());
        await dialog.locator(`button:text-is('${yes ? "Delete" : "Cancel"}')`).click();
        await dialog.waitFor({ state: "detached" });
      };
      await answer("Vemrik's Config", false);
      await answer("Mine", false);
      assert.deepEqual((await stored()).map((b) => b.name), ["Mine", "Vemrik's Config"]);
      await answer("Mine", true);
      await page.waitForSelector("[data-board=Mine]", { state: "detached" });
      assert.deepEqual(questions, [
        "Delete the whiteboard \"Vemrik's Config\"? This cannot be undone.",
        "Delete the whiteboard \"Mine\"? This cannot be undone.",
        "Delete the whiteboard \"Mine\"? This cannot be undone.",
      ]);
      await page.click(".board-library button:text-is('Import')");
      await page.waitForSelector("[data-board=Theirs]");
      await page.waitForSelector(".toast:has-text('Whiteboards imported')");
      assert.deepEqual((await stored()).map((b) => b.name), ["Vemrik's Config", "Theirs"]);
      await page.click("[data-add-module]");
      await page.waitForSelector(".flow-tray >> text=Every module is already in the cycle.");
    });
  });
});

describe("the marketplace", () => {
  const mine = { id: 4, kind: "whiteboard", name: "Loop", description: "Goes round and round", my_vote: 0, score: 0, mine: true, created_at: "2026-01-01T00:00:00Z", uses_mushrooms: true, mushroom_count: 2, mushroom_features: [{ key: "a", label: "Arena fights", value: 3 }] };
  const board = { id: "wb-1", name: "Saved", savedAt: "2026-01-01T00:00:00Z", links: [["Quest", "Arena"]], layout: { Quest: { x: 5, y: 6 } } };
  const script = replies({
    account_me: { value: { signed_in: true, email_verified: true } },
    account_role: { value: {} },
    marketplace_warnings: { value: [] },
    marketplace_list: { value: [mine] },
    marketplace_publish: { value: { stripped: [] } },
    marketplace_update: { value: null },
    marketplace_character_config: { value: { auto_quest: true } },
    marketplace_preview: { value: { config: { whiteboard_links: [["A", "B"]] }, layout: { A: { x: 1, y: 2 } } } },
  });
  const seedBoard = (page) =>
    page.addInitScript((b) => localStorage.setItem("tovik_whiteboards", JSON.stringify([b])), board);

  test("publishing a saved whiteboard sends its wiring and places; the character's own board sends no links", async () => {
    await withPage({ replies: script, beforeLoad: seedBoard }, async (page) => {
      await loggedInTo(page, "marketplace");
      await page.click(".marketplace-page .filters button:text-is('Whiteboards')");
      await page.click("text=Share my settings");
      await page.waitForSelector("[data-where=whiteboard]");
      await page.waitForSelector("text=That character has no whiteboard drawn yet. Pick a saved one, or draw a board first.");
      await page.selectOption("select[aria-label='Which whiteboard']", "wb-1");
      await page.fill("[data-publish] input[maxlength='60']", "Quest loop");
      await page.fill("[data-publish] textarea", "Quests first, then the arena.");
      await page.click("[data-publish] button:text-is('Publish')");
      const [sent] = callsOf(await waitForCalls(page, (c) => callsOf(c, "marketplace_publish").length === 1), "marketplace_publish");
      assert.equal(sent.args.kind, "whiteboard");
      assert.deepEqual(sent.args.links, [["Quest", "Arena"]]);
      assert.deepEqual(sent.args.layout.Quest, { x: 5, y: 6 });

      await page.click(".marketplace-page .filters button:text-is('Settings')");
      await page.click("text=Share my settings");
      await page.fill("[data-publish] input[maxlength='60']", "Plain");
      await page.fill("[data-publish] textarea", "My usual settings.");
      await page.click("[data-publish] button:text-is('Publish')");
      const plain = callsOf(await waitForCalls(page, (c) => callsOf(c, "marketplace_publish").length === 2), "marketplace_publish")[1];
      assert.equal(plain.args.kind, "config");
      assert.equal(plain.args.links, null);
    });
  });

  test("an own entry is edited with or without its settings; a kept board joins the library; the mushroom tag opens", async () => {
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "marketplace");
      await page.click(".marketplace-page .filters button:text-is('Whiteboards')");
      await page.click("[data-entry='4'] .tag-popover button");
      await page.waitForSelector("[data-mushrooms] >> text=Arena fights: 3");
      await page.click("[data-entry='4'] [data-edit]");
      await page.waitForSelector("[data-publish=edit]");
      await page.fill("[data-publish] input[maxlength='60']", "Loop two");
      await page.click("[data-publish] button:text-is('Save')");
      const [words] = callsOf(await waitForCalls(page, (c) => callsOf(c, "marketplace_update").length === 1), "marketplace_update");
      assert.deepEqual(words.args, { id: 4, name: "Loop two", description: "Goes round and round", class: null });
      await page.click("[data-entry='4'] [data-edit]");
      await page.check("[data-publish] input[type=checkbox]");
      await page.click("[data-publish] button:text-is('Save')");
      const replaced = callsOf(await waitForCalls(page, (c) => callsOf(c, "marketplace_update").length === 2), "marketplace_update")[1];
      assert.deepEqual(replaced.args.config, { auto_quest: true });
      await page.waitForSelector(".toast:has-text('Saved.')");

      await page.click("[data-entry='4'] button[title='Keep it without running it']");
      await page.waitForSelector(".toast:has-text('Saved to your whiteboards as Loop')");
      const boards = await page.evaluate(() => JSON.parse(localStorage.getItem("tovik_whiteboards")));
      assert.deepEqual(boards[0], { id: "mp-4", name: "Loop", savedAt: boards[0].savedAt, links: [["A", "B"]], layout: { A: { x: 1, y: 2 } } });
    });
  });
});

describe("the side bar's Add Account", () => {
  test("a failed attempt shows the program's reason in the form", async () => {
    const reason = "Could not communicate with the server: nowhere.example did not answer";
    const script = replies({ login_direct: [{ value: { success: true, error: null, characters: [ANN] } }, { error: reason }] });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "overview");
      await page.click(".add-account-toggle");
      await page.fill(".add-account-form input[name=username]", "Bob");
      await page.fill(".add-account-form input[name=password]", "pw");
      await page.fill(".add-account-form input[name=world]", "nowhere.example");
      await page.click(".add-account-form button[type=submit]");
      await page.waitForSelector(`.add-account-form [data-add-error]:has-text('${reason}')`);
    });
  });
});

describe("forms and confirmations a new user meets", () => {
  test("the settings' language list marks the languages without a table; Refresh from the game says when the state arrived", async () => {
    const script = replies({ update: { value: VIEW }, get_account_overviews: { value: [] } });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "overview");
      await page.click("button:text-is('Refresh from the game')");
      await page.waitForSelector(".refresh-arrived");
      assert.match(await page.textContent(".refresh-arrived"), /^The game's state arrived at \d\d:\d\d:\d\d/);
      assert.equal(callsOf(await recordedCalls(page), "update").length, 1);

      await page.click("[data-nav=settings]");
      await page.waitForSelector(".settings-head select[aria-label=Language]");
      const options = await page.locator(".settings-head select[aria-label=Language] option").evaluateAll((els) =>
        els.map((el) => [el.value, el.disabled, el.textContent]),
      );
      assert.equal(options.length, 36);
      assert.deepEqual(options.filter(([, disabled]) => !disabled).map(([code]) => code), ["en"]);
      assert.match(options.find(([code]) => code === "fr")[2], /Français \(not included\)$/);
    });
  });

  test("the account page's sign-in form is one column of labelled fields inside its panel", async () => {
    const script = replies({ account_me: { value: { signed_in: false } }, account_login: { value: {} } });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "account");
      await page.waitForSelector(".account-sign-in");
      const layout = await page.evaluate(() => {
        const form = document.querySelector(".account-sign-in").getBoundingClientRect();
        const fields = [...document.querySelectorAll(".account-sign-in label")].map((label) => {
          const [text, input] = [label.querySelector("span").getBoundingClientRect(), label.querySelector("input").getBoundingClientRect()];
          return { below: input.top >= text.bottom, inside: input.left >= form.left && input.right <= form.right, wide: input.width > form.width * 0.8 };
        });
        return { fields, display: getComputedStyle(document.querySelector(".account-sign-in")).flexDirection };
      });
      assert.deepEqual(layout, { fields: [{ below: true, inside: true, wide: true }, { below: true, inside: true, wide: true }], display: "column" });
      // Return in the password field signs in.
      await page.fill(".account-sign-in input[name=email]", "ann@example.org");
      await page.fill(".account-sign-in input[name=password]", "secret");
      await page.press(".account-sign-in input[name=password]", "Enter");
      const calls = await waitForCalls(page, (c) => callsOf(c, "account_login").length === 1);
      assert.deepEqual(callsOf(calls, "account_login")[0].args, { email: "ann@example.org", password: "secret" });
    });
  });

  test("the login screen's proxy field shows its whole example", async () => {
    await withPage({ replies: startReplies() }, async (page) => {
      await page.setViewportSize({ width: 900, height: 600 });
      await page.waitForSelector(".login-screen");
      await page.click(".connection-options summary");
      const fits = await page.locator("input[name=proxyUrl]").evaluate((input) => {
        const style = getComputedStyle(input);
        const canvas = document.createElement("canvas").getContext("2d");
        canvas.font = `${style.fontSize} ${style.fontFamily}`;
        const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return canvas.measureText(input.placeholder).width <= room;
      });
      assert.ok(fits, "the placeholder is cut");
    });
  });
});
