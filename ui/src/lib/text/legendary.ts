// The legendary dungeon's words as a user reads them: what a gem of fate does for and against the run.

import { readableName } from "./names";

const GEM_EFFECT_LABELS: Readonly<Record<string, string>> = {
  ChanceOfKeys: "Chance of keys",
  EscapeChance: "Escape chance",
  DamageFromEscape: "Damage when escaping",
  ChanceOfKeyAfterEscape: "Chance of a key after escaping",
  ChanceOfCurseAfterEscape: "Chance of a curse after escaping",
  DurationOfBlessings: "Duration of blessings",
  DurationOfCurses: "Duration of curses",
  ChanceOfStrongerCurses: "Chance of stronger curses",
  DamageFromMonsters: "Damage from monsters",
  ChanceOfBlessingAfterFight: "Chance of a blessing after a fight",
  ChanceOfCurseAfterFight: "Chance of a curse after a fight",
  ChanceOfBlessingsInBarrels: "Chance of blessings in barrels",
  ChanceOfBetterBlessingsInBarrels: "Chance of better blessings in barrels",
  DamageFromSacDoors: "Damage from sacrifice doors",
  DamageFromChests: "Damage from chests",
  DamageFromTraps: "Damage from traps",
  BlessingOrCurseAfterRevive: "Blessing or curse after a revive",
  BlessingsInBarrelsChestsCorpses: "Blessings in barrels, chests and corpses",
  HealingFromBlessings: "Healing from blessings",
  Unknown: "Unknown effect",
};

/** A gem of fate's advantage or disadvantage; a kind the table does not know is parted into words. */
export const gemEffectLabel = (effect: string): string => GEM_EFFECT_LABELS[effect] ?? readableName(effect);
