import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { callCommand } from "../transport/commands";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts } from "../testing/stateParts";
import { connectionStore } from "./connectionStore";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).webkit;
});

describe("the phone's run mode", () => {
  it("stops the local bots when leaving local, resets the store, and reloads on coming back", async () => {
    const sent = installProgram({
      stop_all_bots: null,
      get_characters: [{ index: 0, username: "bob", server_url: "https://s1.example/" }],
      get_all_bot_statuses: { 0: "Stopped" },
    });
    connectionStore.setState({ mobileMode: "local" });
    const parts = createStateParts();
    parts.serverData.setState({ botStatuses: { 0: "Running" }, characters: [{ index: 0, username: "bob", server_url: "" }], selectedCharacter: 0, isLoggedIn: true });
    await parts.transportMode.getState().setMobileMode("link");
    expect(sent.map((c) => c.cmd)).toEqual(["stop_all_bots"]);
    expect(connectionStore.getState().mobileMode).toBe("link");
    expect(parts.transportMode.getState()).toMatchObject({ transportMode: "local", fleetUrl: "" });
    expect(parts.serverData.getState()).toMatchObject({ characters: [], selectedCharacter: null, isLoggedIn: false, botStatuses: {} });

    // Unchanged: nothing at all.
    await parts.transportMode.getState().setMobileMode("link");
    expect(sent).toHaveLength(1);

    await parts.transportMode.getState().setMobileMode("local");
    expect(sent.map((c) => c.cmd)).toEqual(["stop_all_bots", "get_characters", "get_all_bot_statuses"]);
    expect(parts.serverData.getState().characters).toHaveLength(1);
    await parts.transportMode.getState().setMobileMode(null);
    expect(connectionStore.getState().mobileMode).toBeNull();
    // Nothing ran, so nothing is stopped.
    expect(sent.filter((c) => c.cmd === "stop_all_bots")).toHaveLength(1);
  });
});

describe("connecting to the maker's service", () => {
  it("refuses any other host before sending anything", async () => {
    const sent = installProgram({ get_account_token: "tok" });
    const fetcher = vi.fn(async () => new Response("{}"));
    const parts = createStateParts({ fetcher });
    for (const address of ["https://evil.example", "http://tovik-sf.app", "https://tovik-sf.app.evil.example"]) {
      await parts.transportMode.getState().connectFleet(address);
      expect(parts.transportMode.getState().lastConnectError).toBe(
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
    const parts = createStateParts({ fetcher });
    await parts.transportMode.getState().connectFleet("https://tovik-sf.app/");
    expect(parts.transportMode.getState()).toMatchObject({
      transportMode: "remote",
      fleetUrl: "https://tovik-sf.app",
    });
    expect(parts.serverData.getState()).toMatchObject({
      isLoggedIn: true,
      selectedCharacter: 0,
      characters: [{ username: "bob", server_url: "", index: 0 }],
    });
    await expect(callCommand("get_fortress_view", { index: 0 })).resolves.toBe(42);
    await parts.transportMode.getState().connectFleet("");
    expect(parts.transportMode.getState().transportMode).toBe("local");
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
    const parts = createStateParts({ fetcher }, {}, () => shell);
    await parts.transportMode.getState().connectFleet("https://tovik-sf.app");
    const toast = parts.toasts.getState().toasts.at(-1)!;
    expect(toast.type).toBe(type);
    if (signedOut) {
      expect(toast.message).toBe("Your sign-in has expired. Please sign in again.");
      expect(sent.map((c) => c.cmd)).toContain("account_sign_out");
      expect(connectionStore.getState().webSignedIn).toBe(false);
      expect(parts.transportMode.getState().lastConnectError).toBeNull();
    } else {
      expect(toast.message).toMatch(/^Could not connect: /);
      expect(sent.map((c) => c.cmd)).not.toContain("account_sign_out");
      expect(connectionStore.getState().webSignedIn).toBe(true);
    }
    expect(parts.transportMode.getState().transportMode).toBe("local");
  });
});
