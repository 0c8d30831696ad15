import { describe, expect, it } from "vitest";
import { eventsCell, journeyChip } from "../game/overview";
import { gameName, readableName } from "./names";

describe("game names as shown", () => {
  it.each([
    ["SprawlingJungle", "Sprawling Jungle"],
    ["CityOfIntrigues", "City of Intrigues"],
    ["City_of_Intrigues", "City of Intrigues"],
    ["TidyToiletTime", "Tidy Toilet Time"],
    ["BattleMage", "Battle Mage"],
    ["DrinkBeer", "Drink Beer"],
    ["ExceptionalXP", "Exceptional XP"],
    ["TwistedFloor12", "Twisted Floor 12"],
    ["The_3rd_League_of_Superheroes", "The 3rd League of Superheroes"],
    ["Warrior", "Warrior"],
    ["All tasks done - waiting", "All tasks done - waiting"],
    ["Reconnecting... (Timeout)", "Reconnecting... (Timeout)"],
  ])("%s reads %s", (raw, shown) => {
    expect(readableName(raw)).toBe(shown);
  });

  it("uses the item and rune tables before parting words", () => {
    expect(gameName("FootWear")).toBe("Boots");
    expect(gameName("QuickSandGlass")).toBe("Quicksand Glass");
    // The game's own German word is not shown as such.
    expect(gameName("Gral")).toBe("Grail");
    expect(gameName("ColdResistence")).toBe("Cold Resist");
    expect(gameName({ Potion: { typ: "Strength" } })).toBe("Potion");
    expect(gameName({ SprawlingJungle: {} })).toBe("Sprawling Jungle");
    expect(gameName(undefined, "Unknown")).toBe("Unknown");
    expect(gameName(7)).toBe("");
  });

  it("reaches the account table's events and the journey chip", () => {
    expect(eventsCell(["TidyToiletTime", "ExceptionalXPEvent"])).toBe("Tidy Toilet Time, Exceptional XP");
    expect(journeyChip("DrinkBeer")).toBe("Drink Beer");
  });
});
