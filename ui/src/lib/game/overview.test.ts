import { describe, expect, it } from "vitest";
import {
  actionCard, journeyChip, journeyStation, mirrorCell, repairLayout, sortRows, untilCell, feedKind, feedAge, defaultLayout,
  cityGuardNotice, draggedWidth, expeditionView, moveColumn, onCityGuardShift, runningPreset, sparkValues, toggleColumn,
  welcomeDue, withWidth, liveEvents,
} from "./overview";
import { defaultBotConfig } from "../settings/botDefaults";
import { presetConfig, PRESETS } from "../settings/presets";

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

describe("the column chooser and widths", () => {
  it("moves a column one place, never past either end, and keeps the locked column shown", () => {
    const layout = defaultLayout();
    expect(moveColumn(layout, "guild", -1).order.slice(0, 2)).toEqual(["guild", "name"]);
    expect(moveColumn(layout, "name", -1)).toBe(layout);
    expect(moveColumn(layout, "class", 1)).toBe(layout);
    expect(toggleColumn(layout, "name")).toBe(layout);
    expect(toggleColumn(layout, "guild").hidden).toContain("guild");
    expect(toggleColumn(toggleColumn(layout, "thirst"), "guild").hidden).not.toContain("thirst");
  });

  it("takes a dragged width rounded between 48 and 600 px, and a double-click removes it", () => {
    expect([draggedWidth(100, 20.4), draggedWidth(100, -90), draggedWidth(500, 300)]).toEqual([120, 48, 600]);
    const wide = withWidth(defaultLayout(), "guild", 120);
    expect(wide.widths).toEqual({ guild: 120 });
    expect(withWidth(wide, "guild", null).widths).toEqual({});
  });
});

describe("the quick actions", () => {
  it.each([
    [null, null],
    ["started", { message: "On the town watch ({hours}h)", type: "success", hours: 3 }],
    ["collected", { message: "Collected the finished shift; the next one starts shortly", type: "success" }],
    ["already", { message: "Already on the town watch", type: "info" }],
    ["waiting", { message: "Busy right now: the town watch starts as soon as it is free", type: "info" }],
  ])("the city-guard outcome %s", (outcome, notice) => {
    expect(cityGuardNotice(outcome, 3)).toEqual(notice);
  });

  it("is on watch only during a shift that has not ended", () => {
    const guard = (ms: number) => ({ current_action: { CityGuard: { hours: 1, busy_until: iso(ms) } } });
    expect([onCityGuardShift(guard(60_000), now), onCityGuardShift(guard(-1), now), onCityGuardShift({ current_action: "Idle" }, now)]).toEqual(
      [true, false, false]);
  });

  it("names the running preset: the last applied one while it matches, else the first match, else none", () => {
    const [first, second] = PRESETS;
    expect(runningPreset(presetConfig(second.name)!, null)?.name).toBe(second.name);
    // A stored name that no longer matches loses to the preset the settings are.
    expect(runningPreset(presetConfig(second.name)!, first.name)?.name).toBe(second.name);
    const own = { ...defaultBotConfig(), cityguard_hours: 7, beer_buy_amount: 9 };
    expect(runningPreset(own, first.name)).toBeNull();
  });
});

describe("the character card and the expedition card", () => {
  it("draws a line from the last 24 snapshots once there are two", () => {
    const snapshots = Array.from({ length: 30 }, (_, i) => ({ level: i, silver: "x" }));
    expect(sparkValues(snapshots, "level")).toEqual(Array.from({ length: 24 }, (_, i) => i + 6));
    expect(sparkValues(snapshots, "silver")?.every((v) => v === 0)).toBe(true);
    expect([sparkValues([{ level: 1 }], "level"), sparkValues(undefined, "level")]).toEqual([null, null]);
  });

  const open = (active: unknown, available: unknown[] = []) => ({ expeditions: { start: iso(-60_000), end: iso(60_000), available, active } });
  it.each([
    ["outside the period", { expeditions: { start: iso(60_000), end: iso(120_000), active: null } }, { kind: "closed" }],
    ["offers only", open(null, [{}, {}]), { kind: "offers", count: 2 }],
    ["encounters", open({ floor_stage: 1, current_floor: 3 }), { stage: "Encounters", waiting: null, floor: 3 }],
    ["a boss", open({ floor_stage: 2 }), { stage: "Boss Fight" }],
    ["waiting", open({ floor_stage: 4, current_floor: 4, busy_until: iso(125_500) }), { stage: "Waiting", waiting: "2m 6s" }],
    ["finished", open({ floor_stage: 4, current_floor: 10 }), { stage: "Finished" }],
    ["ready for the next floor", open({ floor_stage: 4, current_floor: 5, busy_until: iso(-1) }), { stage: "Ready" }],
    ["an unknown stage", open({ floor_stage: 9 }), { stage: "Unknown" }],
    ["the target and the items found", open({ floor_stage: 1, target_thing: "Dragon", target_current: 2, target_amount: 5, heroism: 40, items: [null, "Cake", null, { Key: 1 }] }),
      { target: { name: "Dragon", current: 2, amount: 5 }, heroism: 40, items: ["Cake", "Key"] }],
  ])("%s", (_name, tavern, expected) => {
    expect(expeditionView(tavern, now)).toMatchObject(expected);
  });
});

describe("the welcome banner", () => {
  it("shows until dismissed, and counts unreadable storage as dismissed", () => {
    expect(welcomeDue(() => null)).toBe(true);
    expect(welcomeDue(() => "1")).toBe(false);
    expect(welcomeDue(() => { throw new Error("denied"); })).toBe(false);
  });
});

describe("the live events", () => {
  const span = { start: iso(-60_000), close: iso(60_000), end: iso(60_000) };
  it.each([
    ["none outside their windows", { legendary_dungeon: { ...span, start: iso(1_000) }, hellevator: { start: iso(-9_000), end: iso(-1) } }, []],
    ["a legendary run and an open hellevator", { legendary_dungeon: { ...span, active: { current_floor: 4, current_hp: 800, max_hp: 1000, stage: "DoorSelect", healing_start: iso(-5), keys: 5 } },
      hellevator: { ...span, active: null } },
      [{ event: "legendary", run: { floor: 4, hp: "800/1000", keys: 5 } }, { event: "hellevator", run: null }]],
    ["a healing run and a climb", { legendary_dungeon: { ...span, active: { current_floor: 2, stage: "Healing" } },
      hellevator: { ...span, active: { current_floor: 7, points: 30, key_cards: 2 } } },
      [{ event: "legendary", run: { floor: 2, hp: "healing", keys: 0 } }, { event: "hellevator", run: { floor: 7, points: 30, keyCards: 2 } }]],
  ])("%s", (_name, state, expected) => {
    expect(liveEvents(state, now)).toEqual(expected);
  });
});
