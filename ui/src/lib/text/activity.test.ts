import { describe, expect, it } from "vitest";
import { activityLine, activityParams } from "./activity";
import { anonymousName } from "./anonymous";

describe("the feed's lines", () => {
  it("reads the program's [name, value] pairs, and an object as it is", () => {
    expect(activityParams([["resource", "Wood"], ["xp", "12"], ["bad"], [3, "x"]])).toEqual({ resource: "Wood", xp: "12" });
    expect(activityParams({ xp: 12, who: null })).toEqual({ xp: "12", who: "" });
    expect(activityParams([])).toBeUndefined();
    expect(activityParams("Wood")).toBeUndefined();
  });

  it.each([
    ["Collected {resource}", [["resource", "Wood"]], "Collected Wood"],
    [
      "Won an Arena fight against {opponent} (+{xp} XP)",
      [["opponent", "Grom"], ["xp", "1500"]],
      "Won an Arena fight against Grom (+1500 XP)",
    ],
    [
      "Session report: {duration} | Silver {silver:+} | Mushrooms {mush:+}",
      [["duration", "1h 2m 3s"], ["silver", "250"], ["mush", "-3"]],
      "Session report: 1h 2m 3s | Silver +250 | Mushrooms -3",
    ],
    ["Silver {silver:+}", [["silver", "0"]], "Silver +0"],
    ["Left alone: {missing} and {n}", [], "Left alone: {missing} and {n}"],
    // Buildings by the names their pages show, not the program's identifiers.
    ["Upgrading {building} to level {level}", [["building", "LaborersQuarters"], ["level", "13"]], "Upgrading Laborer's Quarters to level 13"],
    ["Upgrading {building} to level {level} (Underworld)", [["building", "GoldPit"], ["level", "4"]], "Upgrading Gold Pit to level 4 (Underworld)"],
    ["Upgrading {building} to level {level}", [["building", "SkyForge"], ["level", "2"]], "Upgrading Sky Forge to level 2"],
  ])("%s", (message, pairs, line) => {
    expect(activityLine({ message, params: activityParams(pairs) }, "en", false)).toBe(line);
  });

  it("fills the count and masks names in anonymous mode", () => {
    expect(activityLine({ message: "+{n} XP gained", count: 1500 }, "en", false)).toBe("+1.5K XP gained");
    const line = activityLine(
      { message: "{player} attacked {guild}", params: { player: "Grom", guild: "Iron Fist" } },
      "en",
      true,
    );
    expect(line).toBe(`${anonymousName("Grom", "player", true)} attacked ${anonymousName("Iron Fist", "guild", true)}`);
    expect(line).not.toMatch(/Grom|Iron/);
  });
});
