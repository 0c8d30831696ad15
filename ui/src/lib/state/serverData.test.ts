import { APP_SETTINGS_DEFAULTS } from "@generated/bot_defaults";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts } from "../testing/stateParts";
import { TOAST_LIFETIME_MS } from "./toasts";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).webkit;
});

describe("characters, state and polls", () => {
  it("selects 0 when no character is left", async () => {
    installProgram({ get_characters: [] });
    const parts = createStateParts();
    parts.serverData.setState({ selectedCharacter: 3 });
    await parts.serverData.getState().syncCharacters();
    expect(parts.serverData.getState()).toMatchObject({ selectedCharacter: 0, isLoggedIn: false });
  });

  it("keeps the previous lookup when a poll's state has none", async () => {
    installProgram({
      poll: { statuses: { 0: "Running" }, tasks: { 0: "Quest" }, queue_len: 2, game_state: { character: { level: 5 } } },
    });
    const parts = createStateParts();
    parts.serverData.setState({ selectedCharacter: 0, gameState: { character: { level: 4 }, lookup: { players: { a: { player_id: 1 } } } } });
    await parts.serverData.getState().poll();
    expect(parts.serverData.getState()).toMatchObject({
      gameState: { character: { level: 5 }, lookup: { players: { a: { player_id: 1 } } } },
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
    const parts = createStateParts();
    await parts.serverData.getState().startBot(1);
    expect(parts.serverData.getState().botStatuses[1]).toEqual({ Error: "no session" });
    expect(parts.toasts.getState().toasts.map((t) => [t.message, t.type])).toEqual([["Failed to start bot: no session", "error"]]);
    expect(parts.feed.getState().activityLog[0].message).toBe("Failed to start bot: no session");
    vi.advanceTimersByTime(TOAST_LIFETIME_MS);
    expect(parts.toasts.getState().toasts).toEqual([]);
  });

  it("names the character whose bot started or stopped, masked in anonymous mode", async () => {
    installProgram({ start_bot: null, stop_bot: null });
    const parts = createStateParts();
    const server_url = "https://s1.example/";
    parts.serverData.setState({ selectedCharacter: 0, characters: [{ index: 0, username: "Ann", server_url }, { index: 1, username: "Bob", server_url }] });
    await parts.serverData.getState().startBot(1);
    await parts.serverData.getState().stopBot(0);
    parts.preferences.setState({ anonymousMode: true });
    await parts.serverData.getState().startBot(0);
    // A character the page does not know keeps the plain text.
    await parts.serverData.getState().stopBot(5);
    const shown = parts.toasts.getState().toasts.map((t) => [t.message, t.type]);
    expect(shown.slice(0, 2)).toEqual([["Bot started: Bob", "success"], ["Bot stopped: Ann", "info"]]);
    expect(shown[2][0]).toMatch(/^Bot started: Player-[a-z0-9]{4}$/);
    expect(shown[3]).toEqual(["Bot stopped", "info"]);
  });

  it("sends the edited configuration and does nothing without a selection for a command", async () => {
    const sent = installProgram({ start_bot: null, queue_command: 7, get_queue_status: 1 });
    const parts = createStateParts();
    await parts.serverData.getState().startBot(0);
    expect(sent[0]).toEqual({ cmd: "start_bot", args: { index: 0, config: parts.serverData.getState().botConfig } });
    expect(sent[0].args.config).toMatchObject({ config_version: 10 });
    await parts.serverData.getState().sendCommand('{"x":1}');
    expect(sent).toHaveLength(1);
    parts.serverData.setState({ selectedCharacter: 0 });
    await parts.serverData.getState().sendCommand('{"x":1}');
    expect(parts.toasts.getState().toasts.at(-1)?.message).toBe("Command queued (#7)");
    expect(parts.serverData.getState().queueLength).toBe(1);
  });
});

describe("the town watch", () => {
  it("asks with the configured hours, answers the outcome, and turns a failure into a toast and none", async () => {
    let answer: unknown = "started";
    const sent = installProgram({ request_city_guard: () => answer });
    const parts = createStateParts();
    expect(await parts.serverData.getState().requestCityGuard()).toBeNull();
    expect(sent).toHaveLength(0);
    parts.serverData.setState({ selectedCharacter: 2, botConfig: { ...parts.serverData.getState().botConfig, cityguard_hours: 4 } });
    expect(await parts.serverData.getState().requestCityGuard()).toBe("started");
    expect(sent[0]).toEqual({ cmd: "request_city_guard", args: { index: 2, hours: 4 } });
    answer = new Error("No game state");
    expect(await parts.serverData.getState().requestCityGuard()).toBeNull();
    expect(parts.toasts.getState().toasts.map((t) => [t.message, t.type])).toEqual([["City Guard failed: No game state", "error"]]);
  });
});

describe("reports and tasks", () => {
  it("sends an error report, shows the program's answer and passes a failure on", async () => {
    let fail = false;
    const sent = installProgram({
      send_error_report: () => (fail ? new Error("disk full") : "Report saved locally (server unreachable: timeout)"),
    });
    const parts = createStateParts();
    await expect(parts.serverData.getState().sendErrorReport("user", "it broke", "log")).resolves.toBe(
      "Report saved locally (server unreachable: timeout)",
    );
    expect(sent[0].args).toEqual({ username: "user", description: "it broke", logs: "log" });
    expect(parts.toasts.getState().toasts.at(-1)).toMatchObject({ type: "success", message: "Report saved locally (server unreachable: timeout)" });
    fail = true;
    await expect(parts.serverData.getState().sendErrorReport("user", "", "")).rejects.toThrow("disk full");
    expect(parts.toasts.getState().toasts.at(-1)).toMatchObject({ type: "error", message: "Failed to send report: disk full" });
  });

  it("refreshes the selected character's task alone, or every task at once", async () => {
    installProgram({ get_current_task: ({ index }: Record<string, unknown>) => `Quest ${String(index)}`, get_all_current_tasks: { 0: "A", 1: "B" } });
    const parts = createStateParts();
    await parts.serverData.getState().refreshCurrentTask();
    expect(parts.serverData.getState().currentTasks).toEqual({});
    parts.serverData.setState({ selectedCharacter: 1, currentTasks: { 0: "Old" } });
    await parts.serverData.getState().refreshCurrentTask();
    expect(parts.serverData.getState().currentTasks).toEqual({ 0: "Old", 1: "Quest 1" });
    await parts.serverData.getState().refreshAllCurrentTasks();
    expect(parts.serverData.getState().currentTasks).toEqual({ 0: "A", 1: "B" });
  });
});

describe("the application settings before the program answers", () => {
  it("hold every setting of the program's table at its default", () => {
    const settings = createStateParts().serverData.getState().appSettings;
    const differing = Object.entries(APP_SETTINGS_DEFAULTS).filter(
      ([key, value]) => !(key in settings) || JSON.stringify(settings[key]) !== JSON.stringify(value),
    );
    expect(differing).toEqual([]);
    // Also the settings no page edits, such as the skip list.
    expect(settings.skipped_characters).toEqual([]);
  });
});
