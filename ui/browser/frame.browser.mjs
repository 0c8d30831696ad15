// The frame and the login screen in Chromium, played from scripted replies.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { afterLogin, callsOf, loginDirect, recordedCalls, release, sharedBrowser, startReplies, waitForCalls, withPage as withOpenPage } from "./harness.mjs";

const env = sharedBrowser();

const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };

// What every page asks at start; a scripted login fills in the rest.
const replies = (more = {}) => startReplies(more);
const withPage = (options, body) => withOpenPage(env, options, body);


describe("the login screen", () => {
  test("an account with one server logs in at once, without the picker", async () => {
    const script = replies({
      sso_servers: { value: [{ server_url: "https://s1.example/", characters: [] }] },
      login_sso: { value: { success: true, error: null, characters: [ANN] } },
      get_characters: afterLogin([ANN]),
    });
    await withPage({ replies: script }, async (page) => {
      await page.waitForSelector(".login-screen");
      await page.fill("input[name=username]", "Ann");
      await page.fill("input[name=password]", "secret");
      await page.click("button[type=submit]");
      await page.waitForSelector(".dashboard");
      const calls = await recordedCalls(page);
      assert.deepEqual(callsOf(calls, "login_sso")[0].args, { username: "Ann", password: "secret", servers: null });
      assert.equal(await page.locator(".server-picker").count(), 0);
      assert.match(await page.textContent(".toasts"), /Logged in with 1 character\(s\)/);
    });
  });

  test("two servers open the picker all ticked; unticking one character sends the others' targets", async () => {
    const script = replies({
      sso_servers: {
        value: [
          { server_url: "https://s1.example/", characters: ["Ann", "Bob"] },
          { server_url: "https://s2.example/", characters: [] },
        ],
      },
      login_sso: { value: { success: true, error: null, characters: [ANN] } },
      get_characters: afterLogin([ANN]),
    });
    await withPage({ replies: script }, async (page) => {
      await page.fill("input[name=username]", "Ann");
      await page.fill("input[name=password]", "secret");
      await page.click("button[type=submit]");
      await page.waitForSelector(".server-picker");
      assert.equal(callsOf(await recordedCalls(page), "login_sso").length, 0);
      for (const box of await page.locator(".server-picker input[type=checkbox]").all()) assert.ok(await box.isChecked());
      await page.uncheck("input[data-target='https://s1.example/|Bob']");
      assert.ok(await page.locator("input[data-server='https://s1.example/']").evaluate((el) => el.indeterminate));
      await page.click("button[type=submit]");
      const calls = await waitForCalls(page, (c) => callsOf(c, "login_sso").length > 0);
      assert.deepEqual(callsOf(calls, "login_sso")[0].args.servers, ["https://s1.example/|Ann", "https://s2.example/"]);
    });
  });

  test("a direct login sends a bare host with https:// and a trailing slash; a refusal shows its text", async () => {
    const script = replies({
      login_direct: [
        { value: { success: false, error: "Wrong password", characters: [] } },
        { value: { success: true, error: null, characters: [ANN] } },
      ],
      get_characters: afterLogin([ANN]),
    });
    await withPage({ replies: script }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".login-error");
      assert.equal(await page.textContent(".login-error"), "Wrong password");
      await page.click("button[type=submit]");
      await page.waitForSelector(".dashboard");
      const calls = await recordedCalls(page);
      for (const call of callsOf(calls, "login_direct")) assert.equal(call.args.serverUrl, "https://s1.example/");
      assert.equal(callsOf(calls, "save_credentials")[0].args.serverUrl, "https://s1.example/");
    });
  });
  test("three saved accounts of which one fails: 2/3 as info, the failure toast and one error line", async () => {
    const BOB = { index: 1, username: "Bob", server_url: "https://s2.example/" };
    const script = replies({
      get_saved_credentials: {
        value: {
          accounts: ["Ann", "Bob", "Cid"].map((username) => ({ username, server_url: null, has_password: true, proxy_host: null, label: null })),
        },
      },
      quick_login: [
        { value: { success: true, error: null, characters: [ANN] } },
        { value: { success: true, error: null, characters: [BOB] } },
        { value: { success: false, error: "Wrong password", characters: [] } },
      ],
      get_characters: afterLogin([ANN, BOB]),
    });
    await withPage({ replies: script }, async (page) => {
      await page.click("text=Log in all 3 accounts");
      await page.waitForSelector(".dashboard");
      const toasts = await page.locator(".toast").evaluateAll((els) => els.map((el) => [el.dataset.kind, el.querySelector(".toast-text").textContent]));
      assert.deepEqual(toasts, [
        ["info", "Logged in 2 character(s) from 2/3 accounts"],
        ["error", "1 account(s) failed to log in"],
      ]);
      const calls = await recordedCalls(page);
      assert.deepEqual(callsOf(calls, "quick_login").map((c) => c.args), [
        { username: "Ann", server: null },
        { username: "Bob", server: null },
        { username: "Cid", server: null },
      ]);
    });
  });
  test("a double click on Log in all logs each saved account in once", async () => {
    const saved = { value: { accounts: ["Ann", "Bob", "Cid"].map((username) => ({ username, server_url: null, has_password: true, proxy_host: null, label: null })) } };
    const script = replies({
      // The screen's list comes at once; the one the button asks for waits, as on a busy machine.
      get_saved_credentials: [saved, { ...saved, heldUntil: "list" }],
      quick_login: { value: { success: true, error: null, characters: [ANN] } },
      get_characters: afterLogin([ANN]),
    });
    await withPage({ replies: script }, async (page) => {
      await page.dblclick("text=Log in all 3 accounts");
      await release(page, "list");
      await page.waitForSelector(".dashboard");
      await page.waitForSelector(".toast:has-text('Logged in 1 character(s) from 3/3 accounts')");
      const calls = await recordedCalls(page);
      assert.deepEqual(callsOf(calls, "quick_login").map((c) => c.args.username), ["Ann", "Bob", "Cid"]);
    });
  });

  test("while the automatic login at start runs, the login screen's own login waits", async () => {
    const script = replies({
      get_app_settings: { value: { auto_login_on_startup: true } },
      get_saved_credentials: { value: { accounts: [] } },
      auto_login_all: { error: "All logins failed", heldUntil: "auto" },
      retry_the_accounts_still_out: { value: { added: [], still_out: 0 } },
    });
    await withPage({ replies: script }, async (page) => {
      await page.waitForSelector("button[type=submit]:disabled:text-is('Logging in...')");
      await release(page, "auto");
      await page.waitForSelector(".login-error:text-is('All logins failed')");
      await page.fill("input[name=username]", "Ann");
      await page.fill("input[name=password]", "secret");
      await page.waitForSelector("button[type=submit]:enabled:text-is('Login via SSO')");
    });
  });
});

describe("the dashboard", () => {
  test("a server without pets hides Pets, and an open Pets goes back to the overview", async () => {
    const script = replies({
      login_direct: { value: { success: true, error: null, characters: [ANN] } },
      get_characters: afterLogin([ANN]),
      get_game_state: { value: { character: { name: "Ann" } } },
      server_features: { value: { pets: false, fortress: true }, delayMs: 1_500 },
    });
    await withPage({ replies: script }, async (page) => {
      await loginDirect(page);
      await page.click("[data-nav=pets]");
      await page.waitForSelector(".page[data-page=pets]");
      await page.waitForSelector(".page[data-page=overview]");
      assert.equal(await page.locator("[data-nav=pets]").count(), 0);
      assert.equal(await page.locator("[data-nav=fortress]").count(), 1);
      const calls = await recordedCalls(page);
      assert.deepEqual(callsOf(calls, "server_features")[0].args, { serverUrl: "https://s1.example/" });
    });
  });

  test("without a game state only Settings, Logs, Progress, Twitch and Overview open", async () => {
    const script = replies({
      login_direct: { value: { success: true, error: null, characters: [ANN] } },
      get_characters: afterLogin([ANN]),
      server_features: { value: {} },
    });
    await withPage({ replies: script }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".dashboard");
      const ids = await page.locator("[data-nav]").evaluateAll((els) => els.map((el) => el.dataset.nav));
      const open = [];
      for (const id of ids) {
        await page.click(`[data-nav='${id}']`);
        await page.waitForSelector(`.page[data-page='${id}'], .page-waiting`);
        if ((await page.locator(`.page[data-page='${id}']`).count()) > 0) open.push(id);
        else assert.equal(await page.textContent(".page-waiting p"), "Loading game state… (last known data will appear once loaded)");
      }
      assert.deepEqual(open.sort(), ["logs", "overview", "progress", "settings", "twitch"]);
    });
  });

  test("Add Account says what it waits for, then empties and closes once the account is in", async () => {
    const BOB = { index: 1, username: "Bob", server_url: "https://s2.example/" };
    const script = replies({
      login_direct: [
        { value: { success: true, error: null, characters: [ANN] } },
        { value: { success: true, error: null, characters: [BOB] }, delayMs: 6_000 },
      ],
      get_characters: afterLogin([ANN]),
      server_features: { value: {} },
    });
    await withPage({ replies: script, clock: true }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".dashboard");
      await page.click(".add-account-toggle");
      await page.fill(".add-account-form input[name=username]", "Bob");
      await page.fill(".add-account-form input[name=password]", "pw");
      await page.fill(".add-account-form input[name=world]", "https://s2.example/");
      await page.click(".add-account-form button[type=submit]");
      await page.waitForSelector(".add-progress:text-is('Logging in to s2.example…')");
      assert.equal(await page.textContent(".add-account-toggle"), "Logging in...");
      await page.clock.runFor(4_500);
      await page.waitForSelector(".add-progress:text-is('Still waiting for s2.example to answer…')");
      await page.clock.runFor(2_000);
      await page.waitForSelector(".add-account-form", { state: "detached" });
      await page.waitForSelector(".toast:has-text('Account added: Bob')");
      await page.click(".add-account-toggle");
      const values = await page.locator(".add-account-form input").evaluateAll((els) => els.map((el) => el.value));
      assert.deepEqual(values, ["", "", ""]);
      assert.equal(await page.locator(".add-progress").count(), 0);
    });
  });

  test("the title bar's drag region and window buttons reach the shell", async () => {
    const script = replies({ "plugin:window|is_maximized": { value: false }, "plugin:window|minimize": { value: null } });
    await withPage({ replies: script }, async (page) => {
      await page.waitForSelector(".version[data-version='1.2.3']");
      // The bar and the block of name and version are the two regions, each dragging only when
      // pressed itself; a press on the name lands on its block.
      const marks = await page.locator("[data-tovik-drag-region]").evaluateAll((els) => els.map((el) => [el.className, el.dataset.tovikDragRegion]));
      assert.deepEqual(marks, [["title-bar", "true"], ["title-drag", "true"]]);
      const pressed = await page.evaluate(() => {
        const r = document.querySelector(".title-product").getBoundingClientRect();
        return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2).className;
      });
      assert.equal(pressed, "title-drag");
      await page.click("button[aria-label=Minimize]");
      await waitForCalls(page, (c) => callsOf(c, "plugin:window|minimize").length === 1);
    });
  });
});

describe("polling", () => {
  test("hidden with a bot running the page polls every 30 s, and refreshes at once when shown", async () => {
    const script = replies({
      login_direct: { value: { success: true, error: null, characters: [ANN] } },
      get_characters: afterLogin([ANN]),
      server_features: { value: {} },
      get_all_bot_statuses: { value: { 0: "Running" } },
    });
    await withPage({ replies: script, clock: true }, async (page) => {
      await loginDirect(page);
      await page.waitForSelector(".dashboard");
      await page.clock.runFor(1_000);
      const setVisibility = (state) =>
        page.evaluate((value) => {
          Object.defineProperty(document, "visibilityState", { configurable: true, get: () => value });
          document.dispatchEvent(new Event("visibilitychange"));
        }, state);
      await setVisibility("hidden");
      const count = async (cmd) => callsOf(await recordedCalls(page), cmd).length;
      const polls = await count("poll");
      await page.clock.runFor(29_000);
      assert.equal(await count("poll"), polls);
      await page.clock.runFor(1_000);
      assert.equal(await count("poll"), polls + 1);
      await page.clock.runFor(30_000);
      assert.equal(await count("poll"), polls + 2);
      const states = await count("get_game_state");
      await setVisibility("visible");
      await waitForCalls(page, (c) => callsOf(c, "get_game_state").length === states + 1);
    });
  });
});

describe("the update prompt", () => {
  test("the first check offers the version; a failed install shows its text and enables the buttons again", async () => {
    const script = replies({
      check_update: { value: { version: "9.9.9", current_version: "1.2.3", date: "", notes: "Faster quests" } },
      notify_update: { value: null },
      install_update: { error: "disk full" },
    });
    await withPage({ replies: script }, async (page) => {
      await page.waitForSelector(".update-prompt");
      assert.match(await page.textContent(".update-prompt"), /Version 9\.9\.9 is ready to install\..*1\.2\.3 → 9\.9\.9.*Faster quests/s);
      const calls = await waitForCalls(page, (c) => callsOf(c, "notify_update").length === 1);
      assert.deepEqual(callsOf(calls, "notify_update")[0].args, { version: "9.9.9" });
      await page.click("text=Update and restart");
      await page.waitForSelector(".update-error");
      assert.equal(await page.textContent(".update-error"), "disk full");
      assert.ok(await page.isEnabled("text=Later"));
      await page.click("text=Later");
      await page.waitForSelector(".update-prompt", { state: "detached" });
    });
  });
});
