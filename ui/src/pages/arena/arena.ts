// The Arena page's derived values: the opponents' rows, the decision card's badge, countdown and
// value bars, the calibration sentences and the album's item pictures.

import { itemPicturePath, ITEM_KINDS, num, str, type Json } from "../../lib/game/common";
import { readableName } from "../../lib/text/names";
import type { GameStateView } from "../../lib/state/gameStateView.generated";

export type Album = NonNullable<NonNullable<GameStateView["character"]>["scrapbook"]>;
type AlbumItem = NonNullable<Album["items"]>[number];

export const OPPONENT_COLOURS = ["#0A84FF", "#BF5AF2", "#FF9F0A"] as const;
export const NO_OPPONENTS = "No opponents loaded. Check arena to refresh.";

/** One row per non-zero enemy id, in order, with its reply entry when there is one. */
export function opponentRows(enemyIds: readonly unknown[], replies: readonly Json[]) {
  return enemyIds
    .map(num)
    .filter((id) => id !== 0)
    .map((id, position) => ({
      id,
      colour: OPPONENT_COLOURS[position % OPPONENT_COLOURS.length],
      entry: replies.find((r) => num(r.id) === id) ?? null,
    }));
}

// The fight's purposes: the order the bot follows and the band a candidate was picked for.
const PURPOSES: Record<string, string> = { xp: "Daily XP", scrapbook: "Scrapbook", hof: "Hall of Fame" };
/** A purpose tag ("xp", "scrapbook", "hof") as a user reads it; an unknown tag parted into words. */
export const purposeLabel = (tag: unknown): string => PURPOSES[str(tag)] ?? readableName(str(tag));

const BADGES: Record<string, string> = { fight: "Fighting", planned: "Next up", empty: "No targets", blocked: "Paused" };
export const decisionBadge = (outcome: unknown): string => BADGES[str(outcome)] ?? "Waiting";

/** The cooldown as {m}m {ss}s or {s}s; null when not ahead. */
export function decisionCountdown(cooldownUntil: unknown, nowSec: number): string | null {
  if (typeof cooldownUntil !== "number") return null;
  const s = Math.round(cooldownUntil - nowSec);
  if (!(s > 0)) return null;
  return s < 60 ? `${s}s` : `${Math.floor(s / 60)}m ${String(s % 60).padStart(2, "0")}s`;
}

export interface ValueBar {
  /** Filled width as a fraction of the row. */
  width: number;
  parts: Array<{ key: "item" | "xp" | "rank"; share: number }>;
  /** The share at the right end the odds take away. */
  dimmed: number;
}

export function valueBar(candidate: Json, largestBase: number): ValueBar {
  const width = Math.min(1, Math.max(0, num(candidate.base) / Math.max(1, largestBase)));
  const scores = [
    ["item", num(candidate.item_score)],
    ["xp", num(candidate.xp_score)],
    ["rank", num(candidate.rank_score)],
  ] as const;
  const total = scores.reduce((sum, [, v]) => sum + (v > 0 ? v : 0), 0);
  return {
    width,
    parts: scores.filter(([, v]) => v > 0).map(([key, v]) => ({ key, share: v / total })),
    dimmed: Math.min(1, Math.max(0, 1 - num(candidate.win_chance))),
  };
}

export interface Calibration {
  samples: number;
  bias: number;
  brier_before: number;
  brier_after: number;
}

/** The two calibration sentences: the bias line's tail and the advice under it. */
export function calibrationText(c: Calibration): { bias: string; percent: number | null; advice: string } {
  const b = Math.round(c.bias * 100) || 0;
  const bias =
    b === 0
      ? "and the preview has been about right"
      : b > 0
        ? "and the preview has been optimistic by"
        : "and the preview has been pessimistic by";
  const advice =
    c.samples >= 40
      ? c.brier_after < c.brier_before
        ? "Correcting it scores better than leaving it alone. Turn it on under Arena settings."
        : "Correcting it scores no better than leaving it alone, so there is nothing to gain here yet."
      : "Under forty fights the correction stays switched off however it is set: a fit from fewer is noise.";
  return { bias, percent: b === 0 ? null : Math.abs(b), advice };
}

export const albumItemPicture = (item: AlbumItem): string =>
  itemPicturePath(item.typ ?? "", item.model_id, item.color, item.class);

/** Album items grouped by kind in slot order, other kinds after them in first-seen order. */
export function albumGroups(items: readonly AlbumItem[]): Array<{ kind: string; items: AlbumItem[] }> {
  const kinds = [...new Set(items.map((i) => i.typ ?? ""))];
  const known = (ITEM_KINDS as readonly string[]).filter((k) => kinds.includes(k));
  const others = kinds.filter((k) => !(ITEM_KINDS as readonly string[]).includes(k));
  return [...known, ...others].map((kind) => ({ kind, items: items.filter((i) => (i.typ ?? "") === kind) }));
}

export const ITEM_COLOURS: Record<number, string> = { 1: "#8e8e93", 2: "#30D158", 3: "#0A84FF", 4: "#BF5AF2", 5: "#FF9F0A" };

export const HOF_NAMES_SHOWN = 500;

/** The collected names file: its count of names and the newest `limit` of them, newest first. */
export function hofNamesView(reply: unknown, limit = HOF_NAMES_SHOWN): { count: number; shown: string[]; leftOut: number } {
  const names = str(reply)
    .split("\n")
    .map((line) => line.replace(/\r$/, ""))
    .filter((line) => line.trim() !== "");
  const shown = (limit > 0 ? names.slice(-limit) : []).reverse();
  return { count: names.length, shown, leftOut: names.length - shown.length };
}
