import { describe, expect, it } from "vitest";
import { collectableEstimate, FORTRESS_BUILDINGS, fortressBlocked, levelGate, pitState, UNDERWORLD_BUILDINGS, underworldBlocked } from "./buildings";

import { BUILDINGS } from "../settings/editors";

const fortressRow = (id: string) => FORTRESS_BUILDINGS.find((b) => b.id === id)!;
const underRow = (id: string) => UNDERWORLD_BUILDINGS.find((b) => b.id === id)!;
const levels = (entries: Record<string, number>) =>
  Object.fromEntries(Object.entries(entries).map(([id, level]) => [id, { level }]));

describe("fortress blocked reasons", () => {
  const all = { Fortress: 20, Barracks: 5, ArcheryGuild: 5, MagesTower: 7, Wall: 4 };
  it.each([
    ["Barracks", { ...all, Barracks: 20 }, "Already at the Fortress's level: raise the Fortress first"],
    ["GemMine", { ...all, GemMine: 20 }, ""],
    ["GemMine", { ...all, Fortress: 19, GemMine: 19 }, "Already at the Fortress's level: raise the Fortress first"],
    ["Smithy", { ...all, Smithy: 3, Wall: 0 }, "Needs the Barracks, Archery Guild, Mages' Tower and Wall first"],
    ["MagesTower", { Fortress: 5 }, "Needs Fortress level 7"],
    ["Fortress", { Fortress: 20 }, ""],
  ])("%s with %j", (id, state, reason) => {
    expect(fortressBlocked(fortressRow(id), levels(state), false)).toBe(reason);
  });

  it("the gem mine waits for a running search", () => {
    expect(fortressBlocked(fortressRow("GemMine"), levels({ ...all, GemMine: 3 }), true)).toBe("A gem search is running in it");
  });
});

describe("underworld blocked reasons", () => {
  const at15 = Object.fromEntries(UNDERWORLD_BUILDINGS.map((b) => [b.id, 15]));
  it("the gold pit past the heart, and held back by one building at 14", () => {
    const state = { ...at15, HeartOfDarkness: 20, GoldPit: 20 };
    expect(underworldBlocked(underRow("GoldPit"), levels(state), "")).toBe("");
    expect(underworldBlocked(underRow("GoldPit"), levels({ ...state, Keeper: 14 }), "")).toBe(
      "Already at the Heart of Darkness's level: raise it first",
    );
  });

  it("another upgrade blocks everything else", () => {
    expect(underworldBlocked(underRow("Gate"), levels(at15), "Keeper")).toBe("Another upgrade is running");
    expect(underworldBlocked(underRow("Keeper"), levels(at15), "Keeper")).toBe(
      "Already at the Heart of Darkness's level: raise it first",
    );
  });
});

describe("pits and gate", () => {
  it("900 of 1,000 at 50 per hour is full in 2h 0m; at the limit it is full", () => {
    expect(pitState(900, 1000, 50)).toEqual({ full: false, fullIn: "2h 0m" });
    expect(pitState(1000, 1000, 50).full).toBe(true);
  });

  it("estimates grow with time and stop at the pit", () => {
    const hour = 3_600_000;
    expect(collectableEstimate(100, 36, 1000, 0, hour)).toBe(136);
    expect(collectableEstimate(990, 36, 1000, 0, hour)).toBe(1000);
    expect(collectableEstimate(990, 36, 1000, 0, hour, false)).toBe(1026);
    expect(collectableEstimate(5, null, 1000, 0, hour)).toBe(5);
  });

  it.each([
    [25, 24, { toGo: 1, percent: 96 }],
    [25, 0, null],
    [25, 25, null],
    [0, 10, null],
  ])("required %d at level %d", (required, level, gate) => {
    expect(levelGate(required, level)).toEqual(gate);
  });
});

describe("building names", () => {
  it.each([
    ["fortress", FORTRESS_BUILDINGS],
    ["underworld", UNDERWORLD_BUILDINGS],
  ] as const)("the %s page names every building as the settings' editors do", (table, rows) => {
    const editor = new Map(BUILDINGS[table].map((b) => [b.value, b.label]));
    expect(rows.map((r) => r.id).sort()).toEqual([...editor.keys()].sort());
    for (const row of rows) if (row.id !== "LaborersQuarters") expect(row.label, row.id).toBe(editor.get(row.id));
  });
  it("the quarters are the fortress page's Laborer's Quarters and the settings' Laborers' Quarters", () => {
    expect(fortressRow("LaborersQuarters").label).toBe("Laborer's Quarters");
    expect(BUILDINGS.fortress.find((b) => b.value === "LaborersQuarters")?.label).toBe("Laborers' Quarters");
  });
});
