// The Inventory and Blacksmith pages' item rules: places, action guards, the worn counterpart and
// the next upgrade target.

import { goldAmount } from "../text/format";
import { formatNumber } from "../text/i18n";
import { ENCHANTMENTS, itemKindLabel, runeLabel } from "../text/items";
import { readableName } from "../text/names";
import { ATTRIBUTES, ITEM_KINDS, itemPicturePath, list, num, obj, str, variantName, type Json } from "./common";
import type { GameStateView } from "../state/gameStateView.generated";
import type { Reply } from "../transport/commands";

/** An equipment slot as the game-state view keys it. */
export type EquipmentSlot = keyof NonNullable<NonNullable<GameStateView["character"]>["equipment"]>;

/** Equipment slot keys and the blacksmith's button labels, in order. */
export const SLOT_LABELS: ReadonlyArray<readonly [EquipmentSlot, string]> = [
  ["Weapon", "Weapon"], ["Shield", "Shield"], ["BreastPlate", "Breastplate"], ["FootWear", "Footwear"],
  ["Gloves", "Gloves"], ["Hat", "Helmet"], ["Belt", "Belt"], ["Amulet", "Amulet"], ["Ring", "Ring"],
  ["Talisman", "Talisman"],
];

/** A slot key as a user reads it ("Hat" is the helmet's place); an unknown key parted into words. */
export function slotLabel(slot: string): string {
  return SLOT_LABELS.find(([key]) => key === slot)?.[1] ?? readableName(slot);
}

export const itemType = (item: Json | null): string => variantName(item?.typ);
export const isWearable = (item: Json | null): boolean => (ITEM_KINDS as readonly string[]).includes(itemType(item));

/** Backpack and chest places: the first `bag_slots` entries are the backpack. */
export function inventoryPlaces(backpack: unknown, bagSlots: unknown) {
  const all = list<Json | null>(backpack);
  const split = typeof bagSlots === "number" && bagSlots >= 0 ? Math.min(bagSlots, all.length) : all.length;
  const place = (item: Json | null, slot: number) => ({ slot, item: obj(item) });
  return {
    backpack: all.slice(0, split).map((item, i) => place(item, i)),
    chest: all.slice(split).map((item, i) => place(item, split + i)),
  };
}

/** Dismantles an item costs: two for a scout's or mage's weapon. */
export function scrapCost(item: Json): number {
  return itemType(item) === "Weapon" && (str(item.class) === "Scout" || str(item.class) === "Mage") ? 2 : 1;
}

export interface ActionGuard {
  disabled: boolean;
  title: string;
}

export function itemActions(item: Json, locked: boolean, busy: boolean, toiletLeft: number, dismantleLeft: number) {
  const unlock = "Unlock it first";
  const cost = scrapCost(item);
  const sell: ActionGuard = { disabled: busy || locked, title: locked ? unlock : "Sell it to the shop" };
  const toilet: ActionGuard = {
    disabled: busy || locked || toiletLeft <= 0,
    title: locked ? unlock : toiletLeft <= 0 ? "The toilet takes nothing more today." : "Throw it into the toilet",
  };
  const scrap: ActionGuard = {
    disabled: busy || locked || dismantleLeft < cost,
    title: locked
      ? unlock
      : dismantleLeft < cost
        ? "Not enough scrapping left at the blacksmith today."
        : cost === 2
          ? "Scrap it for metal and arcane: this one costs two."
          : "Scrap it for metal and arcane",
  };
  return { sell, toilet, scrap };
}

export const attributeSum = (item: Json | null): number =>
  Object.values(obj(item?.attributes) ?? {}).reduce<number>((sum, v) => sum + num(v), 0);

/** The worn item an item is compared with; an Assassin's weapon against the weaker of two. */
export function wornCounterpart(item: Json, equipment: Json | null, characterClass: string): Json | null {
  const kind = itemType(item);
  const worn = obj(equipment?.[kind]);
  if (kind !== "Weapon" || characterClass !== "Assassin") return worn;
  const second = obj(equipment?.Shield);
  if (!second || itemType(second) !== "Weapon") return worn;
  if (!worn) return second;
  return attributeSum(second) <= attributeSum(worn) ? second : worn;
}

/** Per attribute either item carries: this one's value minus the worn one's. */
export function attributeChanges(item: Json, worn: Json | null) {
  const mine = obj(item.attributes) ?? {};
  const theirs = obj(worn?.attributes) ?? {};
  const rows = ATTRIBUTES.filter((a) => num(mine[a]) > 0 || num(theirs[a]) > 0).map((a) => ({
    attribute: a,
    change: num(mine[a]) - num(theirs[a]),
  }));
  return { rows, total: rows.reduce((sum, r) => sum + r.change, 0) };
}

export const signed = (n: number): string => (n > 0 ? `+${formatNumber(n)}` : n < 0 ? `−${formatNumber(-n)}` : "±0");

/** The equipped slots in table order with their upgrade counts from the blacksmith's reply. */
export function upgradeRows(equipment: Json | null, reply: Reply<"get_blacksmith_info">) {
  const entries = reply?.equipped ?? [];
  return SLOT_LABELS.filter(([slot]) => obj(equipment?.[slot]) !== null).map(([slot, label]) => {
    const entry = entries.find((e) => e.slot === slot);
    return {
      slot,
      label,
      count: entry?.upgrade_count ?? 0,
      metalCost: entry?.metal_cost ?? 0,
      arcaneCost: entry?.arcane_cost ?? 0,
      canUpgrade: entry?.can_upgrade === true,
    };
  });
}

/** The slot with the fewest upgrades, the earlier on a tie; none once all are at 20. */
export function nextUpgradeTarget(rows: ReadonlyArray<{ slot: string; count: number }>): string | null {
  let best: { slot: string; count: number } | null = null;
  for (const row of rows) if (row.count < 20 && (best === null || row.count < best.count)) best = row;
  return best?.slot ?? null;
}

export const GEM_COLOURS: Readonly<Record<string, string>> = {
  Strength: "#ef4444", Dexterity: "#10b981", Constitution: "#f97316", Intelligence: "#3b82f6", Luck: "#a855f7",
  All: "#eab308", Legendary: "#f59e0b",
};

export const SHORT_ATTRIBUTES: Readonly<Record<string, string>> = {
  Strength: "STR", Dexterity: "DEX", Intelligence: "INT", Constitution: "CON", Luck: "LUK", All: "ALL", Legendary: "LEG",
};

/** The tile's socket chip: none without a socket, "-" for an empty one, else the gem's +value in its colour. */
export function socketChip(item: Json): { text: string; colour?: string; title: string } | null {
  const slot = item.gem_slot;
  if (slot == null) return null;
  if (slot === "Empty") return { text: "-", title: "Empty socket" };
  const gem = obj(obj(slot)?.Filled);
  if (!gem) return null;
  const kind = variantName(gem.typ);
  return { text: `+${formatNumber(num(gem.value))}`, colour: GEM_COLOURS[kind], title: `${kind} +${formatNumber(num(gem.value))}` };
}

export const isLegendary = (item: Json): boolean =>
  typeof item.is_legendary === "boolean" ? item.is_legendary : num(item.model_id) >= 90;
export const isEpic = (item: Json): boolean => (typeof item.is_epic === "boolean" ? item.is_epic : num(item.model_id) >= 50);

/** Tile tint (r,g,b) by rarity and quality. */
export function rarityTint(item: Json): string {
  if (isLegendary(item)) return "255,159,10";
  if (isEpic(item)) return "191,90,242";
  const q = num(item.item_quality);
  return q >= 3 ? "10,132,255" : q === 2 ? "48,209,88" : "255,255,255";
}

export interface ItemTooltipContent {
  tone: "legendary" | "epic" | "quality" | "plain";
  badge: "LEGENDARY" | "EPIC" | "";
  picture: string;
  title: string;
  tags: string[];
  lines: string[];
  footer: string[];
}

/** What an item's tooltip says, top to bottom. */
export function itemTooltip(item: Json): ItemTooltipContent {
  const kind = itemType(item);
  const legendary = isLegendary(item);
  const epic = !legendary && isEpic(item);
  const quality = num(item.item_quality);
  const gemOf = (value: unknown) => {
    const g = obj(value);
    return g ? `${SHORT_ATTRIBUTES[variantName(g.typ)] ?? variantName(g.typ)} +${formatNumber(num(g.value))}` : "";
  };
  const ownGem = obj(obj(item.typ)?.Gem);
  const title = ownGem ? `${itemKindLabel(kind)}: ${gemOf(ownGem)}` : itemKindLabel(kind);
  const tags = [str(item.class), quality > 0 ? `Q${formatNumber(quality)}` : ""].filter((tag) => tag !== "");
  const attributes = obj(item.attributes) ?? {};
  const lines = ATTRIBUTES.filter((a) => num(attributes[a]) > 0).map((a) => `${SHORT_ATTRIBUTES[a]} +${formatNumber(num(attributes[a]))}`);
  if (item.gem_slot === "Empty") lines.push("Empty socket");
  else if (item.gem_slot != null) lines.push(gemOf(obj(item.gem_slot)?.Filled));
  const rune = obj(item.rune);
  if (rune) lines.push(`${runeLabel(variantName(rune.typ))} +${formatNumber(num(rune.value))}`);
  const enchantment = ENCHANTMENTS.find((e) => e.key === variantName(item.enchantment));
  if (enchantment) lines.push(`${enchantment.name}: ${enchantment.effect}`);
  const upgrades = num(item.upgrade_count);
  const footer = [upgrades > 0 ? `Upgraded ${formatNumber(upgrades)}×` : "", num(item.price) > 0 ? goldAmount(num(item.price)) : ""].filter((f) => f !== "");
  return {
    tone: legendary ? "legendary" : epic ? "epic" : quality > 0 ? "quality" : "plain",
    badge: legendary ? "LEGENDARY" : epic ? "EPIC" : "",
    picture: itemPicturePath(kind, item.model_id, item.color, item.class),
    title,
    tags,
    lines: lines.filter((l) => l !== ""),
    footer,
  };
}
