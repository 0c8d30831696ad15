import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts } from "../testing/stateParts";
import { overviewEntries } from "./activityFeed";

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
    const parts = createStateParts();
    await parts.serverData.getState().refreshAccountOverviews();
    rows[0] = { ...rows[0], level: 10 };
    await parts.serverData.getState().refreshAccountOverviews();
    expect(parts.feed.getState().activityLog).toEqual([]);
    rows[0] = { ...rows[0], running: true, experience: 950 };
    await parts.serverData.getState().refreshAccountOverviews();
    expect(parts.feed.getState().activityLog.map((e) => [e.message, e.count, e.char])).toEqual([["+{n} XP gained", 50, "bob"]]);
  });

  it("counts a level-up's experience from the level's end the rows give", async () => {
    const row = { index: 0, username: "bob", logged_in: true, running: true, level: 9, experience: 900, next_level_xp: 1000 };
    const rows = [row];
    installProgram({ get_account_overviews: () => rows, drain_activity_events: [] });
    const parts = createStateParts();
    await parts.serverData.getState().refreshAccountOverviews();
    rows[0] = { ...row, level: 10, experience: 50, next_level_xp: 1200 };
    await parts.serverData.getState().refreshAccountOverviews();
    expect(parts.feed.getState().activityLog.map((e) => [e.message, e.count])).toEqual([["Reached level {n}", 10], ["+{n} XP gained", 150]]);
  });
});
