// The settings, whiteboard, marketplace and phone screens in Chromium, played from scripted replies.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { afterLogin, answerQuestion, callsOf, escapeFrom, loggedInTo, newContext, recordedCalls, release, sharedBrowser, startReplies, WAIT_LIMIT_MS, waitForCalls, withPage as withOpenPage } from "./harness.mjs";

const env = sharedBrowser();

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
const LAYERS = {
  server_key: "official",
  global: { min_gold: 5 },
  server: {},
  herkunft: { auto_quest: "charakter", auto_arena: "global" },
};

const replies = (more = {}) =>
  startReplies({
    get_app_settings: { value: { auto_login_on_startup: false, settings_mode: "advanced" } },
    get_game_state: { value: { character: { name: "Ann" } } },
    login_direct: { value: { success: true, error: null, characters: [ANN] } },
    get_characters: afterLogin([ANN]),
    server_features: { value: { fortress: false } },
    load_character_config: { value: { auto_quest: true, auto_arena: true } },
    load_config_stufen: { value: LAYERS },
    update_bot_config: { value: null },
    save_character_config: { value: null },
    save_config_stufe: { value: null },
    reset_config_feld: { value: true },
    ...more,
  });
const withPage = (options, body) => withOpenPage(env, options, body);

const commands = (calls, from = 0) => calls.slice(from).map((c) => c.cmd).filter(Boolean);

describe("the settings page", () => {
  test("tabs follow the server's features, the search crosses tabs, and a badge resets its key", async () => {
    await withPage({ replies: replies() }, async (page) => {
      await loggedInTo(page, "settings");
      await page.waitForSelector("[data-tab=guild]");
      assert.equal(await page.locator("[data-tab=fortress]").count(), 0);
      await page.waitForSelector("[data-key=auto_quest] .origin-badge");
      assert.equal(await page.textContent("[data-key=auto_arena] .origin-badge"), "From all characters");
      const before = (await recordedCalls(page)).length;
      await page.click("[data-key=auto_quest] .origin-reset");
      const calls = await waitForCalls(page, (c) => c.slice(before).some((x) => x.cmd === "load_config_stufen"));
      assert.deepEqual(calls.slice(before).find((c) => c.cmd === "reset_config_feld").args, { index: 0, feld: "auto_quest" });
      await page.fill("input[type=search]", "hellevator");
      await page.waitForSelector("[data-section=Hellevator]");
      assert.match(await page.textContent(".search-line"), /“hellevator”/);
    });
  });

  test("a save for all characters sends the layer, resets the character's own value and reloads", async () => {
    await withPage({ replies: replies() }, async (page) => {
      await loggedInTo(page, "settings");
      await page.waitForSelector("[data-layer=global]");
      await page.click("[data-layer=global]");
      await page.click("[data-key=auto_quest] input");
      const before = (await recordedCalls(page)).length;
      await page.click("text=Save >> nth=0");
      // The saved notice ends the action; calls the page makes on its own meanwhile (its first update
      // check among them) are no part of it.
      await page.waitForSelector("text=1 setting saved for all characters");
      const calls = await recordedCalls(page);
      const action = ["save_config_stufe", "load_config_stufen", "reset_config_feld", "load_character_config"];
      assert.deepEqual(commands(calls, before).filter((cmd) => action.includes(cmd)).slice(0, 4), action);
      const layer = calls.slice(before).find((c) => c.cmd === "save_config_stufe").args;
      assert.deepEqual(layer, { index: 0, stufe: "global", werte: { min_gold: 5, auto_quest: false } });
    });
  });

  test("simple mode's chooser warns of a saved preset whose marketplace entry was removed", async () => {
    const seed = `localStorage.setItem("tovik_profiles", ${JSON.stringify(JSON.stringify({ Push: { keep_slots_free: 9 } }))});
      localStorage.setItem("tovik_profile_origins", ${JSON.stringify(JSON.stringify({ Push: 12 }))});`;
    const script = replies({
      get_app_settings: { value: { auto_login_on_startup: false, settings_mode: "simple" } },
      marketplace_status: { value: [{ id: 12, state: "removed", reason: "Outdated" }] },
    });
    await withPage({ replies: script, scripts: [seed] }, async (page) => {
      await loggedInTo(page, "settings");
      await page.click(".preset-chooser [data-preset=Push]");
      await page.waitForSelector(".origin-warning >> text=The author removed the marketplace entry this came from.");
      assert.equal(await page.textContent(".origin-warning p >> nth=1"), "Reason given: Outdated");
      const asked = (await recordedCalls(page)).filter((c) => c.cmd === "marketplace_status");
      assert.deepEqual(asked[0].args, { ids: [12] });
    });
  });

  test("export falls back to the clipboard when the save dialog fails", async () => {
    await withPage({ replies: replies({ export_backup: { error: "no dialog here" } }) }, async (page, context) => {
      await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: env.server.origin });
      await loggedInTo(page, "settings");
      await page.click("text=Export");
      await page.waitForSelector("text=Save dialog unavailable: backup copied to clipboard");
      const copied = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
      assert.equal(copied.type, "tovik-sf-backup");
    });
  });
});

describe("settings that stay the character's own", () => {
  const BOB = { index: 1, username: "Bob", server_url: "https://s1.example/" };
  const writes = (calls, from) => calls.slice(from).filter((c) => ["update_bot_config", "save_character_config", "save_config_stufe"].includes(c.cmd));

  test("after the next character's load failed, a click and Save send nothing; loaded again, the click sends its own", async () => {
    const script = replies({
      login_direct: { value: { success: true, error: null, characters: [ANN, BOB] } },
      get_characters: afterLogin([ANN, BOB]),
      load_character_config: [
        { value: { auto_quest: true, min_gold: 12345 } },
        { error: "the settings file is busy" },
        { value: { auto_quest: true, min_gold: 7 } },
      ],
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "settings");
      await page.waitForSelector("[data-key=auto_quest] input:checked");
      assert.equal(await page.locator(".not-loaded").count(), 0);
      await page.click(".account-list [data-account='1'] .account-name");
      await page.waitForSelector(".not-loaded[role=alert]");
      const before = (await recordedCalls(page)).length;
      await page.click("[data-key=auto_quest] input");
      await page.waitForSelector(".toast:has-text(\"This character's settings have not loaded, so nothing was changed.\")");
      await page.click(".settings-head button:text-is('Save')");
      await page.click(".settings-head button:text-is('Save & Apply')");
      assert.ok(await page.isChecked("[data-key=auto_quest] input"), "the switch stays as it was");
      assert.deepEqual(writes(await recordedCalls(page), before), []);

      await page.click(".not-loaded button:text-is('Load them again')");
      await page.waitForSelector(".not-loaded", { state: "detached" });
      await page.click("[data-key=auto_quest] input");
      const calls = await waitForCalls(page, (c) => writes(c, before).length > 0);
      const [sent] = writes(calls, before);
      assert.equal(sent.cmd, "update_bot_config");
      assert.equal(sent.args.index, 1);
      assert.equal(sent.args.config.min_gold, 7);
      assert.equal(sent.args.config.auto_quest, false);
    });
  });

  test("a page loaded again comes back on the tab that was open; opening it again starts on General", async () => {
    const script = replies({ get_characters: { value: [ANN] } });
    await withPage({ replies: script }, async (page) => {
      await page.click("[data-nav=settings]");
      await page.click("[data-tab=guild]");
      await page.waitForSelector("[data-tab=guild][aria-pressed=true]");
      await page.reload();
      await page.waitForSelector(".page[data-page=settings] [data-tab=guild][aria-pressed=true]");
      await page.click("[data-nav=overview]");
      await page.click("[data-nav=settings]");
      await page.waitForSelector(".page[data-page=settings] [data-tab=general][aria-pressed=true]");
    });
  });

  test("Login All Saved Accounts Now stays in place, disabled, while the logins run: a second click reconnects nothing", async () => {
    const script = replies({
      auto_login_all: { value: [], heldUntil: "logins" },
      reconnect_character: { value: null },
      link_status: { value: { running: false } },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "settings");
      await page.click("[data-tab=system]");
      const button = page.locator(".quick-actions [data-action=login-all]");
      await button.scrollIntoViewIfNeeded();
      const reconnect = page.locator(".quick-actions button:has-text('Reconnect Current Character')");
      const where = await reconnect.boundingBox();
      const box = await button.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForSelector(".quick-actions [data-action=login-all]:disabled:text-is('Logging in all saved accounts…')");
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      assert.deepEqual(await reconnect.boundingBox(), where);
      const calls = await recordedCalls(page);
      assert.equal(callsOf(calls, "auto_login_all").length, 1);
      assert.equal(callsOf(calls, "reconnect_character").length, 0);
      await release(page, "logins");
      await page.waitForSelector(".quick-actions [data-action=login-all]:enabled:text-is('Login All Saved Accounts Now')");
    });
  });
});

describe("the gem ratio bar", () => {
  test("a real drag of a divider moves sockets between its two slices and writes the six shares together", async () => {
    const shares = { equip_gems_ratio_enabled: true, gem_ratio_dynamic: false, gem_ratio_strength: 5, gem_ratio_dexterity: 5 };
    await withPage({ replies: replies({ load_character_config: { value: shares }, gem_plan: { value: null } }) }, async (page) => {
      await loggedInTo(page, "settings");
      await page.click("[data-tab=equipment]");
      await page.waitForSelector(".ratio-divider");
      // The mouse reaches only what is on screen.
      await page.locator(".ratio-bar").scrollIntoViewIfNeeded();
      const bar = await page.locator(".ratio-bar").boundingBox();
      const divider = await page.locator(".ratio-divider").boundingBox();
      const before = (await recordedCalls(page)).length;
      await page.mouse.move(divider.x + divider.width / 2, divider.y + divider.height / 2);
      await page.mouse.down();
      await page.mouse.move(bar.x + bar.width * 0.8, divider.y + divider.height / 2, { steps: 12 });
      await page.mouse.up();
      await page.waitForFunction(() => document.querySelector(".ratio-slice")?.textContent === "8");
      const updates = (await recordedCalls(page)).slice(before).filter((c) => c.cmd === "update_bot_config");
      const last = updates.at(-1).args.config;
      assert.deepEqual(
        ["gem_ratio_main", "gem_ratio_strength", "gem_ratio_dexterity", "gem_ratio_constitution", "gem_ratio_intelligence", "gem_ratio_luck"].map((k) => last[k]),
        [0, 8, 2, 0, 0, 0],
      );
      // Only a move into another socket writes: three of them, at most one update each.
      assert.ok(updates.length >= 1 && updates.length <= 3, `${updates.length} updates`);
    });
  });
});

describe("the whiteboard", () => {
  const catalogue = [
    { id: "Quest", label: "Quests", group: 0, group_name: "Tavern", setting: "auto_quest" },
    { id: "Arena", label: "Arena", group: 1, group_name: "Fights", setting: "auto_arena" },
    { id: "Toilet", label: "Toilet", group: 2, group_name: "Extras", setting: "auto_toilet" },
  ];
  test("a drag from one box's dot to another wires them; Ctrl+Z and Ctrl+Y undo and redo it", async () => {
    const script = replies({
      get_module_catalogue: { value: catalogue },
      load_character_config: { value: { whiteboard_links: [["Quest", "Arena"]], module_priorities: ["Quest", "Arena"] } },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "flow");
      await page.waitForSelector("[data-module=Toilet]");
      const from = await page.locator("[data-module=Arena] [data-dot=out]").boundingBox();
      const to = await page.locator("[data-module=Toilet] rect").boundingBox();
      const before = (await recordedCalls(page)).length;
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + 40, to.y + 30, { steps: 8 });
      await page.mouse.up();
      const links = (calls) => calls.filter((c) => c.cmd === "update_bot_config").at(-1)?.args.config.whiteboard_links;
      const two = [["Quest", "Arena"], ["Arena", "Toilet"]];
      const wired = await waitForCalls(page, (c) => c.slice(before).some((x) => x.cmd === "update_bot_config"));
      const sent = wired.slice(before).find((c) => c.cmd === "update_bot_config").args.config;
      assert.deepEqual(sent.whiteboard_links, two);
      assert.deepEqual(sent.module_priorities, ["Quest", "Arena", "Toilet"]);
      await page.keyboard.press("Control+z");
      await waitForCalls(page, (c) => JSON.stringify(links(c)) === JSON.stringify([["Quest", "Arena"]]));
      await page.keyboard.press("Control+y");
      await waitForCalls(page, (c) => JSON.stringify(links(c)) === JSON.stringify(two));
    });
  });
});

describe("the guided setup", () => {
  test("Escape closes Quick setup, which holds the focus and gives it back, and nothing is written", async () => {
    await withPage({ replies: replies() }, async (page) => {
      await loggedInTo(page, "settings");
      const opener = ".page[data-page=settings] [data-guide=quick]";
      await page.click(opener);
      const before = (await recordedCalls(page)).length;
      assert.deepEqual(await escapeFrom(page, "[role=dialog][aria-label='Quick setup']", opener), { focusInside: true, focusBack: true });
      assert.deepEqual(commands(await recordedCalls(page), before).filter((c) => c !== "poll"), []);
    });
  });
});

describe("confirmations", () => {
  test("Cancel sends nothing and OK sends the apply once", async () => {
    const entry = { id: 7, kind: "config", name: "Push", my_vote: 0, score: 1, created_at: "2026-01-01T00:00:00Z" };
    const script = replies({
      account_me: { value: { signed_in: false } },
      account_role: { value: {} },
      marketplace_warnings: { value: [] },
      marketplace_list: { value: [entry] },
      marketplace_preview: { value: { config: {}, layout: {}, mushrooms: { features: [] } } },
      marketplace_apply: { value: 2 },
    });
    await withPage({ replies: script }, async (page) => {
      await loggedInTo(page, "marketplace");
      await page.waitForSelector("[data-entry='7']");
      await page.click("text=Use for all");
      assert.match(await answerQuestion(page, false), /^Apply these settings to every character\?\n\nAnything they each have/);
      assert.equal((await recordedCalls(page)).filter((c) => c.cmd === "marketplace_apply").length, 0);
      await page.click("text=Use for all");
      await answerQuestion(page, true);
      await waitForCalls(page, (c) => c.some((x) => x.cmd === "marketplace_apply"));
      const applies = (await recordedCalls(page)).filter((c) => c.cmd === "marketplace_apply");
      assert.deepEqual(applies.map((c) => c.args), [{ id: 7, index: 0, toAll: true }]);
    });
  });
});

describe("the phone screens", () => {
  test("a phone chooses where the bots run, then the PC form asks for an address and code", async () => {
    await withPage({ replies: replies(), phone: true }, async (page) => {
      await page.waitForSelector("[data-screen=choose-mode] >> text=Control Tovik SF on my PC");
      await page.click("text=Control Tovik SF on my PC");
      await page.waitForSelector(".connect-screen[data-screen=server-setup]");
      await page.fill(".connect-screen input >> nth=0", "10.0.0.5:7331");
      await page.fill(".connect-screen input >> nth=1", "AAAA-BBBB-CCCC-DDDD");
      await page.click("text=Connect");
      await page.waitForSelector(".form-error");
      await page.click("text=Choose another way");
      await page.waitForSelector("[data-screen=choose-mode] >> text=Run the bot on this phone");
    });
  });
});

describe("the browser sign-in", () => {
  const MAKER = "https://tovik-sf.app";
  const ACCOUNTS = { accounts: [{ id: "a1", state: "stopped", characters: [{ char_id: "c1", username: "Ann", server_url: "https://s1.example/" }] }] };

  // The page as the maker's service serves it: its files from the page server, its API answered
  // here, and nothing else let out of the browser.
  async function makerPage(fragment, body) {
    const context = await newContext(env.browser);
    const page = await context.newPage();
    const problems = [];
    const requests = [];
    page.on("pageerror", (error) => problems.push(error.message));
    await context.route("**/*", (route) => route.abort());
    await context.routeWebSocket(/.*/, () => {});
    await context.route(`${MAKER}/**`, async (route) => {
      const request = route.request();
      const { pathname, search } = new URL(request.url());
      if (pathname.startsWith("/api/") || pathname.startsWith("/fleet/")) {
        requests.push({ method: request.method(), path: pathname, auth: request.headers().authorization ?? null });
        const answer = { "/api/auth/me": { user: { email: "ann@example.com" } }, "/fleet/accounts": ACCOUNTS }[pathname];
        return route.fulfill({ status: answer ? 200 : 404, contentType: "application/json", body: JSON.stringify(answer ?? { error: "not here" }) });
      }
      return route.fulfill({ response: await route.fetch({ url: env.server.origin + pathname + search, timeout: WAIT_LIMIT_MS }) });
    });
    try {
      await page.goto(`${MAKER}/${fragment}`, { waitUntil: "commit" });
      await body(page, requests);
      assert.deepEqual(problems, []);
    } finally {
      await context.unrouteAll({ behavior: "ignoreErrors" });
      await context.close();
    }
  }

  test("an auth_token in the fragment is adopted, leaves the address, and connects to the page's own service", async () => {
    await makerPage("#auth_token=tok-1&keep=1", async (page, requests) => {
      await page.waitForSelector(".frame[data-screen=dashboard]");
      // The token is gone; the rest of the fragment stays beside the open page's name.
      assert.equal(await page.evaluate(() => location.hash), "#keep=1&page=overview");
      const seen = requests.map((r) => `${r.method} ${r.path} ${r.auth}`);
      assert.equal(seen[0], "GET /api/auth/me Bearer tok-1");
      assert.ok(seen.includes("GET /fleet/accounts Bearer tok-1"), seen.join("\n"));
      assert.ok(!requests.some((r) => r.path === "/api/auth/refresh"), "a fragment's token needs no resumed session");
    });
  });

  test("an auth_error shows its sentence, leaves the address and asks nothing", async () => {
    await makerPage("#auth_error=access_denied", async (page, requests) => {
      await page.waitForSelector("text=The sign-in did not complete. Please try again.");
      assert.equal(await page.evaluate(() => location.hash), "");
      assert.deepEqual(requests, []);
    });
  });
});
