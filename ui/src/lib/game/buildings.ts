// The fortress and underworld buildings as data, their blocked reasons, the pits' estimates and
// the level gate's table.

import tables from "../settings/editorTables.json";
import { num, obj, spanText, type Json } from "./common";

export interface BuildingRow {
  id: string;
  label: string;
  /** What it produces, when it does. */
  product?: "wood" | "stone" | "experience" | "silver" | "souls" | "thirst";
  /** Fortress level it needs (fortress only). */
  needs?: number;
  /** A maximum of its own instead of the view's `building_max_lvl`. */
  ownMax?: number;
}

type Extras = Omit<BuildingRow, "id" | "label">;

/**
 * Rows in the page's order, named from the one building table the settings' editors read too,
 * except where the page writes a name of its own.
 */
function named(
  table: "fortress" | "underworld",
  order: ReadonlyArray<[string, Extras]>,
  ownNames: Readonly<Record<string, string>> = {},
): BuildingRow[] {
  return order.map(([id, extras]) => {
    const row = tables.buildings[table].rows.find(([value]) => value === id);
    if (!row) throw new Error(`no ${table} building ${id}`);
    return { id, label: ownNames[id] ?? row[1], ...extras };
  });
}

// The fortress page names the quarters in the singular; the settings' editors keep the plural.
const FORTRESS_PAGE_NAMES: Readonly<Record<string, string>> = { LaborersQuarters: "Laborer's Quarters" };

export const FORTRESS_BUILDINGS: readonly BuildingRow[] = named("fortress", [
  ["Fortress", { needs: 0 }],
  ["LaborersQuarters", { needs: 1 }],
  ["WoodcuttersHut", { product: "wood", needs: 1 }],
  ["Quarry", { product: "stone", needs: 1 }],
  ["GemMine", { needs: 3, ownMax: 100 }],
  ["Academy", { product: "experience", needs: 6 }],
  ["Barracks", { needs: 4 }],
  ["ArcheryGuild", { needs: 5 }],
  ["MagesTower", { needs: 7 }],
  ["Smithy", { needs: 1 }],
  ["Treasury", { needs: 2, ownMax: 45 }],
  ["Wall", { needs: 4 }],
], FORTRESS_PAGE_NAMES);

export const UNDERWORLD_BUILDINGS: readonly BuildingRow[] = named("underworld", [
  ["HeartOfDarkness", {}],
  ["Gate", {}],
  ["GoldPit", { product: "silver" }],
  ["SoulExtractor", { product: "souls" }],
  ["GoblinPit", {}],
  ["TortureChamber", {}],
  ["GladiatorTrainer", {}],
  ["TrollBlock", {}],
  ["Adventuromatic", { product: "thirst" }],
  ["Keeper", {}],
]);

/** Character level at which the game opens a feature's page. */
export const LEVEL_GATES: Readonly<Record<string, number>> = { witch: 66, blacksmith: 90, fortress: 25, underworld: 75 };

/** The gate's card values, or null when the page shows. */
export function levelGate(required: number, characterLevel: number): { toGo: number; percent: number } | null {
  if (required <= 0 || characterLevel <= 0 || characterLevel >= required) return null;
  return { toGo: required - characterLevel, percent: Math.min((characterLevel / required) * 100, 100) };
}

/** What a pit holds by now: the last amount plus what was produced since, capped at its limit. */
export function collectableEstimate(
  last: number,
  perHour: number | null,
  pitLimit: number,
  updatedMs: number | null,
  nowMs: number,
  capped = true,
): number {
  if (perHour === null || updatedMs === null) return last;
  const produced = Math.max(0, Math.floor((perHour / 3600) * ((nowMs - updatedMs) / 1000)));
  const total = last + produced;
  return capped && pitLimit > 0 ? Math.min(total, pitLimit) : total;
}

/** A pit as the card shows it: its limit, production and what it holds by now. */
export function pitReading(
  production: { last_collectable?: number; limit?: number; per_hour?: number } | null,
  updatedMs: number | null,
  nowMs: number,
  capped = true,
) {
  const perHour = production?.per_hour;
  return {
    pitLimit: production?.limit ?? 0,
    perHour: perHour ?? 0,
    collectable: collectableEstimate(
      production?.last_collectable ?? 0,
      typeof perHour === "number" ? perHour : null,
      production?.limit ?? 0,
      updatedMs,
      nowMs,
      capped,
    ),
  };
}

/** The resource card's pit line: full, "Full in {duration}", or nothing to say. */
export function pitState(collectable: number, pitLimit: number, perHour: number): { full: boolean; fullIn: string } {
  if (pitLimit > 0 && collectable >= pitLimit) return { full: true, fullIn: "" };
  if (pitLimit > 0 && perHour > 0) return { full: false, fullIn: spanText(((pitLimit - collectable) / perHour) * 3600) };
  return { full: false, fullIn: "" };
}

/** An upgrade's progress in percent and the time left in seconds. */
export function upgradeProgress(beginMs: number | null, finishMs: number | null, costSeconds: number, nowMs: number) {
  const total =
    beginMs !== null && finishMs !== null && finishMs > beginMs ? (finishMs - beginMs) / 1000 : costSeconds;
  const remaining = finishMs === null ? 0 : Math.max(0, (finishMs - nowMs) / 1000);
  return { percent: total > 0 ? Math.min(100, Math.max(0, ((total - remaining) / total) * 100)) : 100, remaining };
}

const level = (buildings: Json | null, id: string) => num(obj(buildings?.[id])?.level);

export function cappedByTheFortress(row: BuildingRow, buildingLevel: number, fortressLevel: number): boolean {
  if (row.id === "Fortress") return false;
  if (row.ownMax !== undefined && fortressLevel >= 20) return false;
  return buildingLevel >= fortressLevel;
}

const SMITHY_NEEDS = ["ArcheryGuild", "Barracks", "MagesTower", "Wall"];

/** Why a fortress building cannot be upgraded now, or "". */
export function fortressBlocked(row: BuildingRow, buildings: Json | null, gemSearchRunning: boolean): string {
  const fortress = level(buildings, "Fortress");
  const own = level(buildings, row.id);
  if (cappedByTheFortress(row, own, fortress)) return "Already at the Fortress's level: raise the Fortress first";
  if ((row.needs ?? 0) > fortress) return `Needs Fortress level ${row.needs}`;
  if (row.id === "GemMine" && gemSearchRunning) return "A gem search is running in it";
  if (row.id === "Smithy" && SMITHY_NEEDS.some((id) => level(buildings, id) <= 0)) {
    return "Needs the Barracks, Archery Guild, Mages' Tower and Wall first";
  }
  return "";
}

export function goldPitPastTheHeart(buildings: Json | null, goldPitLevel: number): boolean {
  return (
    goldPitLevel >= 15 &&
    UNDERWORLD_BUILDINGS.filter((b) => b.id !== "GoldPit").every((b) => level(buildings, b.id) >= 15)
  );
}

/** Why an underworld building cannot be upgraded now, or "". */
export function underworldBlocked(row: BuildingRow, buildings: Json | null, upgrading: string): string {
  if (upgrading !== "" && upgrading !== row.id) return "Another upgrade is running";
  if (row.id === "HeartOfDarkness") return "";
  const own = level(buildings, row.id);
  if (row.id === "GoldPit" && goldPitPastTheHeart(buildings, own)) return "";
  return own >= level(buildings, "HeartOfDarkness") ? "Already at the Heart of Darkness's level: raise it first" : "";
}
