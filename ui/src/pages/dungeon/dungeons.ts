// The Dungeon page's reading of the view's progress values and the dungeon table.

import type { DungeonTable } from "../../lib/game/gameData";
import { num, obj } from "../../lib/game/common";

const KEYS: Readonly<Record<string, string>> = {
  DesecratedCatacombs: "Desecrated_Catacombs", MinesOfGloria: "Mines_of_Gloria", RuinsOfGnark: "Ruins_of_Gnark",
  CutthroatGrotto: "Cutthroat_Grotto", EmeraldScaleAltar: "Emerald_Scale_Altar", ToxicTree: "Toxic_Tree",
  MagmaStream: "Magma_Stream", FrostBloodTemple: "Frost_Blood_Temple", PyramidsofMadness: "Pyramids_of_Madness",
  BlackSkullFortress: "Black_Skull_Fortress", CircusOfHorror: "Circus_of_Horror", Hell: "Hell",
  The13thFloor: "The_13th_Floor", Easteros: "Osteros", Tower: "Tower", Sandstorm: "Sandstorm",
  TheServerRoom: "The_Server_Room", RetroTVLegends: "Retro_TV_Legends",
  TimeHonoredSchoolofMagic: "Time_Honored_School_of_Magic", Hemorridor: "Hemorridor", NordicGods: "Nordic",
  MountOlympus: "Mount_Olympus", TavernoftheDarkDoppelgangers: "Tavern_of_the_Dark_Doppelgangers",
  DragonsHoard: "Dragons_Hoard", HouseOfHorrors: "House_of_Horrors",
  ThirdLeagueOfSuperheroes: "The_3rd_League_of_Superheroes", DojoOfChildhoodHeroes: "Dojo_of_Childhood_Heroes",
  MonsterGrotto: "Monster_Grotto", CityOfIntrigues: "City_of_Intrigues", SchoolOfMagicExpress: "School_of_magic_Express",
  AshMountain: "Ash_Mountain", DizorEvoduHQ: "Playa_HQ", TrainingCamp: "Training_Camp",
  ArcadeOfTheOldPixelIcons: "Arcade_of_the_Old_Pixel_Icons", WorkshopOfTheHunters: "Workshop_of_the_Hunters_of_the_Undead",
  MeetingRoom: "The_Meeting_Room",
};

const NEVER_SHADOW = new Set(["Twister", "ContinuousLoopofIdols"]);

export function dungeonTableKey(name: string, shadow: boolean): string {
  const key = KEYS[name] ?? name;
  return shadow && !NEVER_SHADOW.has(name) ? `Shadow_${key}` : key;
}

export type ProgressState = "Locked" | "Finished" | "Open" | "Unknown";

export function readProgress(value: unknown): { state: ProgressState; beaten: number } {
  if (value === "Locked" || value === "Finished") return { state: value, beaten: 0 };
  const open = obj(obj(value)?.Open);
  return open ? { state: "Open", beaten: num(open.finished) } : { state: "Unknown", beaten: 0 };
}

/** Entries of one side with the locked ones last, the order otherwise kept. */
export function lockedLast(entries: Record<string, unknown> | null): Array<[string, unknown]> {
  const all = Object.entries(entries ?? {});
  return [...all.filter(([, v]) => v !== "Locked"), ...all.filter(([, v]) => v === "Locked")];
}

export interface DungeonCard {
  key: string;
  state: ProgressState;
  beaten: number;
  /** Null for a dungeon whose figures are unknown: no level count, no boss name. */
  levels: number | null;
  boss: string;
  monsterId: number | null;
  percent: number;
  colour: string;
}

export function dungeonCard(name: string, progress: unknown, shadow: boolean, table: DungeonTable | undefined): DungeonCard {
  const key = dungeonTableKey(name, shadow);
  const { state, beaten } = readProgress(progress);
  const monsters = table?.[key]?.monsters ?? [];
  const known = monsters.length > 0;
  const tableLevels = table?.[key]?.levels;
  const levels = typeof tableLevels === "number" ? tableLevels : name === "Twister" ? 1000 : 10;
  const monster = known ? monsters[state === "Open" ? Math.min(beaten, monsters.length - 1) : 0] : undefined;
  const cleared = beaten >= levels || state === "Finished";
  const percent = state === "Finished" ? 100 : Math.min((beaten / levels) * 100, 100);
  return {
    key,
    state,
    beaten,
    levels,
    boss: (monster?.name ?? "").replace(/_/g, " "),
    monsterId: typeof monster?.monster_id === "number" ? monster.monster_id : null,
    percent,
    colour: cleared ? "#30D158" : shadow ? "#BF5AF2" : "#FFD60A",
  };
}

export const CLASS_WORLD_NAMES = ["Warrior", "Mage", "Scout", "Necromancer"] as const;

export const RUNE_NAMES: Readonly<Record<number, string>> = { 40: "Fire", 41: "Cold", 42: "Lightning" };

export const CLASS_SIGNS: Readonly<Record<string, string>> = {
  Warrior: "⚔", Mage: "magic", Scout: "bow", Assassin: "sword", BattleMage: "⚔", Berserker: "axe", DemonHunter: "demon",
  Druid: "leaf", Bard: "music", Necromancer: "skull", Paladin: "shield", PlagueDoctor: "☠",
};
