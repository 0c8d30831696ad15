// The Inventory and Blacksmith pages' item rules: places, action guards, the worn counterpart and
// the next upgrade target.

import { goldAmount } from "../text/format";
import { formatNumber } from "../text/i18n";
import { ENCHANTMENTS, itemKindLabel, runeLabel } from "../text/items";
import { readableName } from "../text/names";
import { ATTRIBUTES, ITEM_KINDS, itemPicturePath, variantData, variantName } from "./common";
import type { GameStateView } from "../state/gameStateView.generated";
import type { Reply } from "../transport/commands";

/** The character's ten places as the game-state view keys them, an empty one null. */
export type Equipment = NonNullable<NonNullable<GameStateView["character"]>["equipment"]>;
/** An equipment slot as the game-state view keys it. */
export type EquipmentSlot = keyof Equipment;
/** One item as the view writes it: the same record in every place (worn, backpack, shop). */
export type Item = NonNullable<Equipment["Hat"]>;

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

export const itemType = (item: Item | null): string => variantName(item?.typ);
export const isWearable = (item: Item | null): boolean => (ITEM_KINDS as readonly string[]).includes(itemType(item));

/** Backpack and chest places: the first `bag_slots` entries are the backpack. */
export function inventoryPlaces(backpack: ReadonlyArray<Item | null> | null | undefined, bagSlots: number | undefined) {
  const all = backpack ?? [];
  const split = bagSlots !== undefined && bagSlots >= 0 ? Math.min(bagSlots, all.length) : all.length;
  const place = (item: Item | null, slot: number) => ({ slot, item });
  return {
    backpack: all.slice(0, split).map((item, i) => place(item, i)),
    chest: all.slice(split).map((item, i) => place(item, split + i)),
  };
}

/** Dismantles an item costs: two for a scout's or mage's weapon. */
export function scrapCost(item: Item): number {
  return itemType(item) === "Weapon" && (item.class === "Scout" || item.class === "Mage") ? 2 : 1;
}

export interface ActionGuard {
  disabled: boolean;
  title: string;
}

export function itemActions(item: Item, locked: boolean, busy: boolean, toiletLeft: number, dismantleLeft: number) {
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

export const attributeSum = (item: Item | null): number =>
  Object.values(item?.attributes ?? {}).reduce<number>((sum, v) => sum + (v ?? 0), 0);

/** The worn item an item is compared with; an Assassin's weapon against the weaker of two. */
export function wornCounterpart(item: Item, equipment: Equipment | null, characterClass: string): Item | null {
  const kind = itemType(item);
  const places: Partial<Record<string, Item | null>> = equipment ?? {};
  const worn = places[kind] ?? null;
  if (kind !== "Weapon" || characterClass !== "Assassin") return worn;
  const second = equipment?.Shield ?? null;
  if (!second || itemType(second) !== "Weapon") return worn;
  if (!worn) return second;
  return attributeSum(second) <= attributeSum(worn) ? second : worn;
}

/** Per attribute either item carries: this one's value minus the worn one's. */
export function attributeChanges(item: Item, worn: Item | null) {
  const mine = item.attributes ?? {};
  const theirs = worn?.attributes ?? {};
  const rows = ATTRIBUTES.filter((a) => (mine[a] ?? 0) > 0 || (theirs[a] ?? 0) > 0).map((a) => ({
    attribute: a,
    change: (mine[a] ?? 0) - (theirs[a] ?? 0),
  }));
  return { rows, total: rows.reduce((sum, r) => sum + r.change, 0) };
}

export const signed = (n: number): string => (n > 0 ? `+${formatNumber(n)}` : n < 0 ? `−${formatNumber(-n)}` : "±0");

/** The equipped slots in table order with their upgrade counts from the blacksmith's reply. */
export function upgradeRows(equipment: Equipment | null, reply: Reply<"get_blacksmith_info">) {
  const entries = reply?.equipped ?? [];
  return SLOT_LABELS.filter(([slot]) => (equipment?.[slot] ?? null) !== null).map(([slot, label]) => {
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
export function socketChip(item: Item): { text: string; colour?: string; title: string } | null {
  const slot = item.gem_slot;
  if (slot == null) return null;
  if (slot === "Empty") return { text: "-", title: "Empty socket" };
  const gem = variantData(slot, "Filled");
  if (!gem) return null;
  const kind = variantName(gem.typ);
  return { text: `+${formatNumber(gem.value ?? 0)}`, colour: GEM_COLOURS[kind], title: `${kind} +${formatNumber(gem.value ?? 0)}` };
}

// The view's item carries no rarity of its own: its model number tells it.
export const isLegendary = (item: Item): boolean => (item.model_id ?? 0) >= 90;
export const isEpic = (item: Item): boolean => (item.model_id ?? 0) >= 50;

/** Tile tint (r,g,b) by rarity and quality. */
export function rarityTint(item: Item): string {
  if (isLegendary(item)) return "255,159,10";
  if (isEpic(item)) return "191,90,242";
  const q = item.item_quality ?? 0;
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
export function itemTooltip(item: Item): ItemTooltipContent {
  const kind = itemType(item);
  const legendary = isLegendary(item);
  const epic = !legendary && isEpic(item);
  const quality = item.item_quality ?? 0;
  const gemOf = (g: { typ?: string; value?: number } | null) =>
    g ? `${SHORT_ATTRIBUTES[variantName(g.typ)] ?? variantName(g.typ)} +${formatNumber(g.value ?? 0)}` : "";
  const ownGem = variantData(item.typ, "Gem");
  const title = ownGem ? `${itemKindLabel(kind)}: ${gemOf(ownGem)}` : itemKindLabel(kind);
  const tags = [item.class ?? "", quality > 0 ? `Q${formatNumber(quality)}` : ""].filter((tag) => tag !== "");
  const attributes = item.attributes ?? {};
  const lines = ATTRIBUTES.filter((a) => (attributes[a] ?? 0) > 0).map((a) => `${SHORT_ATTRIBUTES[a]} +${formatNumber(attributes[a] ?? 0)}`);
  if (item.gem_slot === "Empty") lines.push("Empty socket");
  else if (item.gem_slot != null) lines.push(gemOf(variantData(item.gem_slot, "Filled")));
  const rune = item.rune;
  if (rune) lines.push(`${runeLabel(variantName(rune.typ))} +${formatNumber(rune.value ?? 0)}`);
  const enchantment = ENCHANTMENTS.find((e) => e.key === variantName(item.enchantment));
  if (enchantment) lines.push(`${enchantment.name}: ${enchantment.effect}`);
  const upgrades = item.upgrade_count ?? 0;
  const price = item.price ?? 0;
  const footer = [upgrades > 0 ? `Upgraded ${formatNumber(upgrades)}×` : "", price > 0 ? goldAmount(price) : ""].filter((f) => f !== "");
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
