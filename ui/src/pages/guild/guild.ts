// The Guild page's rights, name colours and the all-accounts results.

import { list, obj } from "../../lib/game/common";
import type { GameStateView } from "../../lib/state/gameStateView.generated";

type GuildMember = NonNullable<NonNullable<GameStateView["guild"]>["members"]>[number];

export interface GuildRights {
  rank: string;
  leader: boolean;
  officer: boolean;
}

/** The user's own guild rank: the member entry whose name matches the character's, any case. */
export function guildRights(members: readonly GuildMember[], characterName: string): GuildRights {
  const wanted = characterName.toLowerCase();
  const rank = members.find((m) => (m.name ?? "").toLowerCase() === wanted)?.guild_rank ?? "";
  return { rank, leader: rank === "Leader", officer: rank === "Leader" || rank === "Officer" };
}

export const LEADER_ONLY = "Only the guild leader can do this";
export const OFFICER_ONLY = "Only the leader or an officer can do this";

const NAME_COLOURS = ["#0A84FF", "#BF5AF2", "#FF375F", "#30D158", "#FF9F0A", "#64D2FF", "#FFD60A", "#FF453A"];

export function guildNameColour(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; ++i) h = (Math.imul(h, 31) + name.charCodeAt(i)) >>> 0;
  return NAME_COLOURS[h % NAME_COLOURS.length];
}

const SUCCESS = new Set(["done", "started", "collected", "waiting", "already"]);

const OUTCOME_TEXTS: Record<string, string> = {
  done: "Done",
  started: "On the town watch",
  collected: "Collected the finished shift; the next one starts shortly",
  waiting: "Busy right now: the town watch starts as soon as it is free",
  no_guild: "Not in a guild",
  nothing_planned: "Nothing planned",
  no_pet: "No guild pet",
  done_today: "Already done today",
  cooldown: "Waiting for the cooldown",
  level: "Below level 99",
  not_loaded: "Not loaded",
};

export type AllAccountsButton = "attack" | "defense" | "hydra" | "portal" | "city_guard";

export function outcomeText(outcome: string, button: AllAccountsButton): string {
  if (outcome === "already") return button === "city_guard" ? "Already on the town watch" : "Already signed up";
  return OUTCOME_TEXTS[outcome] ?? outcome;
}

export interface OutcomeRow {
  username?: string;
  server_url?: string;
  outcome: string;
}

/** The result block of an all-accounts run: the count of successes and one line per row. */
export function allAccountsResult(reply: unknown, button: AllAccountsButton) {
  const rows = list<OutcomeRow>(reply);
  const lines = rows.map((row, i) => ({
    ok: SUCCESS.has(row.outcome ?? ""),
    who: (row.username ?? "") || `#${i + 1}`,
    text: outcomeText(row.outcome ?? "", button),
  }));
  return { done: lines.filter((l) => l.ok).length, total: lines.length, lines };
}

/** A failed run becomes one row whose outcome is the failure text. */
export const failedRun = (message: string): OutcomeRow[] => [{ outcome: message }];

/** The recruits filter around the character's level ("Near our level"). */
export const nearLevel = (level: number): { minLevel: number; maxLevel: number } => ({
  minLevel: Math.max(1, level - 50),
  maxLevel: level + 50,
});

export function winChanceTone(chance: number): "green" | "amber" | "red" {
  return chance >= 0.6 ? "green" : chance >= 0.45 ? "amber" : "red";
}

/** One side of a matchup: the figures the page shows of a guild's measurement. */
export interface MatchupSide {
  name: string;
  knownMembers: number;
  measuredMembers: number;
  averageStats: number;
  averageLevel: number;
  topLevel: number;
}

export interface Matchup {
  ours: MatchupSide;
  theirs: MatchupSide;
  strengthRatio: number;
  sample: number;
}

const count = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null);

function matchupSide(value: unknown): MatchupSide | null {
  const side = obj(value);
  if (!side || typeof side.name !== "string") return null;
  const figures = [side.known_members, side.measured_members, side.average_stats, side.average_level, side.top_level].map(count);
  if (figures.some((f) => f === null)) return null;
  const [knownMembers, measuredMembers, averageStats, averageLevel, topLevel] = figures as number[];
  return { name: side.name, knownMembers, measuredMembers, averageStats, averageLevel, topLevel };
}

/** The matchup reply; anything that does not read as both sides with their ratio and sample is null. */
export function parseMatchup(reply: unknown): Matchup | null {
  const r = obj(reply);
  if (!r) return null;
  const ours = matchupSide(r.ours);
  const theirs = matchupSide(r.theirs);
  const strengthRatio = count(r.strength_ratio);
  const sample = count(r.sample);
  if (!ours || !theirs || strengthRatio === null || sample === null) return null;
  return { ours, theirs, strengthRatio, sample };
}
