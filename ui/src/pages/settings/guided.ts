// The quick setup, the settings wizard, the settings check and the wishes panel: answers and
// findings turned into settings, all from the tables of guided.json.

import { BOT_DEFAULTS, defaultBotConfig, type BotConfig } from "../../lib/settings/botDefaults";
import tables from "./guided.json";
import presets from "../../lib/settings/presets.json";
import { num } from "../../lib/transport/json";
import type { Reply } from "../../lib/transport/commands";
import { keyLabel } from "../../lib/settings/inventory";
import { areaCounts, areaOf, changePreview, duplicateName, presetConfig, previewValue } from "../../lib/settings/presets";
import { sameValue } from "../../lib/settings/values";

export interface Question {
  id: string;
  question: string;
  options: Array<[string, string]>;
  suggested?: string;
  multiple?: boolean;
}
export type Answers = Record<string, string | string[]>;
type Effects = Record<string, Record<string, { values: BotConfig }>>;

export const QUICK_QUESTIONS = tables.quick.questions as Question[];
export const WIZARD_QUESTIONS = tables.wizard.questions as Question[];
const QUICK_EFFECTS = tables.quick.effects as Effects;
const WIZARD_EFFECTS = tables.wizard.effects as Effects;
const MODULE_GROUPS = presets.moduleGroups as Record<string, { keys: string[] }>;

const one = (answer: string | string[] | undefined) => (typeof answer === "string" ? answer : undefined);

/** Defaults, the plan's base preset, then every question's effect with its answer or the suggested one. */
export function quickSetupResult(answers: Answers): BotConfig {
  const chosen = (q: Question) => one(answers[q.id]) ?? q.suggested!;
  const plan = chosen(QUICK_QUESTIONS[0]);
  const base = (tables.quick.base as Record<string, string>)[plan];
  const config = { ...defaultBotConfig(), ...(presetConfig(base) ?? {}) };
  for (const q of QUICK_QUESTIONS) Object.assign(config, structuredClone(QUICK_EFFECTS[q.id]?.[chosen(q)]?.values ?? {}));
  return config;
}

/** The keys the wizard's answered questions write, in the fixed order, a later one winning. */
export function wizardValues(answers: Answers): BotConfig {
  const values: BotConfig = {};
  for (const id of tables.wizard.order) {
    const answer = answers[id];
    if (answer === undefined) continue;
    if (id === "goal") {
      const groups = (tables.wizard.goalGroups as Record<string, string[]>)[answer as string];
      for (const group of Object.values(MODULE_GROUPS)) for (const key of group.keys) values[key] = groups === undefined;
      for (const name of groups ?? []) for (const key of MODULE_GROUPS[name].keys) values[key] = true;
    } else if (id === "selling" || id === "achievements") {
      const ticked = Array.isArray(answer) ? answer : [];
      for (const { option, key } of tables.wizard.ticks[id]) values[key] = ticked.includes(option);
    } else {
      Object.assign(values, WIZARD_EFFECTS[id]?.[answer as string]?.values ?? {});
    }
  }
  return values;
}

// ---- the settings check

export interface Overview {
  name?: string | null;
  level?: number;
  mushrooms?: number;
  mount?: unknown;
  guild?: unknown;
  backpack_used?: number;
  backpack_total?: number;
  fortress_soldier_limit?: number | null;
}
export interface MeasuredFinding {
  setting: string;
  from: string;
  to: string;
  effect_pct: number;
  stderr_pct: number;
  periods: number;
}
/** The fight calibration's reply, as the program writes it. */
export type Calibration = Reply<"get_fight_calibration">;
export interface Finding {
  id: string;
  keys: string[];
  text: string;
  values: Record<string, unknown>;
  change?: BotConfig;
}

const on = (c: BotConfig, key: string) => c[key] === true;
const empty = (v: unknown) => v === undefined || v === null || v === "" || (Array.isArray(v) && v.length === 0);
const asText = (v: unknown) => (v === undefined || v === null || typeof v === "object" ? null : String(v));

export function checkFindings(c: BotConfig, a: Overview, measured: MeasuredFinding[], calibration: Calibration | null): Finding[] {
  const out: Finding[] = [];
  const add = (id: string, keys: string[], text: string, values: Record<string, unknown> = {}, change?: BotConfig) =>
    out.push({ id, keys, text, values, ...(change ? { change } : {}) });
  const k = tables.check;

  if (calibration && typeof calibration.samples === "number" && !on(c, "combat_calibration_enabled")) {
    const bias = calibration.bias ?? 0;
    if (calibration.samples >= 40 && (calibration.brier_after ?? 0) < (calibration.brier_before ?? 0) && Math.abs(bias) >= 0.05)
      add(
        "calibration-would-help",
        ["combat_calibration_enabled"],
        bias > 0
          ? "Over this character's last {fights} arena fights the simulator promised {points} points more wins than came. The correction learned from those fights is switched off, so every choice is still made on the optimistic figure."
          : "Over this character's last {fights} arena fights the simulator promised {points} points fewer wins than came. The correction learned from those fights is switched off, so good fights are passed over as too risky.",
        { fights: calibration.samples, points: Math.round(Math.abs(bias) * 100) },
        { combat_calibration_enabled: true },
      );
  }
  for (const f of measured)
    if (f.effect_pct < 0 && asText(c[f.setting]) !== null && asText(c[f.setting]) === f.from)
      add(
        `measured-${f.setting}`,
        [f.setting],
        "Measured on the project's own fleet: this setting at {from} came out {effect}% behind {to}, give or take {error}%, over {periods} two-day periods. That is an average over other characters, so it is a finding rather than an instruction.",
        { from: f.from, to: f.to, effect: Math.round(Math.abs(f.effect_pct)), error: Math.round(Math.abs(f.stderr_pct)), periods: f.periods },
      );
  if (num(c.min_fight_win_chance) > 0 && !on(c, "use_mushrooms_arena"))
    add("paid-floor-inert", ["min_fight_win_chance", "use_mushrooms_arena"], "The minimum win chance only applies to a fight you pay a mushroom for, and paid arena fights are off. Whatever you set it to changes nothing until you turn those on.");
  if (num(c.arena_min_win_free_pct) >= 50)
    add("free-floor-is-a-sort", ["arena_min_win_free_pct"], "The free-fight minimum only sorts the targets, it never refuses a fight. The cooldown runs out whether you fight or not, so this cannot be the reason a fight is missing.");
  if (k.spendingKeys.keys.some((key) => on(c, key)) && num(c.min_mushrooms) >= (a.mushrooms ?? 0))
    add("reserve-swallows-the-spenders", ["min_mushrooms"], "Nothing is paid for with mushrooms while the balance is at or below the amount you always keep, so these switches are waiting rather than working.");
  if (on(c, "auto_quest") && num(c.beer_buy_amount) > 0 && !on(c, "beer_ignores_mushroom_reserve") && (a.mushrooms ?? 0) <= num(c.min_mushrooms))
    add("reserve-holds-back-beer", ["beer_buy_amount", "min_mushrooms", "beer_ignores_mushroom_reserve"], "Beer costs a mushroom, and the balance is at or below the {keep} you always keep, so no beer is bought and questing waits for thirst to come back. If beer is free on this account (a VIP pass), let beer ignore the reserve.", { keep: num(c.min_mushrooms) });
  if (on(c, "auto_guild") && on(c, "start_guild_raid") && empty(c.start_guild_raid_datetime))
    add("raid-without-a-time", ["start_guild_raid", "start_guild_raid_datetime"], "The one-off raid is switched on but has no start time, so it is never started. Set the time it should start from.");
  if (on(c, "auto_guild") && (on(c, "start_guild_fight_1") || on(c, "start_guild_fight_2")) && empty(c.guild_fights_favorite_guilds))
    add("scheduled-fight-without-a-guild", ["guild_fights_favorite_guilds"], "A scheduled guild fight is switched on but no guild to attack is named, so none is ever started. Name the guild it should be started against.");
  if (on(c, "auto_underworld") && c.underworld_attack_mode === "Favorized" && empty(c.underworld_attack_favorite_chars))
    add("underworld-favourites-empty", ["underworld_attack_mode", "underworld_attack_favorite_chars"], "The underworld attacks favourites, but the list of favourites is empty, so nobody is attacked. Add a name, or pick Suggestions.");
  for (const s of k.spenders)
    if (on(c, s.key) && !s.keys.some((m) => on(c, m)))
      add(`spender-without-module-${s.key}`, [s.key, ...s.keys], "Mushrooms may be spent on {what}, but {module} is switched off, so nothing is ever bought there. Turn the module on, or leave the switch for when you do.", { what: s.what, module: s.module });
  const guildOn = k.guildKeys.keys.filter((key) => on(c, key));
  if ((a.guild === null || a.guild === undefined) && guildOn.length > 0)
    add("guild-switches-without-a-guild", guildOn, "This character is not in a guild, so the guild modules have nothing to act on. They cost a request each time they try.", {}, Object.fromEntries(guildOn.map((key) => [key, false])));
  if ((a.backpack_total ?? 0) > 0 && (a.backpack_used ?? 0) >= (a.backpack_total ?? 0) && !on(c, "auto_sell_items"))
    add("backpack-full", ["auto_sell_items"], "The backpack is full, so nothing new can be picked up. Selling automatically keeps room free.", {}, { auto_sell_items: true });
  if ((a.mount === null || a.mount === undefined) && !on(c, "auto_mount"))
    add("no-mount", ["auto_mount"], "There is no mount. Every quest takes longer without one, and the bot can buy and renew it on its own.", {}, { auto_mount: true });
  if (on(c, "auto_arena") && !on(c, "auto_arena_simulate"))
    add("arena-without-the-simulator", ["auto_arena_simulate"], "Without the simulator, opponents are picked on total attributes alone, which ignores class, weapon, armour and health. That loses more fights than it wins.", {}, { auto_arena_simulate: true });
  for (const g of k.skipGates)
    if (on(c, g.key) && num(c[g.keys[0]]) === 0)
      add(`skip-without-a-window-${g.key}`, [g.key, g.keys[0]], "Finishing {what} early is switched on, but the number of minutes is zero, which means never. Both are read together, so nothing is finished early and no mushroom is spent. Set the minutes to say how close to done is close enough.", { what: g.what });
  if (on(c, "auto_dungeon") && on(c, "dungeon_min_level_diff_enabled") && on(c, "dungeon_max_level_diff_enabled") && num(c.dungeon_min_level_diff) > num(c.dungeon_max_level_diff))
    add("dungeon-level-band-empty", ["dungeon_min_level_diff", "dungeon_max_level_diff"], "The dungeon level filters leave nothing between them: an enemy has to be at least {min} and at most {max} levels from yours. No dungeon is ever fought like this. Swapping the two keeps your numbers the right way round.", { min: c.dungeon_min_level_diff, max: c.dungeon_max_level_diff }, { dungeon_min_level_diff: c.dungeon_max_level_diff, dungeon_max_level_diff: c.dungeon_min_level_diff });
  const fortressAttacks = on(c, "auto_fortress") && on(c, "fortress_attacks");
  if (fortressAttacks && num(c.fortress_attack_max_soldier) > 0 && num(c.fortress_attack_max_soldier) < num(c.fortress_attack_min_soldier))
    add("fortress-soldier-band-empty", ["fortress_attack_min_soldier", "fortress_attack_max_soldier"], "Fortress attacks are capped at {max} soldiers but need at least {min}, so no attack is ever sent. Swapping the two keeps your numbers the right way round.", { min: c.fortress_attack_min_soldier, max: c.fortress_attack_max_soldier }, { fortress_attack_min_soldier: c.fortress_attack_max_soldier, fortress_attack_max_soldier: c.fortress_attack_min_soldier });
  const limit = a.fortress_soldier_limit;
  if (fortressAttacks && typeof limit === "number" && limit > 0 && num(c.fortress_attack_min_soldier) > limit)
    add("fortress-floor-above-barracks", ["fortress_attack_min_soldier"], "Fortress attacks need at least {min} soldiers, but the barracks hold {limit}. That is never reached, so no attack is sent. Lowering it to {limit} keeps the meaning: attack at full strength.", { min: c.fortress_attack_min_soldier, limit }, { fortress_attack_min_soldier: limit });
  for (const m of k.masters) {
    if (on(c, m.key)) continue;
    const under = Object.keys(c).filter((key) => key !== m.key && m.prefixes.some((p) => key.startsWith(p)));
    if (under.some((key) => on(c, key)) && under.some((key) => JSON.stringify(c[key]) !== JSON.stringify(BOT_DEFAULTS[key])))
      add(`module-off-${m.key}`, [m.key], "{module} is switched off, so none of the settings beneath it does anything. Turn the module on, or leave them as they are for when you do.", { module: m.module });
  }
  return out;
}

/** The working copy overlaid by the ticked findings' changes, in list order. */
export const withFindings = (config: BotConfig, ticked: readonly Finding[]) =>
  ticked.reduce((c, f) => ({ ...c, ...(f.change ?? {}) }), { ...config });

// ---- the wishes panel

const round5 = (x: number) => Math.round(x / 5) * 5;
const clamp = (x: number) => Math.min(100, Math.max(0, x));

export function wishes(risk: number, mushrooms: number, focus: "xp" | "items" | "rank", held: number): BotConfig {
  const r = clamp(risk);
  const m = clamp(mushrooms);
  const values: BotConfig = {
    min_fight_win_chance: round5(75 - (r / 100) * 30),
    arena_min_win_free_pct: round5(60 - (r / 100) * 30),
    arena_loss_weight_pct: round5(300 - (r / 100) * 200),
    combat_calibration_enabled: true,
    auto_arena_simulate: true,
    min_mushrooms: Math.max(10, Math.round(held * (1 - m / 100))),
    use_mushrooms_dungeon: m >= 35,
    use_mushrooms_tower: m >= 50,
    use_mushrooms_expedition: m >= 50,
    use_mushrooms_scrapbook: m >= 65,
    use_mushrooms_arena: m >= 80,
  };
  if (focus === "rank") Object.assign(values, { arena_target: "HighestRank", auto_arena_xp_first: false });
  if (focus === "items") Object.assign(values, { arena_target: "All", auto_arena_xp_first: false, auto_scrapbook: true });
  if (focus === "xp") Object.assign(values, { arena_target: "BestWinChance", auto_arena_xp_first: true });
  return values;
}

/** The note of a profile the check saved: the keys its ticked changes set, sorted, once each. */
export const reviewNote = (ticked: readonly Finding[]) =>
  `Made by the settings review. Changed: ${[...new Set(ticked.flatMap((f) => Object.keys(f.change ?? {})))].sort().join(", ")}`;

/** The profile name for the check's result: "{character} optimised", counted up when taken. */
export function optimisedName(character: string | null | undefined, saved: Readonly<Record<string, unknown>>): string {
  const base = `${character || "Character"} optimised`;
  return base in saved ? duplicateName(base, saved) : base;
}

// ---- the dialogs' change lists and answers

/** A key as a change list names it: its inventory label, else the key with "_" read as spaces. */
const shownKey = (key: string) => {
  const label = keyLabel(key);
  return label === key ? key.replace(/_/g, " ") : label;
};

/** The quick setup's changes, grouped by area (only the areas of the working copy's keys). */
export function quickChanges(working: BotConfig, result: BotConfig) {
  const rows = changePreview(working, result).map((r) => ({ ...r, label: shownKey(r.key) }));
  const groups = areaCounts(working)
    .map((a) => ({ id: a.id, label: a.label, rows: rows.filter((r) => areaOf(r.key) === a.id) }))
    .filter((g) => g.rows.length > 0);
  return { count: groups.reduce((n, g) => n + g.rows.length, 0), groups };
}

/** The wizard's changes: the keys its answers write whose value differs, sorted by key. */
export function wizardChanges(working: BotConfig, answers: Answers) {
  const values = wizardValues(answers);
  const rows = Object.keys(values)
    .filter((key) => !sameValue(working[key], values[key]))
    .sort()
    .map((key) => ({ key, label: key.replace(/_/g, " "), from: previewValue(working[key]), to: previewValue(values[key]) }));
  return { rows, result: { ...working, ...values } };
}

/** A click on an option: a single question takes it, a multiple one toggles it in its list. */
export function answered(answers: Answers, question: Question, value: string): Answers {
  if (!question.multiple) return { ...answers, [question.id]: value };
  const list = Array.isArray(answers[question.id]) ? (answers[question.id] as string[]) : [];
  return { ...answers, [question.id]: list.includes(value) ? list.filter((v) => v !== value) : [...list, value] };
}

/** "Skip": the question loses its answer. */
export function skipped(answers: Answers, id: string): Answers {
  const next = { ...answers };
  delete next[id];
  return next;
}

/** The option a key press 1..9 chooses, unless a modifier is held. */
export function optionByKey(question: Question, event: { key: string; metaKey: boolean; ctrlKey: boolean; altKey: boolean }) {
  if (event.metaKey || event.ctrlKey || event.altKey || !/^[1-9]$/.test(event.key)) return null;
  return question.options[Number(event.key) - 1]?.[0] ?? null;
}
