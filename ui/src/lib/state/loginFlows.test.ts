import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts } from "../testing/stateParts";
import { normaliseServerUrl } from "./loginFlows";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).webkit;
});

describe("saved logins", () => {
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
    const parts = createStateParts();
    await parts.loginFlows.getState().loadSavedCredentials();
    expect(parts.loginFlows.getState().savedAccounts).toHaveLength(2);
    await parts.loginFlows.getState().deleteCredentials("ann");
    expect(parts.loginFlows.getState().savedAccounts).toEqual([{ username: "bob" }]);
    expect(parts.toasts.getState().toasts.at(-1)).toMatchObject({ message: "Credentials deleted", type: "info" });
    await parts.loginFlows.getState().deleteCredentials("zed");
    expect(parts.toasts.getState().toasts.at(-1)).toMatchObject({ message: "Failed to delete: No saved account with that name", type: "error" });
    expect(parts.loginFlows.getState().savedAccounts).toEqual([{ username: "bob" }]);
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
    const parts = createStateParts();
    await parts.loginFlows.getState().loginDirect("Ann", "pw", "https://s1.example/");
    expect(parts.serverData.getState()).toMatchObject({ isLoggedIn: true });
    expect(parts.loginFlows.getState()).toMatchObject({ loggingIn: false, loginError: null });
    expect(parts.toasts.getState().toasts.map((t) => t.message)).toEqual(["Logged in as Ann"]);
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
      const parts = createStateParts();
      await parts.loginFlows.getState().loginDirect("Ann", "pw", "https://s1.example/");
      expect(parts.serverData.getState()).toMatchObject({ isLoggedIn: true });
      expect(parts.loginFlows.getState()).toMatchObject({ loginError: null });
      expect(parts.toasts.getState().toasts.map((t) => [t.type, t.message])).toEqual([["success", "Logged in as Ann"]]);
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
    const parts = createStateParts();
    await parts.loginFlows.getState().login("Ann", "pw", true, null);
    expect(parts.loginFlows.getState()).toMatchObject({ loginError: error, loggingIn: false });
    expect(parts.serverData.getState()).toMatchObject({ isLoggedIn: false });
    expect(parts.toasts.getState().toasts.map((t) => t.message)).toEqual(toasts);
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
    const parts = createStateParts();
    await parts.loginFlows.getState().login("Ann", "pw", true, ["https://s1.example/"], options);
    expect(sent[0]).toEqual({ cmd: command, args: { username: "Ann", password: "pw", ...extra } });
    expect(sent.map((c) => c.cmd).slice(1)).toEqual(["get_characters", "save_credentials", "get_saved_credentials"]);
    expect(parts.serverData.getState()).toMatchObject({ selectedCharacter: 0, isLoggedIn: true });
    expect(parts.loginFlows.getState()).toMatchObject({ loggingIn: false });
    expect(parts.toasts.getState().toasts.map((t) => t.message)).toEqual(["Logged in with 2 character(s)"]);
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
    const parts = createStateParts();
    await parts.loginFlows.getState().loginAllSaved();
    expect(parts.loginFlows.getState()).toMatchObject({ loginError: "Bob: offline\nCid: failed", loggingIn: false, bulkLogin: null });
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
    const parts = createStateParts();
    parts.serverData.setState({ characters: [ann], isLoggedIn: true, selectedCharacter: 0 });
    await parts.loginFlows.getState().addAccount("Bob", "pw", world);
    expect(parts.serverData.getState()).toMatchObject({ characters: after, selectedCharacter: 0 });
    expect(parts.loginFlows.getState()).toMatchObject({ loggingIn: false });
    expect(parts.toasts.getState().toasts.map((t) => t.message)).toEqual(toasts);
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
    const parts = createStateParts();
    await parts.loginFlows.getState().addAccount("Bob", "pw", "");
    expect(parts.loginFlows.getState()).toMatchObject({ loginError: "No characters found", loggingIn: false });
    expect(parts.serverData.getState()).toMatchObject({ characters: [] });
    await parts.loginFlows.getState().addAccount("Bob", "pw", "s2.example");
    expect(parts.toasts.getState().toasts.map((t) => t.message)).toEqual(["Add account failed: offline"]);
    // The form shows the failure where it was typed, not only in a passing toast.
    expect(parts.loginFlows.getState().loginError).toBe("offline");
  });

  it("logging out moves the selection to the first remaining character", async () => {
    const bob = { index: 1, username: "Bob", server_url: "https://s1.example/" };
    installProgram({ logout: null, get_game_state: null, poll: {} });
    const parts = createStateParts();
    parts.serverData.setState({ characters: [ann, bob], isLoggedIn: true, selectedCharacter: 0 });
    await parts.loginFlows.getState().logout(0);
    expect(parts.serverData.getState()).toMatchObject({ characters: [bob], selectedCharacter: 1, isLoggedIn: true });
    expect(parts.toasts.getState().toasts.map((t) => t.message)).toContain("Character logged out: Ann");
  });
});

describe("auto-login and reconnect", () => {
  it("runs one auto-login at a time and says a failed reconnect once", async () => {
    let finish: (value: unknown) => void = () => {};
    const sent = installProgram({
      auto_login_all: () => new Promise((resolve) => (finish = resolve)),
      reconnect_character: new Error("Reconnect failed: Could not communicate with the server"),
    });
    const parts = createStateParts();
    const first = parts.loginFlows.getState().autoLoginAll();
    await vi.waitFor(() => expect(parts.loginFlows.getState().autoLoggingIn).toBe(true));
    await parts.loginFlows.getState().autoLoginAll();
    finish([]);
    await first;
    expect(sent.filter((c) => c.cmd === "auto_login_all")).toHaveLength(1);
    expect(parts.loginFlows.getState().autoLoggingIn).toBe(false);

    await parts.loginFlows.getState().reconnectCharacter(0);
    expect(parts.toasts.getState().toasts.at(-1)).toMatchObject({ message: "Reconnect failed: Could not communicate with the server", type: "error" });
  });
  it("the auto-login is a login like the others: busy, its error cleared, and no other login beside it", async () => {
    let finish: (value: unknown) => void = () => {};
    const sent = installProgram({
      auto_login_all: () => new Promise((resolve) => (finish = resolve)),
      get_saved_credentials: { accounts: [{ username: "ann" }] },
      quick_login: { success: true, error: null, characters: [] },
      login_direct: { success: true, error: null, characters: [] },
    });
    const parts = createStateParts();
    parts.loginFlows.setState({ loginError: "an old failure" });
    const running = parts.loginFlows.getState().autoLoginAll();
    expect(parts.loginFlows.getState()).toMatchObject({ loggingIn: true, loginError: null });
    await parts.loginFlows.getState().loginDirect("Ann", "pw", "https://s1.example/");
    await parts.loginFlows.getState().quickLogin("ann", null);
    await parts.loginFlows.getState().loginAllSaved();
    finish([]);
    await running;
    expect(sent.map((c) => c.cmd)).toEqual(["auto_login_all"]);
    expect(parts.loginFlows.getState().loggingIn).toBe(false);
  });

  it("logging in every saved account is busy from the click: a double click logs each in once", async () => {
    const sent = installProgram({
      get_saved_credentials: { accounts: [{ username: "ann" }, { username: "bob" }, { username: "cid" }] },
      quick_login: { success: true, error: null, characters: [] },
      get_characters: [],
    });
    const parts = createStateParts();
    await Promise.all([parts.loginFlows.getState().loginAllSaved(), parts.loginFlows.getState().loginAllSaved()]);
    expect(sent.filter((c) => c.cmd === "quick_login").map((c) => c.args.username)).toEqual(["ann", "bob", "cid"]);
    // Nothing saved: the busy mark goes again.
    installProgram({ get_saved_credentials: { accounts: [] } });
    await parts.loginFlows.getState().loginAllSaved();
    expect(parts.loginFlows.getState().loggingIn).toBe(false);
  });
});
