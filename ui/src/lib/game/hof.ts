// The Hall of Fame, player profile and simulation pages' rules.

import { formatNumber } from "../text/i18n";
import { obj, type Json } from "./common";
import type { Reply } from "../transport/commands";

/**
 * Whether any light or shadow dungeon of the view is open or done: only then does an empty list of
 * dungeons to clear mean that all are cleared, not that none is open yet.
 */
export function anyDungeonReached(dungeons: Json | null): boolean {
  const reached = (value: unknown) => value === "Finished" || obj(obj(value)?.Open) !== null;
  return (["light", "shadow"] as const).some((side) => Object.values(obj(dungeons?.[side]) ?? {}).some(reached));
}

/** The red mark of a player more than ten levels above the character. */
export const levelAbove = (playerLevel: number, characterLevel: number): string =>
  playerLevel - characterLevel > 10 ? `+${formatNumber(playerLevel - characterLevel)}` : "";

export const winBadgeTone = (winChance: number): "success" | "warning" | "error" =>
  winChance >= 60 ? "success" : winChance >= 35 ? "warning" : "error";

/** How long one replayed round stays on screen. */
export const replayStepMs = (rounds: number): number => (rounds > 40 ? 260 : rounds > 15 ? 420 : 650);

/** A dungeon as the choice names it: a light and a shadow dungeon share their key, not their kind. */
export const dungeonChoice = (d: { kind?: string; key?: string }) => `${d.kind ?? ""}:${d.key ?? ""}`;

/** The dungeon kept chosen when the new list still holds it, else the first. */
export function chooseDungeon<T extends { kind?: string; key?: string }>(dungeons: readonly T[], chosen: string | null): T | null {
  return dungeons.find((d) => dungeonChoice(d) === chosen) ?? dungeons[0] ?? null;
}

/** The simulation request for a target and choice. */
export function simulationRequest(
  target: string,
  withCompanions: boolean,
  dungeon: { kind?: string; key?: string } | null,
  stage: { floor?: number } | null,
): Json {
  const request: Json = { target, with_companions: withCompanions };
  if (target === "dungeon" && dungeon) {
    request.dungeon_kind = dungeon.kind;
    request.dungeon_key = dungeon.key;
    request.stage = stage?.floor ?? 0;
  }
  return request;
}

/** One page load at a time: a load asked while another runs is ignored. */
export class PageLoads {
  private busy = false;
  async run(load: () => Promise<void>): Promise<boolean> {
    if (this.busy) return false;
    this.busy = true;
    try {
      await load();
    } finally {
      this.busy = false;
    }
    return true;
  }
  get loading(): boolean {
    return this.busy;
  }
}

/** Health of both sides at replay position `shown` (0: before any round). */
export function replayHealth(result: Reply<"simulate_battle">, shown: number): { left: number; right: number } {
  const leftMax = result.left_fighters?.[0]?.max_health ?? 0;
  const rightMax = result.right_fighters?.[0]?.max_health ?? 0;
  const round = result.rounds?.[shown - 1];
  if (!round) return { left: leftMax, right: rightMax };
  const attackerLeft = round.attacker === "Left";
  return {
    left: (attackerLeft ? round.attacker_hp : round.defender_hp) ?? 0,
    right: (attackerLeft ? round.defender_hp : round.attacker_hp) ?? 0,
  };
}

export const hpColour = (percent: number): string => (percent > 50 ? "#30D158" : percent > 20 ? "#f0b400" : "#FF453A");

/** The comparison bar's split: own ÷ (own + theirs), half when both are 0. */
export const comparisonSplit = (own: number, theirs: number): number => (own + theirs === 0 ? 0.5 : own / (own + theirs));
