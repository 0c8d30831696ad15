import { afterEach, describe, expect, it } from "vitest";
import { artUrl, monsterUrl, petUrl, portraitUrl } from "../game/art";
import { compactLarge } from "../game/common";
import { compactCount, compactNumber, countdown, fixedNumber, goldAmount, linePoints, nameColour, withNumbersFormatted } from "./format";
import { setLocale } from "./i18n";

describe("artUrl", () => {
  it.each([
    ["items/itm1_95_2_3.webp", "/art/items/weapon_scout_legendary.webp"],
    ["items/itm9_12_4_1", "/art/items/ring_common.webp"],
    ["items/itm15_23_1.webp", "/art/items/gem_constitution_medium.webp"],
    ["items/itm15_58_1.webp", "/art/items/misc.webp"],
    ["items/itm3_60", "/art/items/armor_warrior_epic.webp"],
    ["items/itm12_1", "/art/items/misc.webp"],
    ["items/whatever", ""],
    ["portraits/face-orc_female_bard.webp", "/art/portraits/orc_f_bard.webp"],
    ["portraits/face-elf_mage", "/art/portraits/elf_m_mage.webp"],
    ["portraits/face-elf_pirate", ""],
    ["portraits/special12", "/art/portraits/special.webp"],
    ["pets/monster845.webp", "/art/pets/earth_1.webp"],
    ["pets/icon_egg_fire_open", "/art/pets/egg_fire.webp"],
    ["monsters/monster50", "/art/monsters/m2.webp"],
    ["ld/doors/boss", "/art/ld/doors/boss.webp"],
    ["ld/other/boss", ""],
    ["/sprites/duration_icon-3.webp", "/art/ui/unknown.webp"],
  ])("%s -> %s", (path, url) => {
    expect(artUrl(path)).toBe(url);
  });

  it("maps a monster name without a number to one fixed picture", () => {
    const first = artUrl("monsters/gnome_king");
    expect(first).toMatch(/^\/art\/monsters\/m([0-9]|[1-3][0-9]|4[0-7])\.webp$/);
    expect(artUrl("monsters/gnome_king")).toBe(first);
  });

  it("builds portraits, pets and monsters from their numbers", () => {
    expect(portraitUrl({ gender: 1 }, "Orc", "Scout")).toBe("/art/portraits/orc_m_hunter.webp");
    expect(portraitUrl({ gender: 2 }, "Alien", "Unknown")).toBe("/art/portraits/human_f_warrior.webp");
    // The game-state view names the gender.
    expect(portraitUrl({ gender: "Male" }, "Orc", "Scout")).toBe("/art/portraits/orc_m_hunter.webp");
    expect(portraitUrl({ gender: "Female" }, "Orc", "Scout")).toBe("/art/portraits/orc_f_hunter.webp");
    expect(portraitUrl({ special_portrait: 3 }, "Orc", "Scout")).toBe("/art/portraits/special.webp");
    expect(petUrl(45)).toBe("/art/pets/earth_1.webp");
    expect(monsterUrl(-1)).toBe("");
    expect(monsterUrl("7")).toBe("");
    expect(monsterUrl(7)).toBe("/art/monsters/m7.webp");
  });
});

describe("formats", () => {
  it.each([
    [12345, "123g 45s"],
    [123456, "1.2K"],
    [100, "1g"],
    [99, "99s"],
    [150000000, "1.5M"],
    [-250, "-2g 50s"],
  ])("gold of %d silver reads %s", (silver, text) => {
    expect(goldAmount(silver)).toBe(text);
  });

  it("writes compact numbers, countdowns, colours and chart points", () => {
    expect([compactNumber(NaN), compactNumber(-1500), compactNumber(999.6), compactNumber(2_500_000)]).toEqual([
      "0",
      "-1.5K",
      "1.0K",
      "2.5M",
    ]);
    expect([countdown(1000, 2000), countdown(3_661_500, 0), countdown(61_000, 0), countdown(1, 0)]).toEqual([
      "Ready",
      "1h 1m 2s",
      "1m 1s",
      "1s",
    ]);
    expect(nameColour("")).toBe("hsl(0, 70%, 62%)");
    expect(nameColour("ab")).toBe(`hsl(${(97 * 31 + 98) % 360}, 70%, 62%)`);
    expect(linePoints([], 10, 10)).toBe("");
    expect(linePoints([5], 10, 10)).toBe("2.0,5.0 8.0,5.0");
    expect(linePoints([0, 1, 1], 10, 10)).toBe("2.0,8.0 5.0,2.0 8.0,2.0");
  });
});

describe("formats in the chosen language", () => {
  afterEach(() => setLocale("en"));

  it.each([
    ["de", "compactNumber(-1500)", () => compactNumber(-1500), "-1,5K"],
    ["de", "goldAmount(150000000)", () => goldAmount(150000000), "1,5M"],
    ["de", "compactCount(2_500)", () => compactCount(2_500), "2,5K"],
    ["de", "compactCount(12.5)", () => compactCount(12.5), "12,5"],
    ["de", "compactCount(NaN)", () => compactCount(NaN), "0"],
    ["de", "fixedNumber(10.149999999999999, 2)", () => fixedNumber(10.149999999999999, 2), "10,15"],
    ["de", "fixedNumber(1234567.5, 1)", () => fixedNumber(1234567.5, 1), "1.234.567,5"],
    ["de", "fixedNumber(12, 1)", () => fixedNumber(12, 1), "12,0"],
    ["de", 'fixedNumber("12", 2)', () => fixedNumber("12", 2), "0,00"],
    ["de", "compactLarge(1_234_567_890)", () => compactLarge(1_234_567_890), "1,2B"],
    ["de", "compactLarge(999.5)", () => compactLarge(999.5), "999,5"],
    ["en", "fixedNumber(1234.5, 2)", () => fixedNumber(1234.5, 2), "1,234.50"],
    ["xx", "compactNumber(2_500_000)", () => compactNumber(2_500_000), "2.5M"],
  ])("%s: %s", (code, _shown, format, text) => {
    setLocale(code);
    expect(format()).toBe(text);
  });

  it("formats the numbers filled into a text and keeps the rest", () => {
    setLocale("de");
    expect(withNumbersFormatted({ n: 1234.5, name: "Bob", none: null })).toEqual({ n: "1.234,5", name: "Bob", none: null });
  });
});
