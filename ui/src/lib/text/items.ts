// Item display words every page shares: kind labels, enchantments and rune kinds.

import type { GameStateView } from "../state/gameStateView.generated";

const KIND_LABELS: Readonly<Record<string, string>> = {
  Weapon: "Weapon", Shield: "Shield", BreastPlate: "Breastplate", FootWear: "Boots", Gloves: "Gloves", Hat: "Helmet",
  Belt: "Belt", Amulet: "Amulet", Ring: "Ring", Talisman: "Talisman", Potion: "Potion", Scrapbook: "Scrapbook",
  DungeonKey: "Dungeon Key", Gem: "Gem", QuickSandGlass: "Quicksand Glass", HeartOfDarkness: "Heart of Darkness",
  WheelOfFortune: "Wheel of Fortune", Mannequin: "Mannequin", Resource: "Resource", ToiletKey: "Toilet Key", Gral: "Grail",
  EpicItemBag: "Epic Bag", PetItem: "Pet Item", Shard: "Shard",
};

export const itemKindLabel = (kind: string): string => KIND_LABELS[kind] ?? kind;

export interface Enchantment {
  /** As the game-state view keys the witch's enchantments. */
  key: keyof NonNullable<NonNullable<GameStateView["witch"]>["enchantments"]>;
  slot: string;
  name: string;
  effect: string;
}

export const ENCHANTMENTS: readonly Enchantment[] = [
  { key: "AdventurersArchaeologicalAura", slot: "Helmet", name: "Adventurer's Aura", effect: "+10% XP from quests & expeditions" },
  { key: "MariosBeard", slot: "Breastplate", name: "Mario's Beard", effect: "+50% chance to find mushrooms" },
  { key: "ShadowOfTheCowboy", slot: "Gloves", name: "Shadow of the Cowboy", effect: "+1 reaction score (attack first)" },
  { key: "ManyFeetBoots", slot: "Boots", name: "36960-Feet Boots", effect: "-30 seconds travel time" },
  { key: "SwordOfVengeance", slot: "Weapon", name: "Sword of Vengeance", effect: "+5% critical hit damage" },
  { key: "UnholyAcquisitiveness", slot: "Amulet", name: "Unholy Acquisitiveness", effect: "+10% chance to find items on quests" },
  { key: "ThirstyWanderer", slot: "Belt", name: "Thirsty Wanderer", effect: "1 free extra beer per day" },
  { key: "TheGraveRobbersPrayer", slot: "Ring", name: "The Grave Robber's Prayer", effect: "+10% gold from quests" },
  { key: "RobberBaronRitual", slot: "Talisman", name: "Robber Baron Ritual", effect: "+20% gold from arena fights" },
];

const RUNE_LABELS: Readonly<Record<string, string>> = {
  QuestGold: "Quest Gold", EpicChance: "Epic Chance", ItemQuality: "Item Quality", QuestXP: "Quest XP",
  ExtraHitPoints: "Extra HP", FireResistance: "Fire Resist", ColdResistence: "Cold Resist",
  LightningResistance: "Lightning Resist", TotalResistence: "Total Resist", FireDamage: "Fire Damage",
  ColdDamage: "Cold Damage", LightningDamage: "Lightning Damage",
};

export const runeLabel = (kind: string): string => RUNE_LABELS[kind] ?? kind;
