import { APP_SETTINGS_DEFAULTS } from "@generated/bot_defaults";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { callCommand } from "../transport/commands";
import { installProgram } from "../testing/scriptedProgram";
import { connectionStore } from "./connectionStore";
import { createAppStore, normaliseServerUrl, overviewEntries, TOAST_LIFETIME_MS } from "./store";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).webkit;
});

const memory = (over: Partial<Record<string, number>> = {}) => ({
  level: 9, souls: 0, honor: 0, stats: 0, backpack: 0, mushrooms: 0, silver: 0, xp: 900, xpNext: 1000, ...over,
});

describe("the activity feed", () => {
  it("counts the experience across a level-up and gold in whole coins", () => {
    const who = { char: "Bob", color: "hsl(1, 70%, 62%)" };
    const entries = overviewEntries(memory(), memory({ level: 10, xp: 50, silver: 150 }), who);
    expect(entries.map((e) => [e.message, e.count])).toEqual([
      ["Reached level {n}", 10],
      ["+{n} gold earned", 1],
      ["+{n} XP gained", 150],
    ]);
    expect(overviewEntries(memory(), memory({ silver: 99 }), who)).toEqual([]);
  });

  it("reports only what changed while the bot ran", async () => {
    const rows = [{ index: 0, username: "bob", logged_in: true, running: false, level: 9, experience: 900 }];
    installProgram({ get_account_overviews: () => rows, drain_activity_events: [] });
    const store = createAppStore();
    await store.getState().refreshAccountOverviews();
    rows[0] = { ...rows[0], level: 10 };
    await store.getState().refreshAccountOverviews();
    expect(store.getState().activityLog).toEqual([]);
    rows[0] = { ...rows[0], running: true, experience: 950 };
    await store.getState().refreshAccountOverviews();
    expect(store.getState().activityLog.map((e) => [e.message, e.count, e.char])).toEqual([["+{n} XP gained", 50, "bob"]]);
  });

  it("counts a level-up's experience from the level's end the rows give", async () => {
    const row = { index: 0, username: "bob", logged_in: true, running: true, level: 9, experience: 900, next_level_xp: 1000 };
    const rows = [row];
    installProgram({ get_account_overviews: () => rows, drain_activity_events: [] });
    const store = createAppStore();
    await store.getState().refreshAccountOverviews();
    rows[0] = { ...row, level: 10, experience: 50, next_level_xp: 1200 };
    await store.getState().refreshAccountOverviews();
    expect(store.getState().activityLog.map((e) => [e.message, e.count])).toEqual([["Reached level {n}", 10], ["+{n} XP gained", 150]]);
  });
});

describe("characters, state and polls", () => {
  it("selects 0 when no character is left", async () => {
    installProgram({ get_characters: [] });
    const store = createAppStore();
    store.setState({ selectedCharacter: 3 });
    await store.getState().syncCharacters();
    expect(store.getState()).toMatchObject({ selectedCharacter: 0, isLoggedIn: false });
  });

  it("keeps the previous lookup when a poll's state has none", async () => {
    installProgram({
      poll: { statuses: { 0: "Running" }, tasks: { 0: "Quest" }, queue_len: 2, game_state: { character: { level: 5 } } },
    });
    const store = createAppStore();
    store.setState({ selectedCharacter: 0, gameState: { character: { level: 4 }, lookup: { players: { a: 1 } } } });
    await store.getState().poll();
    expect(store.getState()).toMatchObject({
      gameState: { character: { level: 5 }, lookup: { players: { a: 1 } } },
      botStatuses: { 0: "Running" },
      currentTasks: { 0: "Quest" },
      currentModules: {},
      queueLength: 2,
    });
  });
});

describe("bots and notices", () => {
  it("marks a bot that failed to start with the error and toasts it for four seconds", async () => {
    installProgram({ start_bot: new Error("no session") });
    const store = createAppStore();
    await store.getState().startBot(1);
    expect(store.getState().botStatuses[1]).toEqual({ Error: "no session" });
    expect(store.getState().toasts.map((t) => [t.message, t.type])).toEqual([["Failed to start bot: no session", "error"]]);
    expect(store.getState().activityLog[0].message).toBe("Failed to start bot: no session");
    vi.advanceTimersByTime(TOAST_LIFETIME_MS);
    expect(store.getState().toasts).toEqual([]);
  });

  it("sends the edited configuration and does nothing without a selection for a command", async () => {
    const sent = installProgram({ start_bot: null, queue_command: 7, get_queue_status: 1 });
    const store = createAppStore();
    await store.getState().startBot(0);
    expect(sent[0]).toEqual({ cmd: "start_bot", args: { index: 0, config: store.getState().botConfig } });
    expect(sent[0].args.config).toMatchObject({ config_version: 10 });
    await store.getState().sendCommand('{"x":1}');
    expect(sent).toHaveLength(1);
    store.setState({ selectedCharacter: 0 });
    await store.getState().sendCommand('{"x":1}');
    expect(store.getState().toasts.at(-1)?.message).toBe("Command queued (#7)");
    expect(store.getState().queueLength).toBe(1);
  });
});

describe("the town watch", () => {
  it("asks with the configured hours, answers the outcome, and turns a failure into a toast and none", async () => {
    let answer: unknown = "started";
    const sent = installProgram({ request_city_guard: () => answer });
    const store = createAppStore();
    expect(await store.getState().requestCityGuard()).toBeNull();
    expect(sent).toHaveLength(0);
    store.setState({ selectedCharacter: 2, botConfig: { ...store.getState().botConfig, cityguard_hours: 4 } });
    expect(await store.getState().requestCityGuard()).toBe("started");
    expect(sent[0]).toEqual({ cmd: "request_city_guard", args: { index: 2, hours: 4 } });
    answer = new Error("No game state");
    expect(await store.getState().requestCityGuard()).toBeNull();
    expect(store.getState().toasts.map((t) => [t.message, t.type])).toEqual([["City Guard failed: No game state", "error"]]);
  });
});

describe("the phone's run mode", () => {
  it("stops the local bots when leaving local, resets the store, and reloads on coming back", async () => {
    const sent = installProgram({
      stop_all_bots: null,
      get_characters: [{ index: 0, username: "bob", server_url: "https://s1.example/" }],
      get_all_bot_statuses: { 0: "Stopped" },
    });
    connectionStore.setState({ mobileMode: "local" });
    const store = createAppStore();
    store.setState({ botStatuses: { 0: "Running" }, characters: [{ index: 0, username: "bob", server_url: "" }], selectedCharacter: 0, isLoggedIn: true });
    await store.getState().setMobileMode("link");
    expect(sent.map((c) => c.cmd)).toEqual(["stop_all_bots"]);
    expect(connectionStore.getState().mobileMode).toBe("link");
    expect(store.getState()).toMatchObject({ transportMode: "local", fleetUrl: "", characters: [], selectedCharacter: null, isLoggedIn: false, botStatuses: {} });

    // Unchanged: nothing at all.
    await store.getState().setMobileMode("link");
    expect(sent).toHaveLength(1);

    await store.getState().setMobileMode("local");
    expect(sent.map((c) => c.cmd)).toEqual(["stop_all_bots", "get_characters", "get_all_bot_statuses"]);
    expect(store.getState().characters).toHaveLength(1);
    await store.getState().setMobileMode(null);
    expect(connectionStore.getState().mobileMode).toBeNull();
    // Nothing ran, so nothing is stopped.
    expect(sent.filter((c) => c.cmd === "stop_all_bots")).toHaveLength(1);
  });
});

describe("connecting to the maker's service", () => {
  it("refuses any other host before sending anything", async () => {
    const sent = installProgram({ get_account_token: "tok" });
    const fetcher = vi.fn(async () => new Response("{}"));
    const store = createAppStore({ fetcher });
    for (const address of ["https://evil.example", "http://tovik-sf.app", "https://tovik-sf.app.evil.example"]) {
      await store.getState().connectFleet(address);
      expect(store.getState().lastConnectError).toBe(
        "Only the Tovik SF service can run your accounts remotely; to drive this PC from a phone, use the link server below.",
      );
    }
    expect(fetcher).not.toHaveBeenCalled();
    expect(sent).toEqual([]);
  });

  it("connects with the account's token, lists the characters and routes through the server", async () => {
    installProgram({ get_account_token: "tok" });
    const fetcher = vi.fn(async (url: string) =>
      url.endsWith("/fleet/accounts")
        ? new Response(JSON.stringify({ accounts: [{ id: "a", characters: [{ char_id: "c", username: "bob" }] }] }))
        : new Response(JSON.stringify({ data: 42 })),
    );
    const store = createAppStore({ fetcher });
    await store.getState().connectFleet("https://tovik-sf.app/");
    expect(store.getState()).toMatchObject({
      transportMode: "remote",
      fleetUrl: "https://tovik-sf.app",
      isLoggedIn: true,
      selectedCharacter: 0,
      characters: [{ username: "bob", server_url: "", index: 0 }],
    });
    await expect(callCommand("get_fortress_view", { index: 0 })).resolves.toBe(42);
    await store.getState().connectFleet("");
    expect(store.getState().transportMode).toBe("local");
  });

  it.each([
    ["mobile", "invalid or expired token", "info", true],
    ["mobile", "HTTP 401 from the server", "info", true],
    ["mobile", "Unauthorised", "info", true],
    ["mobile", "HTTP 4010 gateway", "error", false],
    ["desktop", "invalid or expired token", "error", false],
  ] as const)("in the %s shell a refusal %j is toasted as %s (signed out: %s)", async (shell, text, type, signedOut) => {
    const sent = installProgram({ get_account_token: "tok", account_sign_out: null });
    connectionStore.getState().setWebSignedIn(true);
    const fetcher = vi.fn(async () => new Response(JSON.stringify({ error: text }), { status: 500 }));
    const store = createAppStore({ fetcher }, {}, () => shell);
    await store.getState().connectFleet("https://tovik-sf.app");
    const toast = store.getState().toasts.at(-1)!;
    expect(toast.type).toBe(type);
    if (signedOut) {
      expect(toast.message).toBe("Your sign-in has expired. Please sign in again.");
      expect(sent.map((c) => c.cmd)).toContain("account_sign_out");
      expect(connectionStore.getState().webSignedIn).toBe(false);
      expect(store.getState().lastConnectError).toBeNull();
    } else {
      expect(toast.message).toMatch(/^Could not connect: /);
      expect(sent.map((c) => c.cmd)).not.toContain("account_sign_out");
      expect(connectionStore.getState().webSignedIn).toBe(true);
    }
    expect(store.getState().transportMode).toBe("local");
  });
});

describe("saved logins, reports and tasks", () => {
  it("deletes saved credentials, reloads the list and says so, or says why not", async () => {
    let accounts = [{ username: "ann" }, { username: "bob" }];
    installProgram({
      get_saved_credentials: () => ({ accounts }),
      delete_credentials: ({ username }: Record<string, unknown>) => {
        if (username === "zed") return new Error("No saved account with that name");
        accounts = accounts.filter((a) => a.username !== username);
        return null;
      },
    });
    const store = createAppStore();
    await store.getState().loadSavedCredentials();
    expect(store.getState().savedAccounts).toHaveLength(2);
    await store.getState().deleteCredentials("ann");
    expect(store.getState().savedAccounts).toEqual([{ username: "bob" }]);
    expect(store.getState().toasts.at(-1)).toMatchObject({ message: "Credentials deleted", type: "info" });
    await store.getState().deleteCredentials("zed");
    expect(store.getState().toasts.at(-1)).toMatchObject({ message: "Failed to delete: No saved account with that name", type: "error" });
    expect(store.getState().savedAccounts).toEqual([{ username: "bob" }]);
  });

  it("sends an error report, shows the program's answer and passes a failure on", async () => {
    let fail = false;
    const sent = installProgram({
      send_error_report: () => (fail ? new Error("disk full") : "Report saved locally (server unreachable: timeout)"),
    });
    const store = createAppStore();
    await expect(store.getState().sendErrorReport("user", "it broke", "log")).resolves.toBe(
      "Report saved locally (server unreachable: timeout)",
    );
    expect(sent[0].args).toEqual({ username: "user", description: "it broke", logs: "log" });
    expect(store.getState().toasts.at(-1)).toMatchObject({ type: "success", message: "Report saved locally (server unreachable: timeout)" });
    fail = true;
    await expect(store.getState().sendErrorReport("user", "", "")).rejects.toThrow("disk full");
    expect(store.getState().toasts.at(-1)).toMatchObject({ type: "error", message: "Failed to send report: disk full" });
  });

  it("refreshes the selected character's task alone, or every task at once", async () => {
    installProgram({ get_current_task: ({ index }: Record<string, unknown>) => `Quest ${String(index)}`, get_all_current_tasks: { 0: "A", 1: "B" } });
    const store = createAppStore();
    await store.getState().refreshCurrentTask();
    expect(store.getState().currentTasks).toEqual({});
    store.setState({ selectedCharacter: 1, currentTasks: { 0: "Old" } });
    await store.getState().refreshCurrentTask();
    expect(store.getState().currentTasks).toEqual({ 0: "Old", 1: "Quest 1" });
    await store.getState().refreshAllCurrentTasks();
    expect(store.getState().currentTasks).toEqual({ 0: "A", 1: "B" });
  });
});

describe("logging in and out", () => {
  const ann = { index: 0, username: "Ann", server_url: "https://s1.example/" };
  const bob2 = { index: 1, username: "Bob", server_url: "https://s2.example/" };
  const cid = { index: 2, username: "Cid", server_url: "https://s2.example/" };

  it("normalises a typed server address", () => {
    expect(normaliseServerUrl("  s1.example ")).toBe("https://s1.example/");
    expect(normaliseServerUrl("http://s1.example/")).toBe("http://s1.example/");
    expect(normaliseServerUrl("")).toBe("");
  });

  it("a direct login syncs, toasts and always saves the credentials with the server", async () => {
    const sent = installProgram({
      login_direct: { success: true, error: null, characters: [ann] },
      get_characters: [ann],
      save_credentials: null,
    });
    const store = createAppStore();
    await store.getState().loginDirect("Ann", "pw", "https://s1.example/");
    expect(store.getState()).toMatchObject({ isLoggedIn: true, loggingIn: false, loginError: null });
    expect(store.getState().toasts.map((t) => t.message)).toEqual(["Logged in as Ann"]);
    expect(sent.find((c) => c.cmd === "save_credentials")?.args).toEqual({
      username: "Ann", password: "pw", label: null, serverUrl: "https://s1.example/",
    });
  });

  it("credentials that cannot be saved are only logged: the login's own toast stays the only one", async () => {
    installProgram({
      login_direct: { success: true, error: null, characters: [ann] },
      get_characters: [ann],
      save_credentials: new Error("disk full"),
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const store = createAppStore();
      await store.getState().loginDirect("Ann", "pw", "https://s1.example/");
      expect(store.getState()).toMatchObject({ isLoggedIn: true, loginError: null });
      expect(store.getState().toasts.map((t) => [t.type, t.message])).toEqual([["success", "Logged in as Ann"]]);
      expect(warn).toHaveBeenCalledWith(expect.stringContaining("disk full"));
    } finally {
      warn.mockRestore();
    }
  });

  it.each([
    ["an answer without characters", { success: true, error: null, characters: [] }, "No characters found", []],
    ["an unsuccessful answer", { success: false, error: "Wrong password", characters: [] }, "Wrong password", []],
    ["a failure", new Error("offline"), "offline", ["Login failed: offline"]],
  ])("%s ends in loginError and clears loggingIn", async (_name, reply, error, toasts) => {
    installProgram({ login_sso: reply });
    const store = createAppStore();
    await store.getState().login("Ann", "pw", true, null);
    expect(store.getState()).toMatchObject({ loginError: error, loggingIn: false, isLoggedIn: false });
    expect(store.getState().toasts.map((t) => t.message)).toEqual(toasts);
  });

  it.each([
    ["no options", undefined, "login_sso", { servers: ["https://s1.example/"] }],
    ["empty options", { userAgent: "", proxyUrl: "" }, "login_sso", { servers: ["https://s1.example/"] }],
    ["a user agent only", { userAgent: " UA/1 ", proxyUrl: "" }, "login_sso_with_options", { userAgent: " UA/1 " }],
    ["a proxy only", { proxyUrl: "http://u:p@h:1" }, "login_sso_with_options", { proxyUrl: "http://u:p@h:1" }],
    ["blanks only", { userAgent: "  ", proxyUrl: " " }, "login_sso_with_options", { userAgent: "  ", proxyUrl: " " }],
  ])("a sign-on login with %s sends %s and then goes the one login way", async (_name, options, command, extra) => {
    const reply = { success: true, error: null, characters: [ann, bob2] };
    const sent = installProgram({
      login_sso: reply,
      login_sso_with_options: reply,
      get_characters: [ann, bob2],
      save_credentials: null,
      get_saved_credentials: { accounts: [] },
    });
    const store = createAppStore();
    await store.getState().login("Ann", "pw", true, ["https://s1.example/"], options);
    expect(sent[0]).toEqual({ cmd: command, args: { username: "Ann", password: "pw", ...extra } });
    expect(sent.map((c) => c.cmd).slice(1)).toEqual(["get_characters", "save_credentials", "get_saved_credentials"]);
    expect(store.getState()).toMatchObject({ selectedCharacter: 0, isLoggedIn: true, loggingIn: false });
    expect(store.getState().toasts.map((t) => t.message)).toEqual(["Logged in with 2 character(s)"]);
  });

  it("logging in every saved account keeps one line per failed account", async () => {
    const replies = [
      { success: true, error: null, characters: [ann] },
      new Error("offline"),
      { success: false, error: null, characters: [] },
    ];
    installProgram({
      get_saved_credentials: { accounts: [{ username: "Ann" }, { username: "Bob" }, { username: "Cid" }] },
      quick_login: () => replies.shift(),
      get_characters: [ann],
    });
    const store = createAppStore();
    await store.getState().loginAllSaved();
    expect(store.getState()).toMatchObject({ loginError: "Bob: offline\nCid: failed", loggingIn: false, bulkLogin: null });
  });

  it.each([
    ["a direct login adding a new character", " s2.example ", [bob2], ["Account added: Bob"], [ann, bob2]],
    ["a direct login of a live character", "s1.example", [ann], ["Character already logged in"], [ann]],
    ["a sign-on adding two", "", [ann, bob2, cid], ["Added 2 character(s)"], [ann, bob2, cid]],
    ["a sign-on of live characters only", "", [ann], ["All characters already logged in"], [ann]],
  ])("adding an account: %s appends only the new ones and saves the credentials", async (_name, world, live, toasts, after) => {
    const sent = installProgram({
      login_direct: { success: true, error: null, characters: live },
      login_sso: { success: true, error: null, characters: live },
      save_credentials: null,
    });
    const store = createAppStore();
    store.setState({ characters: [ann], isLoggedIn: true, selectedCharacter: 0 });
    await store.getState().addAccount("Bob", "pw", world);
    expect(store.getState()).toMatchObject({ characters: after, loggingIn: false, selectedCharacter: 0 });
    expect(store.getState().toasts.map((t) => t.message)).toEqual(toasts);
    const direct = world.trim() !== "";
    expect(sent[0]).toEqual(
      direct
        ? { cmd: "login_direct", args: { username: "Bob", password: "pw", serverUrl: world.trim() } }
        : { cmd: "login_sso", args: { username: "Bob", password: "pw", servers: null } },
    );
    expect(sent.find((c) => c.cmd === "save_credentials")?.args).toMatchObject({ serverUrl: direct ? world.trim() : null });
    expect(sent.some((c) => c.cmd === "get_characters" || c.cmd === "start_bot")).toBe(false);
  });

  it("adding an account that fails keeps the list and says why", async () => {
    installProgram({ login_sso: { success: false, error: null, characters: [] }, login_direct: new Error("offline") });
    const store = createAppStore();
    await store.getState().addAccount("Bob", "pw", "");
    expect(store.getState()).toMatchObject({ loginError: "No characters found", characters: [], loggingIn: false });
    await store.getState().addAccount("Bob", "pw", "s2.example");
    expect(store.getState().toasts.map((t) => t.message)).toEqual(["Add account failed: offline"]);
    // The form shows the failure where it was typed, not only in a passing toast.
    expect(store.getState().loginError).toBe("offline");
  });

  it("logging out moves the selection to the first remaining character", async () => {
    const bob = { index: 1, username: "Bob", server_url: "https://s1.example/" };
    installProgram({ logout: null, get_game_state: null, poll: {} });
    const store = createAppStore();
    store.setState({ characters: [ann, bob], isLoggedIn: true, selectedCharacter: 0 });
    await store.getState().logout(0);
    expect(store.getState()).toMatchObject({ characters: [bob], selectedCharacter: 1, isLoggedIn: true });
    expect(store.getState().toasts.map((t) => t.message)).toContain("Character logged out: Ann");
  });
});

describe("the application settings before the program answers", () => {
  it("hold every setting of the program's table at its default", () => {
    const settings = createAppStore().getState().appSettings;
    const differing = Object.entries(APP_SETTINGS_DEFAULTS).filter(
      ([key, value]) => !(key in settings) || JSON.stringify(settings[key]) !== JSON.stringify(value),
    );
    expect(differing).toEqual([]);
    // Also the settings no page edits, such as the skip list.
    expect(settings.skipped_characters).toEqual([]);
  });
});
