// The frame's own controls in Chromium: the side bar's product line, links and bot panel, the
// header's switches and its narrow-screen "More" menu, the layout that keeps them on screen, the
// update prompt's release notes and the floating Twitch viewer, played from scripted replies.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callsOf, fixture, loginDirect, recordedCalls, sharedBrowser, startReplies, waitForCalls, waitUntil, withPage as withOpenPage } from "./harness.mjs";

const env = sharedBrowser();
const withPage = (options, body) => withOpenPage(env, options, body);

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
const BOB = { index: 1, username: "Bob", server_url: "https://s1.example/" };
const GAME_STATE = { character: { name: "Ann" } };

// Logged in with Ann and Bob; Bob's bot runs. `more` adds or replaces replies.
function twoCharacters(more = {}) {
  return startReplies({
    login_direct: { value: { success: true, error: null, characters: [ANN, BOB] } },
    get_characters: [{ value: [] }, { value: [ANN, BOB] }],
    get_game_state: { value: GAME_STATE },
    server_features: { value: {} },
    get_all_bot_statuses: { value: { 1: "Running" } },
    poll: { value: { statuses: { 1: "Running" }, tasks: { 1: "Questing" }, queue_len: 0, game_state: GAME_STATE } },
    start_bot: { value: null },
    stop_bot: { value: null },
    start_all_bots: { value: 1 },
    stop_all_bots: { value: null },
    reconnect_character: { value: null },
    logout: { value: null },
    "plugin:shell|open": { value: null },
    ...more,
  });
}


const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

describe("the side bar", () => {
  test("shows the product with its version, opens the two links outside and drives every bot", async () => {
    await withPage({ replies: twoCharacters() }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".account-list [data-account='1'] .mark.running");
      assert.equal(await page.textContent(".side-product .side-name"), "Tovik SF");
      assert.equal(await page.textContent(".side-product .side-version"), "v1.2.3");
      assert.ok(await page.locator(".side-product img.side-icon").evaluate((img) => img.complete && img.naturalWidth > 0));

      await page.click("text=Support on Ko-fi");
      await page.click("text=Join my Discord");
      let calls = await waitForCalls(page, (c) => callsOf(c, "plugin:shell|open").length === 2);
      const opened = callsOf(calls, "plugin:shell|open").map((c) => c.args.path);
      assert.match(opened[0], /^https:\/\/tovik-sf\.app\/links\/ko-fi$/);
      assert.match(opened[1], /^https:\/\/tovik-sf\.app\/links\/discord$/);

      // One bot of two runs: Start All starts the stopped one, Stop All is on too; the list counts
      // running/total with each mark.
      assert.ok(await page.isEnabled("[data-all=start]"));
      assert.ok(await page.isEnabled("[data-all=stop]"));
      assert.equal(await page.textContent(".accounts-count"), "1/2");
      const rows = await page.locator(".account-list li").evaluateAll((els) => els.map((el) => el.querySelector(".account-name").textContent));
      assert.deepEqual(rows, ["○ Ann", "● Bob"]);
      assert.equal(await page.textContent("[data-account='1'] .account-task"), "Questing");
      await page.click("[data-all=start]");
      calls = await waitForCalls(page, (c) => callsOf(c, "start_bot").length === 1);
      assert.deepEqual(callsOf(calls, "start_bot").map((c) => c.args.index), [0]);
      assert.equal(callsOf(calls, "start_all_bots").length, 0);
      await page.click("[data-account='1'] .account-toggle");
      await page.click("[data-account='0'] .account-toggle");
      calls = await waitForCalls(page, (c) => callsOf(c, "stop_bot").length + callsOf(c, "start_bot").length === 3);
      assert.deepEqual(callsOf(calls, "stop_bot")[0].args, { index: 1 });
      await page.click("[data-all=stop]");
      await waitForCalls(page, (c) => callsOf(c, "stop_all_bots").length === 1);

      // Folding the list is kept.
      await page.click(".accounts-head");
      await page.waitForSelector(".account-list", { state: "detached" });
      assert.equal(await stored(page, "accountsCollapsed"), "1");
      await page.reload();
      await loginDirect(page);
      await page.waitForSelector(".accounts-head[aria-expanded=false]");
    });
  });

  test("an error shows its mark and text under the character", async () => {
    const script = twoCharacters({
      get_all_bot_statuses: { value: { 0: { Error: "Session expired" } } },
      poll: { value: { statuses: { 0: { Error: "Session expired" } }, tasks: {}, queue_len: 0, game_state: GAME_STATE } },
    });
    await withPage({ replies: script }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector("[data-account='0'] .account-error");
      assert.equal(await page.textContent("[data-account='0'] .account-error"), "Session expired");
      assert.match(await page.textContent("[data-account='0'] .account-name"), /^⚠ Ann$/);
    });
  });
});

describe("the header", () => {
  test("chooses a language, switches anonymous mode and the theme, reconnects and logs out", async () => {
    await withPage({ replies: twoCharacters() }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".dashboard");
      const chooser = page.locator(".language-button");
      assert.equal(await chooser.getAttribute("title"), "Language / Sprache");
      assert.match(await chooser.textContent(), /EN/);
      await chooser.click();
      // Every language is listed; only English ships, the others are marked and cannot be chosen.
      assert.equal(await page.locator(".language-list [data-lang]").count(), 36);
      assert.equal(await page.locator(".language-list [data-lang]:enabled").count(), 1);
      assert.match(await page.textContent(".language-list [data-lang=de]"), /Deutsch \(not included\)$/);
      await page.click(".language-list [data-lang=de]", { force: true });
      assert.equal(await stored(page, "tovik-sf-lang"), null);
      await page.click(".language-list [data-lang=en]");
      await page.waitForSelector(".language-list", { state: "detached" });
      assert.equal(await stored(page, "tovik-sf-lang"), "en");
      assert.match(await chooser.textContent(), /EN/);
      // A press outside closes the list.
      await chooser.click();
      await page.click(".side-product");
      await page.waitForSelector(".language-list", { state: "detached" });

      await page.click(".anon-switch");
      assert.equal(await stored(page, "tovik-sf-anon"), "1");
      assert.match(await page.textContent("[data-account='0'] .account-name"), /Player-[a-z0-9]{4}/);
      assert.doesNotMatch(await page.textContent(".side-bar"), /Ann|Bob/);

      const theme = () => page.evaluate(() => document.documentElement.getAttribute("data-theme"));
      const before = await theme();
      await page.click(".theme-switch");
      assert.notEqual(await theme(), before);

      await page.click("header .reconnect");
      const calls = await waitForCalls(page, (c) => callsOf(c, "reconnect_character").length === 1);
      assert.deepEqual(callsOf(calls, "reconnect_character")[0].args, { index: 0 });
      await page.waitForSelector(".toast:has-text('Character reconnected')");
      // The toasts lie below the header, clear of its buttons.
      const over = await page.evaluate(() => {
        const toast = document.querySelector(".toast").getBoundingClientRect();
        return [...document.querySelectorAll("header button")].filter((b) => {
          const r = b.getBoundingClientRect();
          return r.left < toast.right && toast.left < r.right && r.top < toast.bottom && toast.top < r.bottom;
        }).map((b) => b.textContent);
      });
      assert.deepEqual(over, []);
      await page.click("header .logout");
      await waitForCalls(page, (c) => callsOf(c, "logout").length === 1);
      // It says whom it logged out (in anonymous mode as the list shows the name).
      await page.waitForSelector(".toast:has-text('Character logged out: Player-')");
    });
  });

  test("the character chooser lists every name with its server, selects one and closes on back", async () => {
    await withPage({ replies: twoCharacters({ select_character: { value: null } }) }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".dashboard");
      const chooser = page.locator("button[aria-label='Select Character']");
      await chooser.click();
      const rows = page.locator(".character-list [role=option]");
      assert.equal(await rows.count(), 2);
      assert.match(await rows.nth(1).textContent(), new RegExp(`${BOB.username}.*${BOB.server_url.replace(/[.]/g, "[.]")}`));
      // Each way of closing is awaited: the list goes with the next render, not within the call.
      assert.equal(await page.evaluate(() => window.__tovikBack()), true);
      await page.waitForSelector(".character-list", { state: "detached" });
      await chooser.click();
      await page.keyboard.press("Escape");
      await page.waitForSelector(".character-list", { state: "detached" });
      await chooser.click();
      await page.click(".character-list [data-index='1']");
      await page.waitForSelector(".character-list", { state: "detached" });
      await page.waitForFunction((name) => document.querySelector(".character-button")?.textContent?.includes(name), BOB.username);
      assert.equal(await page.evaluate(() => window.__tovikBack()), false);
    });
  });

  test("below 768 px the switches sit in the More menu, which the back button closes", async () => {
    await withPage({ replies: twoCharacters() }, async (page) => {
      await page.setViewportSize({ width: 600, height: 800 });
      await loginDirect(page);
      await page.waitForSelector(".dashboard.narrow");
      assert.equal(await page.locator("header .language-button").count(), 0);
      await page.click(".more-button");
      for (const control of [".language-button", ".theme-switch", ".anon-switch", ".reconnect", ".logout"])
        assert.equal(await page.locator(`.more-list ${control}`).count(), 1, control);
      assert.equal(await page.evaluate(() => window.__tovikBack()), true);
      await page.waitForSelector(".more-list", { state: "detached" });
      assert.equal(await page.evaluate(() => window.__tovikBack()), false);

      // The side bar is a drawer: the menu button opens it, choosing a page closes it.
      assert.ok(!(await page.isVisible("[data-nav=logs]")) || !(await page.locator(".side-bar.open").count()));
      await page.click(".menu-button");
      await page.waitForSelector(".side-bar.open");
      await page.click("[data-nav=logs]");
      await page.waitForSelector(".page[data-page=logs]");
      await page.waitForSelector(".side-bar.open", { state: "detached" });
    });
  });

  test("at the window's smallest size every control is in the header or in More, and a long task truncates", async () => {
    const task = "Waiting for the guild's hydra to come back from its long journey through the underworld";
    const script = twoCharacters({
      get_all_bot_statuses: { value: { 0: "Running", 1: "Running" } },
      poll: { value: { statuses: { 0: "Running", 1: "Running" }, tasks: { 0: task }, queue_len: 3, game_state: GAME_STATE } },
    });
    await withPage({ replies: script }, async (page) => {
      await page.setViewportSize({ width: 900, height: 600 });
      await loginDirect(page);
      await page.waitForSelector(".header .header-task");
      // Both bots run: nothing is left for Start All.
      await page.waitForSelector("[data-all=start]:disabled");
      const controls = [".character-button", ".refresh", ".language-button", ".theme-switch", ".anon-switch", ".reconnect", ".logout"];
      const placed = () =>
        page.evaluate((selectors) => {
          const header = document.querySelector("header").getBoundingClientRect();
          return selectors.map((s) => {
            const el = document.querySelector(`header ${s}`);
            if (!el) return [s, "absent"];
            if (el.closest(".more-list")) return [s, "more"];
            const r = el.getBoundingClientRect();
            return [s, r.left >= header.left && r.right <= Math.min(header.right, window.innerWidth) && r.width > 0 ? "row" : "cut"];
          });
        }, controls);
      const inRow = (await placed()).filter(([, where]) => where !== "absent");
      assert.deepEqual(inRow.filter(([, where]) => where === "cut"), []);
      const missing = (await placed()).filter(([, where]) => where === "absent").map(([s]) => s);
      assert.ok(missing.length > 0, "at 900 px something has to move into More");
      assert.ok(missing.includes(".logout"));
      await page.click(".more-button");
      const moved = (await placed()).filter(([s]) => missing.includes(s));
      assert.deepEqual(moved.map(([, where]) => where), missing.map(() => "more"));
      await page.keyboard.press("Escape");
      await page.waitForSelector(".more-list", { state: "detached" });

      const line = await page.locator(".header .header-task").evaluate((el) => [el.title, el.scrollWidth > el.clientWidth, getComputedStyle(el).textOverflow]);
      assert.deepEqual(line, [task, true, "ellipsis"]);

      // With room again every control is back in the row and More is gone.
      await page.setViewportSize({ width: 1600, height: 900 });
      await page.waitForSelector(".more-button", { state: "detached" });
      assert.deepEqual((await placed()).map(([, where]) => where), controls.map(() => "row"));
    });
  });

  test("while the bot waits for the character's quest the header names the quest", async () => {
    const script = twoCharacters({
      get_all_bot_statuses: { value: { 0: "Running" } },
      poll: { value: { statuses: { 0: "Running" }, tasks: { 0: "All tasks done - waiting" }, queue_len: 0, game_state: GAME_STATE } },
      get_account_overviews: { value: [{ index: 0, name: "Ann", tavern_action: "Quest", running: true, logged_in: true }] },
    });
    await withPage({ replies: script }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".header .header-task");
      await page.waitForFunction(() => document.querySelector(".header .header-task")?.textContent === "Quest");
      // One state, one text: the bot panel's line and the account row say the same.
      await page.waitForFunction(() => document.querySelector(".bot-panel p.task")?.textContent === "Quest");
      assert.equal(await page.textContent("[data-account='0'] .account-task"), "Quest");
    });
  });
});

describe("the frame's layout", () => {
  test("at 1280 x 800 only the inner areas scroll, the bot panel is on screen and a page opens at its top", async () => {
    await withPage({ replies: twoCharacters() }, async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await loginDirect(page);
      await page.waitForSelector(".page[data-page=overview]");
      const layout = await page.evaluate(() => {
        const inView = (s) => {
          const r = document.querySelector(s).getBoundingClientRect();
          return r.top >= 0 && r.bottom <= window.innerHeight;
        };
        const d = document.scrollingElement;
        return { scrolls: d.scrollHeight > window.innerHeight, panel: inView(".bot-panel .bot-toggle"), add: inView(".add-account-toggle") };
      });
      assert.deepEqual(layout, { scrolls: false, panel: true, add: true });

      await page.evaluate(() => {
        const area = document.querySelector(".page-area");
        area.append(Object.assign(document.createElement("div"), { style: "height: 5000px" }));
        area.scrollTop = 3000;
      });
      await page.click("[data-nav=logs]");
      await page.waitForSelector(".page[data-page=logs]");
      assert.equal(await page.evaluate(() => document.querySelector(".page-area").scrollTop), 0);
    });
  });

  test("the guild page opens at its top, its chat box scrolled to the newest line", async () => {
    const view = fixture("views/full_login.json");
    view.guild.chat = Array.from({ length: 40 }, (_, i) => ({ user: "Bo", time: "2026-01-01T10:00:00Z", message: `line ${i}` }));
    const script = twoCharacters({ get_game_state: { value: view }, poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: view } } });
    await withPage({ replies: script }, async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await loginDirect(page);
      await page.click("[data-nav=guild]");
      await page.waitForSelector(".game-page[data-page=guild] [data-chat] .row");
      await page.waitForFunction(() => document.querySelector("[data-chat]").scrollTop > 0);
      assert.equal(await page.evaluate(() => [document.querySelector(".page-area").scrollTop, document.scrollingElement.scrollTop].join()), "0,0");
    });
  });

  test("settings, logs, twitch, whiteboard, account and marketplace load as chunks of their own when first opened", async () => {
    await withPage({ replies: twoCharacters() }, async (page) => {
      const chunks = [];
      page.on("request", (r) => {
        const m = /\/assets\/(\w+Page)-[\w-]+\.js$/.exec(r.url());
        if (m) chunks.push(m[1]);
      });
      await loginDirect(page);
      await page.waitForSelector(".page[data-page=overview]");
      assert.deepEqual(chunks, []);
      const pages = { settings: "SettingsPage", logs: "LogPage", twitch: "TwitchPage", flow: "FlowPage", account: "AccountPage", marketplace: "MarketplacePage" };
      for (const [id, chunk] of Object.entries(pages)) {
        const asked = page.waitForRequest((r) => r.url().includes(`/assets/${chunk}-`));
        await page.click(`[data-nav=${id}]`);
        await asked;
        await page.waitForSelector(`.page[data-page=${id}]`);
      }
      assert.deepEqual(chunks.filter((c) => Object.values(pages).includes(c)).sort(), Object.values(pages).sort());
    });
  });

  test("the overview explains its thirst and requests columns", async () => {
    const rows = [ANN, BOB].map((c) => ({ index: c.index, name: c.username, logged_in: true, running: false, tavern_action: "Idle" }));
    await withPage({ replies: twoCharacters({ get_account_overviews: { value: rows } }) }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".page[data-page=overview]");
      await page.click(".column-chooser-toggle");
      const titles = await page.evaluate(() =>
        Object.fromEntries([...document.querySelectorAll("[data-column=thirst] [title], [data-column=requests] [title], th[data-column][title]")].map((el) => [el.closest("[data-column]").dataset.column, el.title])),
      );
      assert.equal(titles.thirst, "Minutes of thirst for adventure, against today's ceiling. Everyone gets 100 a day and every beer drunk adds 20, so the second number rises as beer is drunk.");
      assert.equal(titles.requests, "Requests this character sent to the game server in the last hour.");
    });
  });
});

describe("the update prompt", () => {
  test("shows the change log's notes between the installed and the offered version", async () => {
    const script = startReplies({
      check_update: { value: { version: "2.31.0", current_version: "2.29.1", date: "", notes: "plain notes" } },
      notify_update: { value: null },
    });
    const beforeLoad = (page) =>
      page.route("https://tovik-sf.app/api/changelog*", (route) =>
        route.fulfill({
          contentType: "application/json",
          headers: { "access-control-allow-origin": "*" },
          body: JSON.stringify({ versions: [{ version: "2.31.0", changes: ["Faster quests"] }, { version: "2.30.0", changes: ["Guild chat"] }] }),
        }),
      );
    await withPage({ replies: script, beforeLoad }, async (page) => {
      await page.waitForSelector(".update-notes");
      await page.waitForFunction(() => document.querySelector(".update-notes").textContent.includes("Faster quests"));
      assert.equal(await page.textContent(".update-notes"), "2.31.0\n\u2022 Faster quests\n\n2.30.0\n\u2022 Guild chat");
    });
  });
});

describe("the floating Twitch viewer", () => {
  test("follows the Twitch tab, floats in its mini window on other pages and closes from there", async () => {
    const script = twoCharacters({
      twitch_status: { value: { known: true, live: false, channel: "chan" } },
      twitch_embed_state: { value: { present: true, probe: {} } },
      twitch_viewer_open: { value: false },
      twitch_link_open_now: { value: false },
      twitch_embed_sync: { value: null },
      twitch_embed_hide: { value: null },
      twitch_embed_close: { value: null },
      twitch_multi_hide: { value: null },
    });
    await withPage({ replies: script }, async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await loginDirect(page);
      await page.click("[data-nav=twitch]");
      await page.waitForSelector(".page[data-page=twitch] .twitch-viewer-area", { state: "attached" });
      let calls = await waitForCalls(page, (c) => callsOf(c, "twitch_embed_sync").some((s) => s.args.mini === false));
      await page.click("[data-nav=overview]");
      await page.waitForSelector(".twitch-mini");
      calls = await waitForCalls(page, (c) => callsOf(c, "twitch_embed_sync").some((s) => s.args.mini === true));
      const mini = callsOf(calls, "twitch_embed_sync").find((s) => s.args.mini === true).args.bounds;
      // The default place: 24 px from the bottom-right corner, under the 28 px title bar.
      assert.deepEqual([mini.x, mini.width, mini.height], [1280 - 336 - 24 + 1, 334, 189]);

      // Dragged by its title bar, clamped inside the page, and the place is kept.
      const bar = await page.locator(".twitch-mini-bar").boundingBox();
      await page.mouse.move(bar.x + 40, bar.y + 10);
      await page.mouse.down();
      await page.mouse.move(5, 5, { steps: 4 });
      await page.mouse.up();
      assert.deepEqual(JSON.parse(await stored(page, "tovik.twitch.miniPos")), { x: 8, y: 8 });

      // A dialog of the interface hides the native viewer and the mini window until it closes.
      await page.evaluate(() => {
        const dialog = document.createElement("div");
        dialog.setAttribute("role", "dialog");
        dialog.id = "probe-dialog";
        document.body.append(dialog);
      });
      await waitForCalls(page, (c) => callsOf(c, "twitch_embed_hide").length >= 1);
      await page.waitForSelector(".twitch-mini", { state: "detached" });
      await page.evaluate(() => document.getElementById("probe-dialog").remove());
      await page.waitForSelector(".twitch-mini");

      await page.click(".twitch-mini button[aria-label='Close the viewer']");
      await waitForCalls(page, (c) => callsOf(c, "twitch_embed_close").length === 1);
      assert.equal(await page.locator(".twitch-mini").count(), 0);
    });
  });
});

describe("the Twitch page's live status", () => {
  test("after a failed check it says Twitch could not be reached, instead of checking for ever", async () => {
    for (const status of [{ value: { known: false, live: false, channel: "chan", check_failed: true } }, { error: "twitch is down" }]) {
      const script = twoCharacters({
        twitch_status: status,
        twitch_embed_state: { value: { present: false, probe: {} } },
        twitch_viewer_open: { value: false },
        twitch_link_open_now: { value: false },
        twitch_multi_hide: { value: null },
      });
      await withPage({ replies: script }, async (page) => {
        await loginDirect(page);
        await page.click("[data-nav=twitch]");
        await page.waitForSelector(".twitch-page .badge:has-text('Twitch not reachable')");
        assert.match(await page.textContent(".twitch-status"), /Twitch could not be reached/);
      });
    }
  });
});

describe("numbers", () => {
  test("the legendary dungeon's averages are written in the locale's format, not as raw floating point", async () => {
    const view = fixture("views/full_login.json");
    const script = twoCharacters({
      get_game_state: { value: view },
      poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: view } },
      get_live_events: { value: { live: ["legendary_dungeon"] } },
      get_legendary_dungeon_view: { value: fixture("replies/get_legendary_dungeon_view/in_run.json") },
    });
    await withPage({ replies: script }, async (page) => {
      await loginDirect(page);
      await page.click("[data-nav=events]");
      await page.waitForSelector(".game-page[data-page=events] table.grid");
      const text = await page.evaluate(() => document.querySelector(".page-area").innerText);
      assert.doesNotMatch(text, /\d\.\d{5,}/);
      assert.match(text, /\b10\.1\b/);
    });
  });
});

describe("labels", () => {
  test("say what they do: the mode toggle, the overview's stop button and the log's counted chips", async () => {
    const line = (seq) => ({ seq, timestamp: "2026-01-01T10:00:00Z", level: "WARN", account: null, message: `slow answer ${seq}`, target: "tovik" });
    const script = twoCharacters({
      get_all_bot_statuses: { value: { 0: "Running" } },
      poll: { value: { statuses: { 0: "Running" }, tasks: { 0: "Questing" }, queue_len: 0, game_state: GAME_STATE } },
      get_app_settings: { value: { auto_login_on_startup: false, log_memory_lines: 2 } },
      get_logs: { value: [line(1), line(2)] },
      get_logs_since: { value: [] },
    });
    await withPage({ replies: script }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".page[data-page=overview] button:has-text('Stop Bot')");
      assert.equal(await page.locator(".page[data-page=overview] button:has-text('Pause Bot')").count(), 0);

      await page.click("[data-nav=settings]");
      await page.waitForSelector(".settings-head .mode-toggle");
      assert.equal((await page.textContent(".settings-head .mode-toggle")).trim(), "Advanced Mode OFF");

      await page.click("[data-nav=logs]");
      await page.waitForSelector(".log-page header .chip.warning");
      assert.match(await page.textContent(".log-count"), /the oldest are dropped at 2$/);
      const chip = await page.locator(".log-page header .chip.warning").evaluate((el) => [el.textContent, getComputedStyle(el).marginLeft, getComputedStyle(el).display]);
      assert.deepEqual(chip, ["2 warnings", "8px", "inline-block"]);
    });
  });
});

describe("the Android phone", () => {
  // The Android app's page global, recording what the page tells it.
  const ANDROID_APP = `
    window.__android = [];
    window.TovikAndroid = {
      setBotsRunning: (count, text, title) => window.__android.push([count, text, title]),
      batteryOptimized: () => true,
      openBatterySettings: () => window.__android.push("battery settings"),
    };
    localStorage.setItem("toviksf_mobile_mode", "local");`;

  const until = (page, read, accept) => waitUntil(() => page.evaluate(read), accept, "never reached");

  test("tells the app about the running bot and reaches the battery settings from Settings", async () => {
    const replies = twoCharacters({ get_account_token: { value: "" }, server_features: { value: {} } });
    await withPage({ replies, phone: true, scripts: [ANDROID_APP] }, async (page) => {
      await loginDirect(page);
      const told = await until(page, () => window.__android, (n) => n.some((x) => x[0] === 1));
      assert.deepEqual(told.at(-1), [1, "Tovik SF runs 1 bot(s)", "Running bots"]);
      await page.click("[data-nav=settings]");
      await page.click("[data-tab=system]");
      await page.waitForSelector("[data-battery=on] >> text=On: Android may stop the bots in the background.");
      await page.click("text=Open battery settings");
      await until(page, () => window.__android, (n) => n.includes("battery settings"));
    });
  });

  test("offers the maker's newer Android release for download instead of the program's installer", async () => {
    const replies = startReplies({ "plugin:app|version": { value: "2.30.0" }, get_account_token: { value: "" }, "plugin:shell|open": { value: null } });
    const release = {
      assets: [
        { name: "TovikSF-2.31.0.apk", url: "https://files.example/TovikSF-2.31.0.apk", size: 52428800 },
        { name: "TovikSF-2.29.0.apk", url: "https://files.example/TovikSF-2.29.0.apk", size: 1 },
        { name: "TovikSF-2.40.0-setup.exe", url: "https://files.example/setup.exe" },
      ],
    };
    const asked = [];
    const beforeLoad = (page) =>
      page.route("https://tovik-sf.app/release.json", (route) => {
        asked.push(route.request().url());
        return route.fulfill({ contentType: "application/json", headers: { "access-control-allow-origin": "*" }, body: JSON.stringify(release) });
      });
    await withPage({ replies, phone: true, scripts: [ANDROID_APP], beforeLoad }, async (page) => {
      await page.waitForSelector("[data-update=download]");
      assert.equal(await page.textContent("[data-update=download] p"), "Version 2.31.0 is out");
      assert.equal(await page.textContent(".update-size"), "50 MB");
      await page.click("[data-update=download] >> text=Download");
      const calls = await waitForCalls(page, (c) => callsOf(c, "plugin:shell|open").length === 1);
      assert.deepEqual(callsOf(calls, "plugin:shell|open")[0].args, { path: "https://files.example/TovikSF-2.31.0.apk" });
      assert.equal(callsOf(calls, "check_update").length, 0);
      assert.equal(await page.locator("[data-update=download]").count(), 0);
      assert.equal(asked.length, 1);
    });
  });
});
