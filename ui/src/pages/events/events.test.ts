import { afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../../lib/text/i18n";
import { calculatorPercent, choosePanel, doorPicture, emptyShopText, eventCountdown, factorChip, floorBarPercent, splitDungeonWords, treatBarPercent } from "./events";

describe("events panel choice", () => {
  const boss = { world_boss: { current_segment: "Top" } };
  it.each([
    [[], boss, "empty"],
    [["world_boss"], boss, "world_boss"],
    [["world_boss", "legendary_dungeon"], {}, "legendary_dungeon"],
    [["world_boss", "hellevator"], { world_boss: null }, "hellevator"],
    [["world_boss"], {}, "empty"],
  ])("live %j with %j shows %s", (live, state, panel) => {
    expect(choosePanel(live, state)).toBe(panel);
  });
});

describe("events bars and chips", () => {
  it("an empty climb divides by one and a long treat caps at full", () => {
    expect(floorBarPercent(0, 0)).toBe(0);
    expect(floorBarPercent(30, 60)).toBe(50);
    expect(treatBarPercent(12)).toBe(100);
  });

  it.each([
    ["fight_factor", 1.0005, null],
    ["flee_chance_factor", 0.95, "red"],
    ["fight_factor", 0.95, "green"],
    ["flee_damage_factor", 1.2, "red"],
    ["flee_chance_factor", 1.2, "green"],
  ] as const)("%s %d gives %s", (kind, factor, tone) => {
    expect(factorChip(kind, factor)?.tone ?? null).toBe(tone);
  });

  it("countdown to the event's end", () => {
    const now = 1_000_000_000;
    expect(eventCountdown(now + 50 * 3_600_000, now)).toBe("2 d 2 h");
    expect(eventCountdown(now + 47 * 3_600_000, now)).toBe("47 h 0 min");
    expect(eventCountdown(now - 1, now)).toBeNull();
  });

  it("door pictures by type, shop text, dungeon words", () => {
    expect([doorPicture(1015), doorPicture(2000), doorPicture(2), doorPicture(1023)]).toEqual(["hungry", "unknown", "monster", "arena_exit"]);
    expect(emptyShopText(false)).toBe("Not joined yet.");
    expect(splitDungeonWords("TwistedFloor12")).toBe("Twisted Floor 12");
  });
});

describe("calculator percent", () => {
  afterEach(() => setLocale("en"));

  it.each([
    ["en", 40, "40.0 %"],
    ["en", 12.345, "12.3 %"],
    ["en", 99.96, "100.0 %"],
    ["en", "x", "0.0 %"],
    ["de", 40, "40,0 %"],
  ] as const)("in %s %s reads %s", (language, value, shown) => {
    setLocale(language);
    expect(calculatorPercent(value)).toBe(shown);
  });
});
