// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { everyWhileVisible } from "../state/everyWhileVisible";
import { startPolling } from "./poller";
import { createStateParts } from "../testing/stateParts";

let visibility: DocumentVisibilityState = "visible";

function setVisibility(next: DocumentVisibilityState) {
  visibility = next;
  document.dispatchEvent(new Event("visibilitychange"));
}

beforeEach(() => {
  vi.useFakeTimers();
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (globalThis as Record<string, unknown>).webkit;
});

function programCounting() {
  const counts: Record<string, number> = {};
  const bridge = {
    postMessage: async (message: unknown) => {
      const { cmd } = message as { cmd: string };
      counts[cmd] = (counts[cmd] ?? 0) + 1;
      if (cmd === "get_all_bot_statuses") return { 0: "Running" };
      if (cmd === "poll") return { statuses: { 0: "Running" } };
      return cmd === "get_account_overviews" || cmd === "drain_activity_events" ? [] : null;
    },
  };
  (globalThis as Record<string, unknown>).webkit = { messageHandlers: { tovik: bridge } };
  return counts;
}

describe("the dashboard's polling", () => {
  it("polls every 30 s while hidden with a bot running, and at once when shown", async () => {
    const counts = programCounting();
    const store = createStateParts().serverData;
    store.setState({ selectedCharacter: 0, botStatuses: { 0: "Running" } });
    const stop = startPolling(store);
    await vi.advanceTimersByTimeAsync(0);
    setVisibility("hidden");
    await vi.advanceTimersByTimeAsync(0);
    const before = counts.poll ?? 0;
    await vi.advanceTimersByTimeAsync(29_000);
    expect(counts.poll ?? 0).toBe(before);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(counts.poll).toBe(before + 1);
    const states = counts.get_game_state ?? 0;
    setVisibility("visible");
    await vi.advanceTimersByTimeAsync(0);
    expect(counts.get_game_state).toBe(states + 1);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(counts.poll).toBe(before + 2);
    // The side bar's tasks come with every status refresh, the header's with a fresh selection.
    expect(counts.get_all_current_tasks).toBe(counts.get_all_bot_statuses);
    expect(counts.get_current_task).toBe(counts.get_game_state);
    stop();
  });
});

describe("everyWhileVisible", () => {
  it("stops while hidden and runs at once when visible again", () => {
    const fn = vi.fn();
    const stop = everyWhileVisible(fn, 1_000);
    vi.advanceTimersByTime(2_000);
    expect(fn).toHaveBeenCalledTimes(2);
    setVisibility("hidden");
    vi.advanceTimersByTime(5_000);
    expect(fn).toHaveBeenCalledTimes(2);
    setVisibility("visible");
    expect(fn).toHaveBeenCalledTimes(3);
    stop();
    vi.advanceTimersByTime(5_000);
    expect(fn).toHaveBeenCalledTimes(3);
  });
});
