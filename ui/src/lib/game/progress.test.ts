import { describe, expect, it } from "vitest";
import { inPeriod, kindBreakdown, kindStyle, periodTotals, pursuitBadge, thinPoints, weakestResistance } from "./progress";

const now = Date.UTC(2026, 0, 10, 12);
const at = (hoursAgo: number) => new Date(now - hoursAgo * 3_600_000).toISOString();

describe("summary totals", () => {
  it("Last 1h with only older fights gives zeros, not the no-data text", () => {
    const records = [{ kind: "arena", won: true, xp: 5, timestamp: at(3) }];
    const kept = inPeriod(records, 1, now);
    expect(kept).toEqual([]);
    expect(periodTotals(kept)).toMatchObject({ battles: 0, rate: 0, gold: 0 });
    expect(inPeriod(records, 6, now)).toHaveLength(1);
  });

  it("silver 250 with gold 9 counts 2 gold; gold alone counts as it is", () => {
    const records = [
      { kind: "arena", won: true, silver: 250, gold: 9, timestamp: at(0) },
      { kind: "arena", won: false, gold: 3, timestamp: at(0) },
      { kind: "dungeon", won: true, timestamp: at(0) },
    ];
    const [arena] = kindBreakdown(records);
    expect(arena).toMatchObject({ kind: "arena", battles: 2, wins: 1, gold: 5, rate: 50 });
    expect(periodTotals(records).gold).toBe(5);
  });
});

describe("tables and texts", () => {
  it.each([
    ["fortress", "battles", "Fortress", "#64748b", "ui/sprites_fortress_fight_icon"],
    ["fortress", "summary", "Fortress", "#f59e0b", "ui/sprites_fortress_fight_icon"],
    ["legendary_dungeon", "summary", "Legendary Dungeon", "#fbbf24", "ui/sprites_travelingdungeon_menu_icon"],
    ["mystery", "battles", "Battle", "#94a3b8", "ui/sprites_icon_fight"],
    ["other", "summary", "Other", "#64748b", "ui/sprites_icon_fight"],
  ] as const)("%s on %s", (kind, tab, label, colour, picture) => {
    expect(kindStyle(kind, tab)).toMatchObject({ label, colour, picture });
    expect(kindStyle(kind, tab).icon).not.toBe("");
  });

  it("resistances 10, 10, 20 are weakest in Fire; unknown pursuits come from play", () => {
    expect(weakestResistance({ fire_res: 10, cold_res: 10, light_res: 20 })).toBe("Fire");
    expect(weakestResistance({ fire_res: 30, cold_res: 10, light_res: 5 })).toBe("Light");
    expect(["nudge", "costly", "passive", "manual", "odd"].map(pursuitBadge)).toEqual(["Steered", "Opt-in", "From play", "Manual", "From play"]);
  });
});

describe("chart thinning", () => {
  it("2,000 points keep at most 801, each run's extremes in time order, and the last", () => {
    const points = Array.from({ length: 2000 }, (_, i) => ({ t: i, v: Math.sin(i / 7) * 100 + (i % 3) }));
    const kept = thinPoints(points);
    expect(kept.length).toBeLessThanOrEqual(801);
    expect(kept[kept.length - 1]).toBe(points[1999]);
    expect(kept.every((p, i) => i === 0 || p.t > kept[i - 1].t)).toBe(true);
    const firstRun = points.slice(0, 5);
    expect(kept).toContain(firstRun.reduce((a, b) => (b.v > a.v ? b : a)));
  });

  it("a flat series keeps one point per run; a short one stays whole", () => {
    const flat = Array.from({ length: 1200 }, (_, i) => ({ t: i, v: 1 }));
    expect(thinPoints(flat)).toHaveLength(401);
    expect(thinPoints(flat.slice(0, 800))).toHaveLength(800);
  });
});
