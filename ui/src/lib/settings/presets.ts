// Built-in presets, saved profiles, applying in part, the change preview, profile names, the
// profile time plan and the backup text: the rules of switching a whole configuration at once.

import { BOT_DEFAULTS, defaultBotConfig, type BotConfig } from "./botDefaults";
import { SECTIONS, keyLabel } from "./inventory";
import table from "./presets.json";
import { sameValue } from "./values";
import { isObject } from "../transport/json";
import { fill, formatNumber } from "../text/i18n";

export interface Preset {
  name: string;
  label: string;
  tagline: string;
  lines: string[];
}

interface PresetRow extends Preset {
  base?: string;
  noSpending?: boolean;
  groups?: string[];
  values: BotConfig;
  defaultPetOrder?: boolean;
}

const ROWS = table.presets as PresetRow[];
const MODULE_GROUPS = table.moduleGroups as Record<string, { keys: string[] }>;

export const PRESETS: readonly Preset[] = ROWS.map(({ name, label, tagline, lines }) => ({ name, label, tagline, lines }));
export const BUILT_IN_NAMES: ReadonlySet<string> = new Set(ROWS.map((p) => p.name));

/** A preset's own values in their order: base, no-spending base, module groups, then its row. */
function presetValues(row: PresetRow): BotConfig {
  const values: BotConfig = {};
  if (row.base !== undefined) Object.assign(values, presetValues(ROWS.find((p) => p.name === row.base)!));
  if (row.noSpending === true) Object.assign(values, table.noSpendingBase.values);
  if (row.groups !== undefined) {
    for (const group of Object.values(MODULE_GROUPS)) for (const key of group.keys) values[key] = false;
    for (const name of row.groups) for (const key of MODULE_GROUPS[name].keys) values[key] = true;
  }
  Object.assign(values, row.values);
  // The tuned pet order is the program's own default order, which the v8 migration also puts in.
  if (row.defaultPetOrder === true) values.pet_custom_order = structuredClone(BOT_DEFAULTS.pet_custom_order);
  return values;
}

/** The defaults overlaid by a preset or profile's values. */
export const overDefaults = (values: BotConfig): BotConfig => ({ ...defaultBotConfig(), ...structuredClone(values) });

export function presetConfig(name: string): BotConfig | null {
  const row = ROWS.find((p) => p.name === name);
  return row ? overDefaults(presetValues(row)) : null;
}

/** Two configurations are the same when every key of the defaults table holds the same value. */
export const sameConfig = (a: BotConfig, b: BotConfig) => Object.keys(BOT_DEFAULTS).every((k) => sameValue(a[k], b[k]));

// ---- areas

export const AREAS = table.areas.map(({ id, label, hint }) => ({ id, label, hint }));
const AREA_OF_TAB = new Map(table.areas.flatMap((a) => a.tabs.map((tab) => [tab, a.id] as const)));
const AREA_OF_KEY = new Map<string, string>();
for (const section of SECTIONS)
  for (const control of section.controls)
    for (const key of [control.key, ...(control.keys ?? [])])
      if (key !== undefined && !AREA_OF_KEY.has(key)) AREA_OF_KEY.set(key, AREA_OF_TAB.get(section.tab) ?? "other");

export const areaOf = (key: string) => AREA_OF_KEY.get(key) ?? "other";

/** The areas holding a key of the configuration, each with its number of keys. */
export const areaCounts = (config: BotConfig) =>
  AREAS.map((a) => ({ ...a, count: Object.keys(config).filter((k) => areaOf(k) === a.id).length })).filter((a) => a.count > 0);

/** The working copy with the preset's keys of the ticked areas taken over. */
export function partApplied(working: BotConfig, preset: BotConfig, ticked: ReadonlySet<string>): BotConfig {
  const next = { ...working };
  for (const [key, value] of Object.entries(preset)) if (ticked.has(areaOf(key))) next[key] = structuredClone(value);
  return next;
}

/** After an apply in part: the whole preset is the active one, a part of it no longer is. */
export const activePresetAfter = (ticked: ReadonlySet<string>, offered: readonly string[], name: string) =>
  offered.every((id) => ticked.has(id)) ? name : null;

// ---- the change preview

export function previewValue(value: unknown): string {
  if (value === undefined || value === null) return "-";
  if (typeof value === "boolean") return value ? "on" : "off";
  if (Array.isArray(value)) return value.length === 0 ? "empty" : `${formatNumber(value.length)} entries`;
  if (typeof value === "object") return "changed";
  if (typeof value === "number") return formatNumber(value);
  return String(value);
}

export function changePreview(from: BotConfig, to: BotConfig) {
  const keys = [...new Set([...Object.keys(from), ...Object.keys(to)])].filter((k) => !sameValue(from[k], to[k]));
  return keys
    .map((key) => ({ key, label: keyLabel(key), from: previewValue(from[key]), to: previewValue(to[key]) }))
    .sort((a, b) => a.label.localeCompare(b.label));
}

// ---- profile names

export function nameProblem(name: string, saved: Readonly<Record<string, unknown>>, own?: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "Give it a name first.";
  if (BUILT_IN_NAMES.has(trimmed)) return "That is a built-in preset name: pick another.";
  if (trimmed !== own && trimmed in saved) return "A profile with that name already exists.";
  return null;
}

/** "A (2)", or (3) and so on up to the first free name. */
export function duplicateName(name: string, saved: Readonly<Record<string, unknown>>): string {
  for (let n = 2; ; n++) if (!(`${name} (${n})` in saved)) return `${name} (${n})`;
}

// ---- what a saved profile holds

type Translate = (text: string) => string;
const same: Translate = (text) => text;
const LINES: { spending: string[]; switches: string[][] } = table.profileLines;
const SUMMARY: { modules: string[][]; mushroomKeys: string[]; periods: Record<string, string> } = table.profileSummary;

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const spendsMushrooms = (config: BotConfig) => LINES.spending.some((key) => config[key] === true || count(config[key]) > 0);

/** The first six things a profile does differently from the defaults, for the preset chooser. */
export function profileLines(profile: BotConfig, defaults: BotConfig = BOT_DEFAULTS, t: Translate = same): string[] {
  const lines: string[] = [];
  if (spendsMushrooms(profile)) lines.push(t("Spends mushrooms"));
  else if (spendsMushrooms(defaults)) lines.push(t("Never spends mushrooms"));
  const slots = profile.keep_slots_free;
  if (typeof slots === "number" && !sameValue(slots, defaults.keep_slots_free)) lines.push(fill(t("Keeps {n} bag slots free"), { n: formatNumber(slots) }));
  for (const [key, on, off] of LINES.switches) {
    const value = profile[key];
    // A value of the wrong kind says nothing about what the profile does.
    if (typeof value === "boolean" && !sameValue(value, defaults[key])) lines.push(t(value ? on : off));
  }
  return lines.slice(0, 6);
}

/** The library's one line about a profile: its modules, its mushrooms and up to three notes. */
export function profileSummary(config: BotConfig, t: Translate = same): string {
  const on = SUMMARY.modules.filter(([key]) => config[key] === true).map(([, label]) => t(label));
  const modules =
    on.length === 0 ? t("nothing enabled") : on.length <= 3 ? on.join(", ") : `${on.slice(0, 3).join(", ")} +${on.length - 3}`;
  const spent = SUMMARY.mushroomKeys.filter((key) => config[key] === true).length + (count(config.beer_buy_amount) > 0 ? 1 : 0);
  const period = SUMMARY.periods[String(config.mushroom_budget_period)] ?? "day";
  const mushrooms =
    spent === 0
      ? t("spends no mushrooms")
      : config.mushroom_budget_enabled === true
        ? fill(t("mushrooms capped at {amount} per {period}"), { amount: formatNumber(count(config.mushroom_budget_amount)), period: t(period) })
        : count(config.min_mushrooms) > 0
          ? fill(t("keeps {n} mushrooms in reserve"), { n: formatNumber(config.min_mushrooms) })
          : fill(t("spends mushrooms on {n} thing(s)"), { n: spent });
  const notes: string[] = [];
  if (typeof config.quest_priority === "string") notes.push(`${t("Quests:")} ${t(config.quest_priority)}`);
  const dungeons = config.dungeon_priority;
  if (config.dungeon_priority_enabled === true && Array.isArray(dungeons) && dungeons.length > 0)
    notes.push(`${t("Dungeon order:")} ${dungeons.length} ${t("chosen")}`);
  if ((config.auto_arena === true || config.auto_scrapbook === true) && typeof config.min_fight_win_chance === "number")
    notes.push(`${t("Win-chance floor:")} ${config.min_fight_win_chance}%`);
  if (typeof config.pets_feed_mode === "string") notes.push(`${t("Pets:")} ${t(config.pets_feed_mode)}`);
  return [modules, mushrooms, ...notes.slice(0, 3)].join(" · ");
}

// ---- marketplace origins

export interface OriginStatus {
  state: string;
  reason: string | null;
}
const ORIGIN_STATES = table.originStates as Record<"hidden" | "removed" | "other", string>;

/** The distinct entry ids the saved profiles came from. */
export function originIds(origins: Readonly<Record<string, unknown>>): Array<number | string> {
  const seen = new Map<string, number | string>();
  const usable = (id: unknown): id is number | string => (typeof id === "number" && Number.isFinite(id)) || (typeof id === "string" && id !== "");
  for (const id of Object.values(origins)) if (usable(id) && !seen.has(String(id))) seen.set(String(id), id);
  return [...seen.values()];
}

/** The marketplace's answer by entry id; anything not shaped like an answer is left out. */
export function readOriginStatus(reply: unknown): Map<string, OriginStatus> {
  const found = new Map<string, OriginStatus>();
  for (const row of Array.isArray(reply) ? reply : [])
    if (isObject(row) && (typeof row.id === "number" || typeof row.id === "string") && typeof row.state === "string")
      found.set(String(row.id), { state: row.state, reason: typeof row.reason === "string" && row.reason !== "" ? row.reason : null });
  return found;
}

/** What the detail box says about an entry that is no longer live, or null. */
export function originWarning(status: OriginStatus | undefined): string | null {
  if (status === undefined || status.state === "live") return null;
  return status.state === "hidden" || status.state === "removed" ? ORIGIN_STATES[status.state] : ORIGIN_STATES.other;
}

// ---- the profile time plan

/** The plan's target for every character. */
export const PLAN_ALL = "alle";

export interface PlanRule {
  von: string;
  bis: string;
  profil: string;
  ziel: string;
}
export interface Plan {
  an: boolean;
  regeln: PlanRule[];
}

const CLOCK = /^(\d{1,2}):(\d{2})$/;
function minuteOf(text: unknown): number | null {
  const match = typeof text === "string" ? CLOCK.exec(text) : null;
  if (!match) return null;
  const [h, m] = [Number(match[1]), Number(match[2])];
  return h <= 23 && m <= 59 ? h * 60 + m : null;
}

export function readPlan(text: string | null): Plan {
  try {
    const value = JSON.parse(text ?? "") as { an?: unknown; regeln?: unknown };
    if (value === null || typeof value !== "object") return { an: false, regeln: [] };
    const regeln = (Array.isArray(value.regeln) ? value.regeln : []).filter(
      (r): r is PlanRule =>
        r !== null && typeof r === "object" && minuteOf(r.von) !== null && minuteOf(r.bis) !== null &&
        typeof r.profil === "string" && typeof r.ziel === "string",
    );
    return { an: value.an === true, regeln };
  } catch {
    return { an: false, regeln: [] };
  }
}

export function ruleMatches(rule: PlanRule, minute: number): boolean {
  const from = minuteOf(rule.von)!;
  const to = minuteOf(rule.bis)!;
  if (from === to) return true;
  return from < to ? from <= minute && minute < to : minute >= from || minute < to;
}

/** The profile each target wants now and which targets must be applied against the record. */
export function planWork(plan: Plan, minute: number, record: Readonly<Record<string, string>>) {
  const wanted = new Map<string, string>();
  for (const rule of plan.regeln) if (!wanted.has(rule.ziel) && ruleMatches(rule, minute)) wanted.set(rule.ziel, rule.profil);
  const allChanged = wanted.has(PLAN_ALL) && wanted.get(PLAN_ALL) !== record[PLAN_ALL];
  const work: Array<{ ziel: string; profil: string }> = [];
  if (allChanged) work.push({ ziel: PLAN_ALL, profil: wanted.get(PLAN_ALL)! });
  for (const [ziel, profil] of wanted)
    if (ziel !== PLAN_ALL && (profil !== record[ziel] || allChanged)) work.push({ ziel, profil });
  return work;
}

// ---- the backup text

export const BACKUP_TYPE = "tovik-sf-backup";

export function backupText(botConfig: BotConfig, appSettings: Record<string, unknown>, profiles: Record<string, BotConfig>, now = new Date()) {
  return JSON.stringify(
    { type: BACKUP_TYPE, version: 1, exportedAt: now.toISOString(), botConfig, appSettings, profiles },
    null,
    2,
  );
}

export const NOT_JSON = "Not valid JSON. Copy the whole exported text and paste all of it.";
export const NOT_AN_EXPORT = "This is not a Tovik SF settings export. Nothing was changed.";
/** Far above any export; the program refuses page messages past the same size. */
export const MAX_BACKUP_CHARS = 32 * 1024 * 1024;
export const TOO_LARGE = "This text is too large to be a Tovik SF settings export. Nothing was changed.";

export type BackupReading =
  | { error: string }
  | { config: BotConfig | null; ignored: string[]; appSettings: Record<string, unknown> | null; profiles: Record<string, BotConfig> | null };

/** What a backup or pasted text holds: its known settings, application settings and profiles. */
export function readBackup(text: string): BackupReading {
  if (text.length > MAX_BACKUP_CHARS) return { error: TOO_LARGE };
  let body = text.replace(/^\uFEFF/, "").trim();
  const fenced = /^```[A-Za-z0-9_-]*\s*\n?([\s\S]*?)\n?```$/.exec(body);
  if (fenced) body = fenced[1].trim();
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    return { error: NOT_JSON };
  }
  if (!isObject(value)) return { error: NOT_AN_EXPORT };
  const isBackup = value.type === BACKUP_TYPE;
  const part = isObject(value.botConfig) ? value.botConfig : isObject(value.config) ? value.config : isBackup ? null : value;
  let config: BotConfig | null = null;
  const ignored: string[] = [];
  if (part !== null) {
    const known: BotConfig = {};
    for (const [key, v] of Object.entries(part)) {
      if (key in BOT_DEFAULTS) known[key] = v;
      else ignored.push(key);
    }
    if (Object.keys(known).some((k) => k !== "config_version")) config = known;
  }
  const appSettings = isObject(value.appSettings) ? value.appSettings : null;
  const profiles =
    isObject(value.profiles) && Object.values(value.profiles).some(isObject)
      ? (Object.fromEntries(Object.entries(value.profiles).filter(([, v]) => isObject(v))) as Record<string, BotConfig>)
      : null;
  if (config === null && !(isBackup && (appSettings !== null || profiles !== null))) return { error: NOT_AN_EXPORT };
  return { config, ignored, appSettings, profiles };
}

// ---- the PandoraSF suggestion

const OLD_WORLDS = "Vemriks Config (old worlds)";

// The keys that can spend mushrooms, wherever their tab is; an entry ending in "_" is a prefix.
const MUSHROOM_KEYS = [
  "min_mushrooms", "mushroom_budget_", "beer_ignores_mushroom_reserve", "beer_auto_detect_free", "beer_buy_amount",
  "skip_quests_with_mush", "use_mushrooms_arena", "use_mushrooms_arena_xp_only", "use_mushrooms_scrapbook",
  "use_mushrooms_dungeon", "use_mushrooms_tower", "use_mushrooms_expedition", "use_mushrooms_hellevator",
  "use_mushrooms_legendary", "use_mushrooms_mount", "mushrooms_hold_for_griffin", "event_planner",
  "legendary_dungeon_revive_mushroom_budget", "world_boss_use_mushrooms", "world_boss_max_mushroom_spend",
  "min_mush_mount", "exclude_mount_from_save_mushrooms", "ss_use_mushrooms", "ss_mushrooms_per_day",
  "ss_album_push_mushrooms", "speedrun_spend_mushrooms", "buy_better_items_mushrooms", "max_item_mushroom_price",
  "shop_refresh_with_mushrooms", "server_shop_hourglasses", "server_shop_hourglasses_per_day", "server_shop_thirst",
  "server_shop_thirst_per_day", "server_shop_per_hour", "server_shop_ignore_reserve",
  "server_shop_ignore_spending_limit", "buy_life_potions_with_mush", "buy_all_items_without_mushrooms",
  "use_mush_for_browse_bottles", "time_machine_mushrooms", "time_machine_mushrooms_per_day", "black_market_",
  "auto_lucky_turn_for_mush", "auto_gamble_mushrooms", "gamble_keep_mushrooms", "gamble_bet_mushrooms",
  "guild_donate_mushrooms", "guild_upgrade_with_mushrooms", "fortress_partner_use_mushroom_reroll",
  "collect_free_mushroom",
];

/** Whether a key can spend mushrooms. */
export const isMushroomKey = (key: string) =>
  MUSHROOM_KEYS.some((entry) => (entry.endsWith("_") ? key.startsWith(entry) : key === entry));

/** PandoraSF characters whose server layer holds no mushroom key are offered the suggestion. */
export const pandoraWantsRules = (layers: { server_key?: string; server?: Record<string, unknown> } | null) =>
  layers?.server_key === "pandorasf" && !Object.keys(layers.server ?? {}).some(isMushroomKey);

/** The working copy with the old-worlds preset's mushroom keys over it. */
export function pandoraSuggested(working: BotConfig): BotConfig {
  const preset = presetConfig(OLD_WORLDS) ?? {};
  return { ...working, ...Object.fromEntries(Object.entries(preset).filter(([key]) => isMushroomKey(key))) };
}
