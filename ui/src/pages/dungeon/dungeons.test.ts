import { describe, expect, it } from "vitest";
import type { DungeonTable } from "../../lib/game/gameData";
import { dungeonCard, dungeonTableKey, lockedLast } from "./dungeons";

const monsters = (n: number) => Array.from({ length: n }, (_, i) => ({ monster_id: 100 + i, name: `Boss_${i + 1}` }));
const table = {
  Tower: { levels: 100, monsters: monsters(100) },
  Desecrated_Catacombs: { levels: 10, monsters: monsters(10) },
  Twister: { levels: 1000, monsters: monsters(3) },
  Training_Camp: {},
} as unknown as DungeonTable;

describe("dungeon cards", () => {
  it("Open with all ten beaten is a green bar with the Open badge", () => {
    const card = dungeonCard("DesecratedCatacombs", { Open: { finished: 10 } }, false, table);
    expect([card.state, card.percent, card.colour, card.boss]).toEqual(["Open", 100, "#30D158", "Boss 10"]);
  });

  it("shadow names take the prefix, the twister and the loop never", () => {
    expect(dungeonTableKey("Twister", true)).toBe("Twister");
    expect(dungeonTableKey("ContinuousLoopofIdols", true)).toBe("ContinuousLoopofIdols");
    expect(dungeonTableKey("Easteros", true)).toBe("Shadow_Osteros");
    expect(dungeonTableKey("Unheard", false)).toBe("Unheard");
  });

  it("a dungeon without figures shows its progress without names or a level count", () => {
    const camp = dungeonCard("TrainingCamp", { Open: { finished: 4 } }, false, table);
    expect([camp.levels, camp.percent, camp.boss, camp.beaten, camp.state]).toEqual([10, 40, "", 4, "Open"]);
    const twister = dungeonCard("Twister", { Open: { finished: 3 } }, false, {});
    expect([twister.levels, twister.percent]).toEqual([1000, 0.3]);
    expect(dungeonCard("Portal", "Finished", false, table).percent).toBe(100);
  });

  it("shadow colours and locked entries last", () => {
    expect(dungeonCard("Twister", { Open: { finished: 2 } }, true, table).colour).toBe("#BF5AF2");
    expect(lockedLast({ A: "Locked", B: { Open: { finished: 1 } }, C: "Finished" }).map(([k]) => k)).toEqual(["B", "C", "A"]);
  });
});
