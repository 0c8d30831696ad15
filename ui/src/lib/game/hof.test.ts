import { describe, expect, it } from "vitest";
import { chooseDungeon, comparisonSplit, levelAbove, PageLoads, replayHealth, replayStepMs, simulationRequest, winBadgeTone } from "./hof";

describe("hall of fame and profile", () => {
  it("eleven levels above shows +11, ten nothing", () => {
    expect(levelAbove(111, 100)).toBe("+11");
    expect(levelAbove(110, 100)).toBe("");
  });

  it("win chance 35 warns, 34 is an error, 60 a success", () => {
    expect([60, 35, 34].map(winBadgeTone)).toEqual(["success", "warning", "error"]);
    expect(comparisonSplit(0, 0)).toBe(0.5);
  });

  it("a page asked while one loads is ignored", async () => {
    const loads = new PageLoads();
    let release = () => {};
    const first = loads.run(() => new Promise<void>((r) => (release = r)));
    expect(loads.loading).toBe(true);
    expect(await loads.run(async () => {})).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(await loads.run(async () => {})).toBe(true);
  });
});

describe("simulation", () => {
  it.each([
    [41, 260],
    [16, 420],
    [15, 650],
  ])("%d rounds replay at %d ms", (rounds, ms) => {
    expect(replayStepMs(rounds)).toBe(ms);
  });

  it("a list without the chosen dungeon picks the first; a shadow dungeon is not its light namesake", () => {
    const list = [{ kind: "light", key: "a" }, { kind: "light", key: "b" }, { kind: "shadow", key: "a" }];
    expect(chooseDungeon(list, "light:b")).toBe(list[1]);
    expect(chooseDungeon(list, "shadow:a")).toBe(list[2]);
    expect(chooseDungeon(list, "light:gone")).toBe(list[0]);
    expect(chooseDungeon([], "light:gone")).toBeNull();
  });

  it("the dungeon target names the dungeon and floor; others do not", () => {
    expect(simulationRequest("dungeon", true, { key: "Tower", kind: "light" }, { floor: 4 })).toEqual({
      target: "dungeon", with_companions: true, dungeon_kind: "light", dungeon_key: "Tower", stage: 4,
    });
    expect(simulationRequest("arena", false, { key: "Tower" }, null)).toEqual({ target: "arena", with_companions: false });
  });

  it("replay health: both full before a round, attacker and defender after", () => {
    const result = {
      left_fighters: [{ max_health: 100 }],
      right_fighters: [{ max_health: 80 }],
      rounds: [{ attacker: "Right", attacker_hp: 80, defender_hp: 70 }],
    };
    expect(replayHealth(result, 0)).toEqual({ left: 100, right: 80 });
    expect(replayHealth(result, 1)).toEqual({ left: 70, right: 80 });
  });
});
