// The Progress tabs' tables and sums: fight kinds with the colours of both tabs, the Summary's
// period totals, chart thinning, the rune scout's weakest resistance and the achievement badges.

import { num, str, type Json } from "./common";
import type { Reply, ReplyRow } from "../transport/commands";

/** Kind, label, Battles-tab colour, its game picture and the icon in its place, Summary-tab label and colour. */
const KINDS: ReadonlyArray<readonly [string, string, string, string, string, string?, string?]> = [
  ["arena", "Arena", "#f97316", "sprites_arena_icon", "⚔"],
  ["scrapbook", "Scrapbook", "#a855f7", "sprites_scrapbook_library_icon", "book"],
  ["dungeon", "Dungeon", "#3b82f6", "sprites_dungeons_icon", "castle"],
  ["tower", "Tower", "#06b6d4", "sprites_dungeons_tower_icon", "tower"],
  ["pet_arena", "Pet Arena", "#22c55e", "sprites_ovl_pets_sword_attack", "paw"],
  ["pet_dungeon", "Pet Dungeon", "#16a34a", "sprites_pets_icon", "paw"],
  ["guild_raid", "Guild Raid", "#eab308", "sprites_guild_fights_icon", "shield"],
  ["guild_battle", "Guild Battle", "#ca8a04", "sprites_guild_attack_icon", "⚔"],
  ["guild_portal", "Guild Portal", "#ef4444", "sprites_guild_portal_icon", "portal"],
  ["hydra", "Hydra", "#dc2626", "sprites_guild_hydra_icon", "hydra"],
  ["underworld", "Underworld", "#7c3aed", "sprites_underworld_icon", "demon"],
  ["fortress", "Fortress", "#64748b", "sprites_fortress_fight_icon", "castle", undefined, "#f59e0b"],
  ["hellevator", "Hellevator", "#0ea5e9", "sprites_hellevator_menu_icon", "elevator", undefined, "#b91c1c"],
  ["legendary_dungeon", "Legendary", "#f59e0b", "sprites_travelingdungeon_menu_icon", "key", "Legendary Dungeon", "#fbbf24"],
  ["expedition", "Expedition", "#14b8a6", "sprites_expeditions_icon", "compass", undefined, "#10b981"],
  ["quest", "Quest", "#84cc16", "sprites_quest", "scroll", undefined, "#6366f1"],
  ["world_boss", "World Boss", "#e11d48", "sprites_wb_menu_icon", "crown", undefined, "#be123c"],
];

export type KindTab = "battles" | "summary";

export interface KindStyle {
  label: string;
  colour: string;
  /** The kind's picture (a game picture path for the art lookup) and the icon shown when it is missing. */
  picture: string;
  icon: string;
}

export function kindStyle(kind: unknown, tab: KindTab): KindStyle {
  const row = KINDS.find(([k]) => k === kind);
  const fight = { picture: "ui/sprites_icon_fight", icon: "⚔" };
  if (!row) return tab === "battles" ? { label: "Battle", colour: "#94a3b8", ...fight } : { label: "Other", colour: "#64748b", ...fight };
  const [, label, colour, picture, icon, summaryLabel, summaryColour] = row;
  const drawn = { picture: `ui/${picture}`, icon };
  return tab === "battles" ? { label, colour, ...drawn } : { label: summaryLabel ?? label, colour: summaryColour ?? colour, ...drawn };
}

/**
 * Whether a fight was against another player, whose name anonymous mode masks: the record says so,
 * and an arena or scrapbook fight always was (records written before they said so hold false).
 */
export const againstPlayer = (r: Json): boolean => r.is_player === true || r.kind === "arena" || r.kind === "scrapbook";

/** The win and loss pictures of a fight, with their icons. */
export const outcomePicture = (won: boolean) =>
  won ? { picture: "ui/sprites_fight_result_win", icon: "✓" } : { picture: "ui/sprites_fight_result_loss", icon: "✕" };

export const PERIODS: ReadonlyArray<readonly [string, number | null]> = [
  ["Last 1h", 1], ["Last 6h", 6], ["Last 24h", 24], ["Last 7d", 168], ["All Time", null],
];

export const recordTime = (r: Json): number => {
  const t = r.timestamp;
  if (typeof t === "number") return t < 1e12 ? t * 1000 : t;
  const ms = Date.parse(str(t));
  return Number.isNaN(ms) ? NaN : ms;
};

export function inPeriod<R extends Json>(records: readonly R[], hours: number | null, nowMs: number): R[] {
  if (hours === null) return [...records];
  const from = nowMs - hours * 3_600_000;
  return records.filter((r) => !(recordTime(r) < from));
}

/** A record's gold in the source breakdown: its silver in whole gold, else its gold. */
export const recordGold = (r: Json): number => (typeof r.silver === "number" ? Math.floor(r.silver / 100) : num(r.gold));

export function periodTotals(records: readonly Json[]) {
  const battles = records.length;
  const wins = records.filter((r) => r.won === true).length;
  const silver = records.reduce((sum, r) => sum + (typeof r.silver === "number" ? r.silver : num(r.gold) * 100), 0);
  const sum = (key: string) => records.reduce((s, r) => s + num(r[key]), 0);
  return {
    battles,
    wins,
    losses: battles - wins,
    rate: battles === 0 ? 0 : Math.round((wins / battles) * 100),
    xp: sum("xp"),
    gold: Math.floor(silver / 100),
    honor: sum("honor"),
    mushrooms: sum("mushrooms"),
    scrapbook: sum("scrapbook_items"),
  };
}

/** Kinds by fights, most first; ties keep first appearance. */
export function kindBreakdown(records: readonly Json[]) {
  const kinds = [...new Set(records.map((r) => str(r.kind)))];
  return kinds
    .map((kind) => {
      const own = records.filter((r) => str(r.kind) === kind);
      return { kind, ...periodTotals(own), gold: own.reduce((s, r) => s + recordGold(r), 0) };
    })
    .sort((a, b) => b.battles - a.battles);
}

export interface Point {
  t: number;
  v: number;
}

/** At most 800 points kept from 400 runs (each run's low and high) plus the series' last point. */
export function thinPoints(points: readonly Point[], runs = 400): Point[] {
  if (points.length <= runs * 2) return [...points];
  const kept: Point[] = [];
  for (let r = 0; r < runs; ++r) {
    const from = Math.floor((r * points.length) / runs);
    const to = Math.floor(((r + 1) * points.length) / runs);
    let lo = from;
    let hi = from;
    for (let i = from; i < to; ++i) {
      if (points[i].v < points[lo].v) lo = i;
      if (points[i].v > points[hi].v) hi = i;
    }
    if (lo === hi) kept.push(points[lo]);
    else for (const i of lo < hi ? [lo, hi] : [hi, lo]) kept.push(points[i]);
  }
  const last = points[points.length - 1];
  if (kept[kept.length - 1] !== last) kept.push(last);
  return kept;
}

/** The lowest of the three resistances, Fire before Cold before Light on a tie. */
export function weakestResistance(o: ReplyRow<"scout_arena">): "Fire" | "Cold" | "Light" {
  const values = [["Fire", o.fire_res ?? 0], ["Cold", o.cold_res ?? 0], ["Light", o.light_res ?? 0]] as const;
  return values.reduce((best, row) => (row[1] < best[1] ? row : best))[0];
}

const PURSUITS: Readonly<Record<string, string>> = { nudge: "Steered", costly: "Opt-in", manual: "Manual" };
export const pursuitBadge = (pursuit: unknown): string => PURSUITS[str(pursuit)] ?? "From play";

/** A record's age: {s}s, {m}m, {h}h, {d}d ago, or "" when it is older than a week (the date shows). */
export function ageText(ms: number, nowMs: number): string {
  if (Number.isNaN(ms)) return "";
  const s = Math.max(0, Math.floor((nowMs - ms) / 1000));
  if (s < 60) return `${s}s ago`;
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86_400) return `${Math.floor(s / 3600)}h ago`;
  if (s < 604_800) return `${Math.floor(s / 86_400)}d ago`;
  return "";
}

/** The achievements' head: earned, total and the rounded percent. */
export function achievementProgress(reply: Reply<"get_achievements"> | null) {
  const earned = reply?.earned ?? 0;
  const total = reply?.total ?? 0;
  return { earned, total, percent: total > 0 ? Math.round((earned / total) * 100) : 0, rows: reply?.rows ?? [] };
}
