// The Events page's choices: which panel is live, its bars, the calculator's chips, the
// legendary dungeon's countdown and door pictures, and the world-boss shop's empty text.

import { clampPercent, num, type Json } from "../../lib/game/common";
import { fixedNumber } from "../../lib/text/format";
import type { GameStateView } from "../../lib/state/gameStateView.generated";

export type EventPanel = "world_boss" | "legendary_dungeon" | "hellevator" | "empty";

export function choosePanel(live: readonly unknown[], gameState: GameStateView | null): EventPanel {
  if (live.includes("world_boss") && (gameState?.world_boss ?? null) !== null) return "world_boss";
  if (live.includes("legendary_dungeon")) return "legendary_dungeon";
  if (live.includes("hellevator")) return "hellevator";
  return "empty";
}

/** The hellevator's floor bar, against the best floor (a floor of 0 divides by 1). */
export function floorBarPercent(floor: number, bestFloor: number): number {
  const divisor = Math.max(1, bestFloor || floor || 1);
  return Math.min(100, (floor / divisor) * 100);
}

/** A percent the dungeon calculator gives: always one decimal, so 40 reads "40.0 %". */
export const calculatorPercent = (value: unknown): string => `${fixedNumber(value, 1)} %`;

/** A treat's bar: ten percent per floor left. */
export const treatBarPercent = (duration: number): number => Math.min(100, duration * 10);

export type ChipTone = "green" | "red";
export type FactorKind = "fight_factor" | "flee_damage_factor" | "flee_chance_factor";

export const FACTOR_LABELS: ReadonlyArray<readonly [FactorKind, string]> = [
  ["fight_factor", "Monster damage"],
  ["flee_damage_factor", "Flight damage"],
  ["flee_chance_factor", "Chance to flee"],
];

/** A calculator factor's chip, or null when it is too close to 1 to matter. */
export function factorChip(kind: FactorKind, factor: number): { text: string; tone: ChipTone } | null {
  if (!(Math.abs(factor - 1) > 0.001)) return null;
  const favours = kind === "flee_chance_factor" ? factor > 1 : factor < 1;
  return { text: `×${fixedNumber(factor, 2)}`, tone: favours ? "green" : "red" };
}

/** Time left until the event's end: "{d} d {h} h" past 47 hours, else "{h} h {m} min"; null when over. */
export function eventCountdown(endsMs: number | null, nowMs: number): string | null {
  if (endsMs === null) return null;
  const remaining = endsMs - nowMs;
  if (!(remaining > 0)) return null;
  const hours = Math.floor(remaining / 3_600_000);
  const minutes = Math.floor((remaining % 3_600_000) / 60_000);
  return hours > 47 ? `${Math.floor(hours / 24)} d ${hours % 24} h` : `${hours} h ${minutes} min`;
}

const DOOR_PICTURES: ReadonlyArray<readonly [number, number, string]> = [
  [1, 3, "monster"],
  [4, 5, "boss"],
  [1000, 1000, "blocked"],
  [1001, 1001, "unknown"],
  [1002, 1002, "closed"],
  [1003, 1003, "open"],
  [1004, 1004, "closed_epic"],
  [1005, 1005, "double"],
  [1006, 1006, "special"],
  [1007, 1007, "hp"],
  [1008, 1008, "curse"],
  [1009, 1009, "shop"],
  [1010, 1010, "bless"],
  [1011, 1011, "fortune"],
  [1012, 1017, "hungry"],
  [1018, 1022, "arena"],
  [1023, 1023, "arena_exit"],
];

export function doorPicture(typId: unknown): string {
  const id = num(typId);
  return DOOR_PICTURES.find(([from, to]) => id >= from && id <= to)?.[2] ?? "unknown";
}

/** The floor bar's boss skulls: a mark reached shows the spent skull, one ahead the live one. */
export const BOSS_MARKS = [25, 50, 75, 100] as const;
export const bossSkulls = (floor: number) =>
  BOSS_MARKS.map((mark) => ({ mark, picture: floor >= mark ? "ld/ui/skull_bar_done" : "ld/ui/skull_bar_aktive" }));

/** Program names as words: a blank before a capital that follows a lower-case letter. */
export const splitWords = (text: string): string => text.replace(/([a-z])([A-Z])/g, "$1 $2");

/** The legendary dungeon's names also part trailing digits. */
export const splitDungeonWords = (text: string): string => splitWords(text).replace(/([^\d\s])(\d+)$/, "$1 $2");

/** What the world-boss shop shows without offers. */
export const emptyShopText = (joined: boolean): string => (joined ? "The shop is empty right now." : "Not joined yet.");

/** Chests waiting: daily chests with a count plus the battle rewards. */
export function chestsWaiting(daily: Json | null, battleRewards: number): number {
  const counts = Object.values(daily ?? {}).map(num);
  return counts.filter((n) => n > 0).reduce((a, b) => a + b, 0) + battleRewards;
}

/** The legendary dungeon's health and flee marks in percent (0 outside a run). */
export function healthMarks(view: { max_hp?: number; hp?: number; flee_below_hp?: number }): { inRun: boolean; health: number; flee: number } {
  const max = view.max_hp ?? 0;
  if (!(max > 0)) return { inRun: false, health: 0, flee: 0 };
  return {
    inRun: true,
    health: clampPercent(((view.hp ?? 0) / max) * 100),
    flee: clampPercent(((view.flee_below_hp ?? 0) / max) * 100),
  };
}
