// The settings page's one table: tabs, sections and their controls, read from inventory.json so the
// build can check every setting it names. Everything here decides what is shown; nothing draws.

import table from "./inventory.json";
import type { BotConfig } from "./botDefaults";

export type Condition =
  | { key: string; is?: unknown }
  | { any: string[] }
  | { server: string }
  | { gemMode: GemMode };

export type GemMode = "best" | "manual" | "ratio";

export interface Control {
  key?: string;
  keys?: string[];
  app?: string;
  appKeys?: string[];
  label?: string;
  slider?: [number, number, number];
  unit?: string;
  /** The unit shows only from 1 up: at 0 the number stands alone. */
  unitFromOne?: boolean;
  minLabel?: string;
  maxLabel?: string;
  zeroNote?: string;
  missingZero?: boolean;
  choice?: Array<[string, string]>;
  orderList?: string;
  table?: string;
  text?: string;
  list?: string;
  datetime?: boolean;
  note?: string;
  heading?: string;
  raw?: boolean;
  editor?: string;
  needs?: string;
  when?: Condition;
  unavailable?: string;
  unavailableUnless?: string;
  fadeUnlessChannel?: boolean;
  shells?: string[];
}

export interface Section {
  tab: string;
  title: string;
  adv?: boolean;
  simpleOnly?: boolean;
  needs?: string;
  master?: string;
  masterName?: string;
  notice?: string;
  noticeName?: string;
  noticeText?: string;
  onlyWhen?: Condition;
  controls: Control[];
}

export interface Tab {
  id: string;
  label: string;
  group: string;
  needs?: string;
}

export const TABS: readonly Tab[] = table.tabs as Tab[];
export const TAB_GROUPS: readonly string[] = table.groups;
export const SECTIONS: readonly Section[] = table.sections as Section[];
const SIMPLE_TABS: ReadonlySet<string> = new Set(["general", "mushrooms", "system"]);

export type SettingsMode = "simple" | "advanced";
export type Features = Readonly<Record<string, unknown>> | null | undefined;

export const settingsMode = (appSettings: Readonly<Record<string, unknown>>): SettingsMode =>
  appSettings.settings_mode === "advanced" ? "advanced" : "simple";

const present = (features: Features, flag: string | undefined) => flag === undefined || features?.[flag] !== false;

/** The tab bar: in simple mode three tabs without groups, otherwise each group with its tabs. */
export function tabBar(mode: SettingsMode, features: Features): Array<{ group: string | null; tabs: Tab[] }> {
  const offered = TABS.filter((t) => present(features, t.needs));
  if (mode === "simple") return [{ group: null, tabs: offered.filter((t) => SIMPLE_TABS.has(t.id)) }];
  return TAB_GROUPS.map((group) => ({ group, tabs: offered.filter((t) => t.group === group) })).filter(
    (g) => g.tabs.length > 0,
  );
}

/** The active tab after a mode or feature change: gone from the bar means back to General. */
export function keptTab(active: string, mode: SettingsMode, features: Features): string {
  return tabBar(mode, features).some((g) => g.tabs.some((t) => t.id === active)) ? active : "general";
}

export interface Context {
  config: BotConfig;
  mode: SettingsMode;
  features: Features;
  serverKind: string | null;
}

export function gemMode(config: BotConfig): GemMode {
  if (config.equip_gems_ratio_enabled === true) return "ratio";
  return config.equip_gems_manual_selection === true ? "manual" : "best";
}

export function holds(condition: Condition | undefined, ctx: Context): boolean {
  if (condition === undefined) return true;
  if ("server" in condition) return ctx.serverKind === condition.server;
  if ("gemMode" in condition) return gemMode(ctx.config) === condition.gemMode;
  if ("any" in condition) return condition.any.some((key) => ctx.config[key] === true);
  return "is" in condition ? ctx.config[condition.key] === condition.is : ctx.config[condition.key] === true;
}

/** Whether the current mode renders the section at all (its tab aside). */
export function modeRenders(section: Section, mode: SettingsMode): boolean {
  return mode === "advanced" ? section.simpleOnly !== true : section.adv !== true;
}

const sectionShown = (section: Section, ctx: Context) =>
  modeRenders(section, ctx.mode) && present(ctx.features, section.needs) && holds(section.onlyWhen, ctx);

export const controlShown = (control: Control, ctx: Context) =>
  present(ctx.features, control.needs) && holds(control.when, ctx);

/** A control's label: the table's, else its key read as words. */
export function controlLabel(control: Control): string {
  if (control.label !== undefined) return control.label;
  const key = control.key ?? control.app ?? control.heading ?? "";
  const words = key.replace(/_/g, " ");
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// Only a control standing by itself takes part in the search on its own: conditional ones, editors
// and unlabelled notes are found through their section's title.
const searchable = (control: Control) =>
  control.when === undefined && control.editor === undefined && (control.key !== undefined || control.app !== undefined);

export interface ShownSection {
  section: Section;
  /** Null: every control; otherwise the matching controls only. */
  controls: Control[] | null;
}

/** The sections to draw: the active tab's, or with a search every matching one of any tab. */
export function shownSections(
  active: string,
  search: string,
  ctx: Context,
  translate: (text: string) => string = (t) => t,
): ShownSection[] {
  const needle = search.trim().toLowerCase();
  const contains = (text: string | undefined) =>
    text !== undefined && (text.toLowerCase().includes(needle) || translate(text).toLowerCase().includes(needle));
  const result: ShownSection[] = [];
  for (const section of SECTIONS) {
    if (!sectionShown(section, ctx)) continue;
    if (needle === "") {
      if (section.tab === active) result.push({ section, controls: null });
      continue;
    }
    if (contains(section.title)) {
      result.push({ section, controls: null });
      continue;
    }
    const matching = section.controls.filter(
      (c) => searchable(c) && controlShown(c, ctx) && (contains(controlLabel(c)) || contains(c.note)),
    );
    if (matching.length > 0) result.push({ section, controls: matching });
  }
  return result;
}

/** The label a change list shows for a key: its control's, else the key itself. */
export function keyLabel(key: string): string {
  for (const section of SECTIONS)
    for (const control of section.controls) if (control.key === key && control.editor === undefined) return controlLabel(control);
  return key;
}
