import { describe, expect, it } from "vitest";
import { attributeChanges, inventoryPlaces, itemActions, itemTooltip, nextUpgradeTarget, socketChip, upgradeRows, wornCounterpart } from "./items";

const weapon = (attributes: Record<string, number>, cls = "Warrior") => ({ typ: { Weapon: { min_dmg: 1, max_dmg: 2 } }, class: cls, attributes });

describe("inventory", () => {
  it("places split at bag_slots; without it everything is backpack", () => {
    const items = [{ typ: "Hat" as const }, null, { typ: "Ring" as const }];
    expect(inventoryPlaces(items, undefined).chest).toEqual([]);
    const split = inventoryPlaces(items, 2);
    expect(split.backpack.map((p) => p.slot)).toEqual([0, 1]);
    expect(split.chest).toEqual([{ slot: 2, item: { typ: "Ring" } }]);
  });

  it.each([
    ["a mage's weapon with one dismantle left", weapon({}, "Mage"), false, 3, 1, "scrap", true, "Not enough scrapping left at the blacksmith today."],
    ["a scout's weapon with two left", weapon({}, "Scout"), false, 3, 2, "scrap", false, "Scrap it for metal and arcane: this one costs two."],
    ["a locked item's sale", { typ: "Hat" }, true, 3, 5, "sell", true, "Unlock it first"],
    ["a locked item's toilet", { typ: "Hat" }, true, 3, 5, "toilet", true, "Unlock it first"],
    ["a locked item's scrap", { typ: "Hat" }, true, 3, 5, "scrap", true, "Unlock it first"],
    ["a full toilet", { typ: "Hat" }, false, 0, 5, "toilet", true, "The toilet takes nothing more today."],
  ] as const)("%s", (_name, item, locked, toilet, dismantle, action, disabled, title) => {
    expect(itemActions(item, locked, false, toilet, dismantle)[action]).toEqual({ disabled, title });
  });

  it("an Assassin compares against the weaker weapon by attribute sum, the second on a tie", () => {
    const main = weapon({ Strength: 10, Luck: 5 });
    const second = weapon({ Strength: 12 });
    const candidate = weapon({ Strength: 20 });
    expect(wornCounterpart(candidate, { Weapon: main, Shield: second }, "Assassin")).toBe(second);
    const even = weapon({ Strength: 15 });
    expect(wornCounterpart(candidate, { Weapon: main, Shield: even }, "Assassin")).toBe(even);
    expect(wornCounterpart(candidate, { Weapon: main, Shield: second }, "Warrior")).toBe(main);
    expect(wornCounterpart(candidate, { Weapon: null, Shield: second }, "Assassin")).toBe(second);
  });

  it("attribute changes over what either item carries", () => {
    expect(attributeChanges(weapon({ Strength: 20, Luck: 0 }), weapon({ Strength: 5, Dexterity: 3 }))).toEqual({
      rows: [
        { attribute: "Strength", change: 15 },
        { attribute: "Dexterity", change: -3 },
      ],
      total: 12,
    });
  });
});

describe("blacksmith", () => {
  const equipment = { Weapon: {}, Hat: {}, Ring: {} };
  it("a tie goes to the earlier slot; all at 20 leaves no target", () => {
    const rows = upgradeRows(equipment, { equipped: [{ slot: "Weapon", upgrade_count: 4 }, { slot: "Hat", upgrade_count: 2 }, { slot: "Ring", upgrade_count: 2 }] });
    expect(rows.map((r) => r.slot)).toEqual(["Weapon", "Hat", "Ring"]);
    expect(nextUpgradeTarget(rows)).toBe("Hat");
    const maxed = upgradeRows(equipment, { equipped: ["Weapon", "Hat", "Ring"].map((slot) => ({ slot, upgrade_count: 20, can_upgrade: true })) });
    expect(nextUpgradeTarget(maxed)).toBeNull();
  });

  it("a failed info read leaves counts at 0 and upgrades off", () => {
    expect(upgradeRows(equipment, null)[0]).toMatchObject({ count: 0, canUpgrade: false, metalCost: 0 });
  });
});

describe("socket chip", () => {
  it.each([
    ["no socket", { gem_slot: null }, null],
    ["an older view without the field", {}, null],
    ["an empty socket", { gem_slot: "Empty" as const }, { text: "-", title: "Empty socket" }],
    ["a strength gem", { gem_slot: { Filled: { typ: "Strength", value: 42 } } }, { text: "+42", colour: "#ef4444", title: "Strength +42" }],
    ["a gem of a kind without a colour", { gem_slot: { Filled: { typ: "Black", value: 3 } } }, { text: "+3", colour: undefined, title: "Black +3" }],
  ])("%s", (_, item, chip) => {
    expect(socketChip(item)).toEqual(chip);
  });
});

describe("item tooltip", () => {
  const base = { typ: "Hat" as const, class: "Warrior", model_id: 5, color: 2, price: 50_000, attributes: { Strength: 1200, Luck: 0 } };
  it.each([
    ["a legendary hat", { ...base, model_id: 95, item_quality: 3, upgrade_count: 2 }, { tone: "legendary", badge: "LEGENDARY", tags: ["Warrior", "Q3"], footer: ["Upgraded 2×", "500g"] }],
    ["an epic one", { ...base, model_id: 60 }, { tone: "epic", badge: "EPIC", tags: ["Warrior"] }],
    ["a plain one of quality 1", { ...base, item_quality: 1 }, { tone: "quality", badge: "" }],
    ["a plain one", base, { tone: "plain", badge: "", lines: ["STR +1,200"] }],
    ["an empty socket and a rune", { ...base, gem_slot: "Empty" as const, rune: { typ: "FireResistance", value: 7 } }, { lines: ["STR +1,200", "Empty socket", expect.stringMatching(/ \+7$/)] }],
    ["a filled socket", { ...base, attributes: {}, gem_slot: { Filled: { typ: "Luck", value: 30 } } }, { lines: ["LUK +30"] }],
    ["a gem itself", { typ: { Gem: { typ: "Dexterity", value: 12 } }, class: null, attributes: {} }, { title: expect.stringMatching(/: DEX \+12$/), tags: [] }],
  ])("%s", (_, item, expected) => {
    expect(itemTooltip(item)).toMatchObject(expected);
  });
});
