import { describe, expect, it } from "vitest";
import { logSource, moduleKindLabel } from "./modules";

describe("a log line's source", () => {
  it("names a bot module as the module table does and keeps every other path", () => {
    const cases: Array<[string, string]> = [
      ["tovik_sf_lib::bot::quest", "Quest"],
      ["tovik_sf_lib::bot::dice_game", "Dice Game"],
      ["tovik_sf_lib::bot::legendary_dungeon::bookkeeping", "Legendary Dungeon"],
      ["tovik_sf_lib::bot::item::selling", "Items"],
      ["tovik_sf_lib::bot::cityguard", "City Guard"],
      ["tovik_sf_lib::bot::diag", "tovik_sf_lib::bot::diag"],
      ["tovik_sf_lib::bot", "tovik_sf_lib::bot"],
      ["tovik_sf_lib::commands::items", "tovik_sf_lib::commands::items"],
      ["", ""],
    ];
    for (const [target, shown] of cases) expect(logSource(target), target).toBe(shown);
  });

  it("names the kinds the server-start opening holds back by their modules", () => {
    const kinds = ["pet", "class_world", "legendary", "world_boss", "dice", "arena", "unheard_of"];
    expect(kinds.map(moduleKindLabel)).toEqual(["Pets", "Class World", "Legendary Dungeon", "World Boss", "Dice Game", "Combat", "unheard_of"]);
  });
});
