import { describe, expect, it } from "vitest";
import { actionCard, journeyChip, journeyStation, mirrorCell, repairLayout, sortRows, untilCell, feedKind, feedAge, defaultLayout } from "./overview";

const now = Date.parse("2026-01-01T12:00:00Z");
const iso = (ms: number) => new Date(now + ms).toISOString();

describe("the current action card", () => {
  it.each([
    ["no action", undefined, { title: "Idle", percent: 0, eta: "-" }],
    ["a guard shift half done", { current_action: { CityGuard: { hours: 2, busy_until: iso(3_600_000) } } },
      { title: "City Guard", status: "Working", percent: 50, eta: "1h 0m 0s", detail: "Shift 2h" }],
    ["a shift of zero hours counts one", { current_action: { CityGuard: { hours: 0, busy_until: iso(1_800_000) } } },
      { status: "Working", percent: 50 }],
    ["an ended shift", { current_action: { CityGuard: { hours: 1, busy_until: iso(-1) } } }, { status: "Ready", percent: 100, eta: "Ready" }],
    ["a quest of unknown length", { current_action: { Quest: { quest_idx: 2, busy_until: iso(5_000) } }, quests: [] },
      { title: "Quest", status: "Questing", percent: 50, eta: "5s" }],
    ["a quest by its length", { current_action: { Quest: { quest_idx: 0, busy_until: iso(30_000) } }, quests: [{ base_length: 120 }] },
      { percent: 75, eta: "30s" }],
    ["an expedition without a run", { current_action: "Expedition", expeditions: { active: null } }, { status: "Finishing up" }],
    ["an expedition floor clamped, with a target", { current_action: "Expedition",
      expeditions: { active: { current_floor: 14, target_current: 3, target_amount: 5 } } },
      { status: "Active", percent: 100, eta: "Active", detail: "Stage 10/10 · Target 3/5" }],
  ])("%s", (_name, tavern, expected) => {
    expect(actionCard(tavern as Record<string, unknown> | undefined, now)).toMatchObject(expected);
  });
});

describe("the journey", () => {
  it.each([
    ["Arena fight vs X", 1], ["Scrapbook", 1], ["Legendary dungeon", 2], ["Hydra attack", 3],
    ["Collecting souls", 4], ["Feeding pets", 5], ["Quest 2", 0], ["City guard", 0], [undefined, 0],
  ])("%s is station %i", (task, station) => {
    expect(journeyStation(task)).toBe(station);
  });
  it("shows the station's label while resting and the floor during an expedition", () => {
    expect(journeyChip("Waiting for the next tasks")).toBe("Quests");
    expect(journeyChip("All tasks done")).toBe("Quests");
    expect(journeyChip("Expedition", 4)).toBe("Expedition · Floor 4");
  });
});

describe("the accounts table", () => {
  it("repairs a stored layout: unknown ids out, missing columns back, widths clamped, name shown", () => {
    const layout = repairLayout({ order: ["level", "bogus", "name"], hidden: ["name", "guild"], widths: { name: 20, level: 900, guild: "x" } });
    expect(layout.order.slice(0, 4)).toEqual(["level", "class", "name", "guild"]);
    expect(layout.order).toHaveLength(defaultLayout().order.length);
    expect(layout.hidden).toContain("guild");
    expect(layout.hidden).toContain("thirst");
    expect(layout.hidden).not.toContain("name");
    expect(layout.widths).toEqual({ name: 48, level: 600 });
    expect(repairLayout("junk")).toEqual(defaultLayout());
  });

  const rows = [
    { index: 0, name: "b", level: 10, busy_until: 0, backpack_used: 1, backpack_total: 0 },
    { index: 1, name: "A", level: 30, busy_until: iso(60_000), backpack_used: 5, backpack_total: 10 },
    { index: 2, username: "c", level: 10, busy_until: "junk", backpack_used: 2, backpack_total: 2 },
  ];
  it.each([
    ["level", true, [1, 2, 0]],
    ["name", false, [1, 0, 2]],
    ["busy_until", false, [1, 0, 2]],
    ["bag", true, [2, 1, 0]],
  ])("sorts by %s (descending %s), ties by index", (column, descending, order) => {
    expect(sortRows(rows, column as string, descending as boolean).map((r) => r.index)).toEqual(order);
  });

  it("writes times, mirror pieces and feed ages", () => {
    expect([untilCell(undefined, now), untilCell("junk", now), untilCell(iso(-5), now), untilCell(iso(62_000), now)]).toEqual(
      ["-", "-", "Ready", "1m 2s"]);
    expect([mirrorCell(15), mirrorCell(4)]).toEqual(["13/13", "4/13"]);
    expect([feedAge(now - 59_000, now), feedAge(now - 3_599_000, now), feedAge(now - 7_200_000, now), feedAge(now - 2 * 86_400_000, now)]).toEqual(
      ["59s", "59m", "2h", "2d"]);
  });

  it.each([
    ["Scrapbook fight won", "Scrapbook"], ["Won the battle", "Fights"], ["+12 honor", "Honour"], ["Found gold", "Gold"],
    ["+150 XP", "XP"], ["Spent a mushroom", "Mushrooms"], ["New item", "Items"], ["Upgraded the fortress", "Progress"], ["Hello", "Other"],
  ])("the feed kind of %s is %s", (message, kind) => {
    expect(feedKind(message)).toBe(kind);
  });
});
