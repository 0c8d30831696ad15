// The logic of the settings editors that are more than one control: building orders, exclusions,
// level caps, favourites, worthwhile events, notification channels, proxy lists and time windows.
// Each takes the working copy and gives the keys to write in one change.

import type { BotConfig } from "./botDefaults";
import tables from "./editorTables.json";
import type { GemMode } from "./inventory";

export type BuildingTable = "fortress" | "underworld" | "idle";
export interface Building {
  value: string;
  label: string;
  picture: string;
}

export const BUILDINGS: Readonly<Record<BuildingTable, Building[]>> = Object.fromEntries(
  Object.entries(tables.buildings).map(([name, t]) => [
    name,
    t.rows.map(([value, label, picture]) => ({ value, label, picture })),
  ]),
) as Record<BuildingTable, Building[]>;
export const DEFAULT_BUILDING_ORDER: Readonly<Record<BuildingTable, string[]>> = Object.fromEntries(
  Object.entries(tables.buildings).map(([name, t]) => [name, t.defaultOrder]),
) as Record<BuildingTable, string[]>;
export const EXCLUSION_HINTS: Readonly<Record<BuildingTable, string>> = Object.fromEntries(
  Object.entries(tables.buildings).map(([name, t]) => [name, t.hint]),
) as Record<BuildingTable, string>;

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];

// ---- building orders

export interface OrderEntry {
  name: string;
  level: number | null;
}

/** "Name:level" with a number after the last colon (not at the start), else the whole name. */
export function readOrderEntry(entry: string): OrderEntry {
  const colon = entry.lastIndexOf(":");
  if (colon > 0 && /^\d+$/.test(entry.slice(colon + 1))) {
    const level = Number(entry.slice(colon + 1));
    return { name: entry.slice(0, colon).trim(), level: level > 0 ? level : null };
  }
  return { name: entry.trim(), level: null };
}

export const writeOrderEntry = ({ name, level }: OrderEntry) => (level !== null && level > 0 ? `${name}:${level}` : name);

/** The typed "to level": rounded down, 1..999, anything else empty. */
export function typedLevel(text: string): number | null {
  const value = Math.floor(Number(text));
  if (text.trim() === "" || !Number.isFinite(value) || value <= 0) return null;
  return Math.min(value, 999);
}

export const shownOrder = (stored: unknown, table: BuildingTable) => {
  const list = texts(stored);
  return (list.length > 0 ? list : DEFAULT_BUILDING_ORDER[table]).map(readOrderEntry);
};

/** An edit of the custom list: the whole list, and the order choice switched to Custom. */
export function orderEdit(orderKey: string, listKey: string, entries: OrderEntry[], config: BotConfig): BotConfig {
  const change: BotConfig = { [listKey]: entries.map(writeOrderEntry) };
  if (config[orderKey] !== "Custom") change[orderKey] = "Custom";
  return change;
}

/** Choosing an order: SF Tavern writes the default order, Even every building in table order. */
export function orderChoice(orderKey: string, listKey: string, choice: string, table: BuildingTable): BotConfig {
  const change: BotConfig = { [orderKey]: choice };
  if (choice === "SFTavern") change[listKey] = [...DEFAULT_BUILDING_ORDER[table]];
  if (choice === "Even") change[listKey] = BUILDINGS[table].map((b) => b.value);
  return change;
}

export function buildingLabel(name: string, table: BuildingTable): Building {
  const found = BUILDINGS[table].find((b) => b.value.toLowerCase() === name.toLowerCase());
  return found ?? { value: name, label: name, picture: "·" };
}

export const moved = <T>(list: readonly T[], from: number, to: number): T[] => {
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
};

// ---- exclusions and caps

export function toggledExclusion(stored: unknown, value: string): string[] {
  const list = texts(stored);
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value];
}

/** A typed cap: rounded down, 0..999; 0 takes the building out. */
export function withCap(stored: unknown, building: string, text: string): Record<string, number> {
  const caps = { ...((stored && typeof stored === "object" && !Array.isArray(stored) ? stored : {}) as Record<string, number>) };
  const value = Math.floor(Number(text));
  const level = Number.isFinite(value) ? Math.max(0, Math.min(999, value)) : 0;
  if (level === 0) delete caps[building];
  else caps[building] = level;
  return caps;
}

// ---- favourites

export type FavouriteList = "arena_favorite_chars" | "arena_never_attack";
const otherList = (list: FavouriteList): FavouriteList =>
  list === "arena_favorite_chars" ? "arena_never_attack" : "arena_favorite_chars";
const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** Adds a name unless it is there in any case, and takes it out of the other list. */
export function addedFavourite(config: BotConfig, list: FavouriteList, typed: string): BotConfig | null {
  const name = typed.trim();
  if (name === "") return null;
  const own = texts(config[list]);
  if (own.some((n) => sameName(n, name))) return null;
  return { [list]: [...own, name], [otherList(list)]: texts(config[otherList(list)]).filter((n) => !sameName(n, name)) };
}

/** The target rows' star and ban: toggles the name in its list and removes it from the other. */
export function toggledFavourite(config: BotConfig, list: FavouriteList, name: string): BotConfig {
  const own = texts(config[list]);
  const has = own.some((n) => sameName(n, name));
  return {
    [list]: has ? own.filter((n) => !sameName(n, name)) : [...own, name],
    [otherList(list)]: texts(config[otherList(list)]).filter((n) => !sameName(n, name)),
  };
}

// ---- worthwhile events

export const WORTHWHILE_EVENTS = tables.worthwhileEvents.map(([id, name, note, byDefault]) => ({
  id: id as string,
  name: name as string,
  note: note as string,
  byDefault: byDefault as boolean,
}));
const DEFAULT_EVENTS = WORTHWHILE_EVENTS.filter((e) => e.byDefault).map((e) => e.id);

/** The ticked events: an empty list stands for the default five. */
export const tickedEvents = (stored: unknown) => {
  const list = texts(stored);
  return list.length > 0 ? list : DEFAULT_EVENTS;
};

export function toggledEvent(stored: unknown, id: string): string[] {
  const from = tickedEvents(stored);
  return from.includes(id) ? from.filter((e) => e !== id) : [...from, id];
}

// ---- notifications

export const NOTIFY_EVENTS = tables.notifyEvents;
export const NOTIFY_CHANNELS = tables.notifyChannels.map(([id, label]) => ({ id, label }));
const filled = (value: unknown) => typeof value === "string" && value.trim() !== "";

export function channelActive(config: BotConfig, channel: string): boolean {
  switch (channel) {
    case "desktop":
      return config.auto_notify === true;
    case "discord":
      return filled(config.notify_discord_webhook);
    case "telegram":
      return filled(config.notify_telegram_token) && filled(config.notify_telegram_chat);
    case "ntfy":
      return filled(config.notify_ntfy_topic);
    default:
      return false;
  }
}

export function toggledMute(stored: unknown, slug: string, channel: string): string[] {
  const pair = `${slug}/${channel}`;
  const list = texts(stored);
  return list.some((p) => p.trim() === pair) ? list.filter((p) => p.trim() !== pair) : [...list, pair].sort();
}

/** "tovik-" and 20 lower-case hex digits from ten secure random bytes. */
export function newNtfyTopic(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  return `tovik-${[...random(new Uint8Array(10))].map((b) => b.toString(16).padStart(2, "0")).join("")}`;
}

// ---- proxies

export const usableProxyLines = (text: string) =>
  text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#"));

/** The lines handed to the accounts in order, as far as both reach, and the lines left over. */
export function proxyAssignment(text: string, accounts: readonly string[]) {
  const lines = usableProxyLines(text);
  const pairs = accounts.slice(0, lines.length).map((username, i) => ({ username, proxyUrl: lines[i] }));
  return { pairs, leftOver: Math.max(0, lines.length - accounts.length) };
}

// ---- time windows

/** An active window's day mask: 0 means every day. */
export const shownDayMask = (days: unknown) => (typeof days === "number" && days !== 0 ? days & 127 : 127);

export const flippedDay = (days: unknown, day: number) => shownDayMask(days) ^ (1 << day);

/** "H:MM" or "HH:MM" with hours to 23 and minutes to 59, else nothing. */
export function activeWindowTime(text: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const [hours, minutes] = [Number(match[1]), Number(match[2])];
  return hours <= 23 && minutes <= 59 ? hours * 60 + minutes : null;
}

/** A schedule window's typed time: a part that is no number makes it 0; parts are clamped. */
export function scheduleTime(text: string): number {
  const [h, m = "0"] = text.split(":");
  const hours = Number(h);
  const minutes = Number(m);
  if (!Number.isFinite(hours) || !Number.isFinite(minutes) || h.trim() === "") return 0;
  return Math.min(23, Math.max(0, Math.floor(hours))) * 60 + Math.min(59, Math.max(0, Math.floor(minutes)));
}

export const clockText = (minutes: number) =>
  `${String(Math.floor(minutes / 60) % 24).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;

// ---- dungeon priority

export const DUNGEON_KEYS: readonly string[] = [
  ...tables.dungeonNames.light.map((n) => `Light(${n})`),
  ...tables.dungeonNames.shadow.map((n) => `Shadow(${n})`),
];

/** A dungeon key's label: its name split before a capital that follows a lower-case letter. */
export function dungeonLabel(key: string): string {
  const match = /^(Light|Shadow)\((.*)\)$/.exec(key);
  if (!match) return key;
  const words = match[2].replace(/([a-z])([A-Z])/g, "$1 $2");
  return match[1] === "Shadow" ? `${words} (Shadow)` : words;
}

// ---- the module list

/** The module order and the links it implies, written together. */
export function moduleOrder(list: readonly string[]): BotConfig {
  return {
    module_priorities: [...list],
    whiteboard_links: list.slice(1).map((to, i) => [list[i], to]),
  };
}

// ---- the idle build order

export interface IdleOrderEntry {
  building: string;
  level: number;
}

export const IDLE_ORDER_KEY = "idle_game_custom_order";
export const IDLE_STRATEGY_KEY = "idle_game_build_strategy";

/** The stored list's well-formed entries. */
export const idleOrder = (stored: unknown): IdleOrderEntry[] =>
  (Array.isArray(stored) ? stored : [])
    .filter((e): e is { building: string; level: unknown } => e !== null && typeof e === "object" && typeof e.building === "string")
    .map((e) => ({ building: e.building, level: typeof e.level === "number" && Number.isFinite(e.level) ? e.level : 0 }));

/** A typed "to level": rounded down, at least 0; no number gives 0. */
export function idleLevel(text: string): number {
  const value = Math.floor(Number(text));
  return text.trim() !== "" && Number.isFinite(value) ? Math.max(0, value) : 0;
}

/** An edit of the idle list: the whole list, and the strategy switched to Custom. */
export function idleOrderEdit(entries: IdleOrderEntry[], config: BotConfig): BotConfig {
  const change: BotConfig = { [IDLE_ORDER_KEY]: entries.map((e) => ({ building: e.building, level: e.level })) };
  if (config[IDLE_STRATEGY_KEY] !== "Custom") change[IDLE_STRATEGY_KEY] = "Custom";
  return change;
}

export const IDLE_ADDED_LEVEL = 50;

// ---- the gem ratio bar

export interface GemPlanRow {
  kind: string;
  is_main: boolean;
  target: number;
}
export interface GemPlan {
  sockets?: number;
  active?: boolean;
  rows?: GemPlanRow[];
}
export interface GemSlice {
  key: string;
  label: string;
  /** The main slice's attribute, when the plan names one. */
  attribute?: string;
  value: number;
}

const GEM = tables.gemRatio;
export const GEM_RATIO_WATCHED: readonly string[] = GEM.watched.keys;
const MAIN_KEY = "gem_ratio_main";
const MAIN_NAMES = new Set(["Strength", "Dexterity", "Intelligence", "Constitution", "Luck"]);
const attributeOf = (key: string) => key.replace("gem_ratio_", "").replace(/^./, (c) => c.toUpperCase());
const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

/** The sockets the bar divides: the plan's when it knows them, else ten. */
export const gemTotal = (plan: GemPlan | null) =>
  plan !== null && count(plan.sockets) > 0 ? count(plan.sockets) : GEM.fallbackSockets;

/** The bar's slices: the plan's targets while it is active, else the stored shares. */
export function gemSlices(config: BotConfig, plan: GemPlan | null): GemSlice[] {
  const keys = config.gem_ratio_dynamic === true ? GEM.dynamic.keys : GEM.fixed.keys;
  const rows = plan?.rows ?? [];
  const mainRow = rows.find((r) => r.is_main);
  const fromPlan = plan !== null && plan.active === true && count(plan.sockets) > 0;
  const slices = keys.map((key) => {
    const main = key === MAIN_KEY;
    const row = main ? mainRow : rows.find((r) => r.kind === attributeOf(key));
    const value = fromPlan ? count(row?.target) : count(config[key]);
    if (!main) return { key, label: attributeOf(key), value };
    return { key, label: "Main attribute", ...(mainRow && MAIN_NAMES.has(mainRow.kind) ? { attribute: mainRow.kind } : {}), value };
  });
  if (slices.every((s) => s.value === 0)) slices[0].value = gemTotal(plan);
  return slices;
}

/** A divider dragged to `fraction` of the bar between slices `left` and `right`. */
export function gemDividerMoved(slices: readonly GemSlice[], left: number, right: number, fraction: number, total: number) {
  const before = slices.slice(0, left).reduce((sum, s) => sum + s.value, 0);
  const pair = slices[left].value + slices[right].value;
  const value = Math.min(pair, Math.max(0, Math.round(fraction * total) - before));
  return slices.map((s, i) => (i === left ? { ...s, value } : i === right ? { ...s, value: pair - value } : s));
}

/** The largest other slice above `floor` (ties: the first), or -1. */
function largestOther(slices: readonly GemSlice[], own: number, floor: number) {
  let best = -1;
  slices.forEach((s, i) => {
    if (i !== own && s.value > floor && (best < 0 || s.value > slices[best].value)) best = i;
  });
  return best;
}

/** "+": one socket from the largest other slice; null when every other slice is empty. */
export function gemPlus(slices: readonly GemSlice[], i: number): GemSlice[] | null {
  const from = largestOther(slices, i, 0);
  if (from < 0) return null;
  return slices.map((s, j) => (j === i ? { ...s, value: s.value + 1 } : j === from ? { ...s, value: s.value - 1 } : s));
}

/** "−": one socket to the largest other slice; null at 0. */
export function gemMinus(slices: readonly GemSlice[], i: number): GemSlice[] | null {
  const to = largestOther(slices, i, -1);
  if (slices[i].value === 0 || to < 0) return null;
  return slices.map((s, j) => (j === i ? { ...s, value: s.value - 1 } : j === to ? { ...s, value: s.value + 1 } : s));
}

/** The six shares written together; a key the bar does not show writes 0. */
export const gemRatioWrite = (slices: readonly GemSlice[]): BotConfig =>
  Object.fromEntries(GEM.written.keys.map((key) => [key, slices.find((s) => s.key === key)?.value ?? 0]));

// ---- the black-market panel

export interface BlackMarketOffer {
  identifier: string;
  category?: string | null;
  goods?: string | null;
  amount?: number | null;
  currency?: string | null;
  price_amount?: number | null;
  verdict?: string;
  verdict_code?: string;
  will_buy?: boolean;
}

const MARKET = tables.blackMarket;
export const BLACK_MARKET_WATCHED: readonly string[] = MARKET.watched.keys;
const named = (table: Record<string, string>, code: string | null | undefined) =>
  code === null || code === undefined ? "" : (table[code] ?? code);

/** Offers by category in the order the categories first appear; the mixed shelf has no heading. */
export function blackMarketGroups(offers: readonly BlackMarketOffer[]) {
  const groups: Array<{ heading: string | null; offers: BlackMarketOffer[] }> = [];
  const byCategory = new Map<string, (typeof groups)[number]>();
  for (const offer of offers) {
    const category = offer.category || MARKET.mixedCategory;
    let group = byCategory.get(category);
    if (group === undefined) {
      group = { heading: category === MARKET.mixedCategory ? null : named(MARKET.categories, category), offers: [] };
      byCategory.set(category, group);
      groups.push(group);
    }
    group.offers.push(offer);
  }
  return groups;
}

/** What an offer gives and costs, as parts to translate: a potion by name, else amount and goods. */
export function blackMarketOfferParts(offer: BlackMarketOffer) {
  const potion = offer.goods ? (MARKET.potions as Record<string, string>)[offer.goods] : undefined;
  const currency = offer.currency ? ((MARKET.currencies as Record<string, string>)[offer.currency] ?? named(MARKET.goods, offer.currency)) : "";
  return {
    potion: potion ?? null,
    amount: offer.amount ?? null,
    goods: named(MARKET.goods, offer.goods),
    price: offer.price_amount ?? null,
    currency,
  };
}

export const blackMarketVerdict = (code: string | undefined) =>
  (code !== undefined ? (MARKET.verdicts as Record<string, string>)[code] : undefined) ?? MARKET.unknownVerdict;

// ---- the pet order

export interface PetOption {
  globalId: number;
  name: string;
  element: string;
  class: string;
  level: number;
}

export const PET_ELEMENT_COLOURS: Readonly<Record<string, string>> = tables.petElementColours;

/** An option's label: the name, then element and class in parentheses. */
export const petOptionLabel = (pet: PetOption, t: (text: string) => string) => `${pet.name} (${t(pet.element)}, ${t(pet.class)})`;

/** A row's two lines: the name (or "Pet #id") and element · class · Lvl level (or "ID" and the id). */
export function petRowLines(id: number, pets: readonly PetOption[], t: (text: string) => string) {
  const pet = pets.find((p) => p.globalId === id);
  if (pet === undefined) return { name: `${t("Pet")} #${id}`, detail: `${t("ID")} ${id}`, element: null };
  return { name: pet.name, detail: [t(pet.element), t(pet.class), `${t("Lvl")} ${pet.level}`].join(" · "), element: pet.element };
}

// ---- the gem-socket mode

export const GEM_MODES: ReadonlyArray<{ id: GemMode; title: string; text: string }> = [
  { id: "best", title: "Best gem wins", text: "Each socket gets whichever gem adds the most to this character." },
  { id: "manual", title: "Only the types I tick", text: "Only the attributes ticked below are socketed; the rest are left out." },
  { id: "ratio", title: "By a ratio", text: "The sockets are divided between the attributes in the shares you set." },
];

/** Choosing a mode writes both switches in one change. */
export const gemModeChange = (mode: GemMode): BotConfig => ({
  equip_gems_ratio_enabled: mode === "ratio",
  equip_gems_manual_selection: mode === "manual",
});

/** The notes under the mode buttons: gems kept in the bag anyway, and whether shares are set. */
export function gemModeNotes(config: BotConfig, mode: GemMode): string[] {
  const notes: string[] = [];
  if (mode !== "best" && (config.auto_sell_items !== true || config.sell_ignore_gems === true))
    notes.push(
      config.sell_ignore_gems === true
        ? "Unwanted gems still stay in the bag: “Never sell gems” is on."
        : "Unwanted gems still stay in the bag: “Sell Items” is off.",
    );
  if (mode === "ratio") {
    const keys = [...(config.gem_ratio_dynamic === true ? ["gem_ratio_main"] : []), ...GEM.fixed.keys, "gem_ratio_black"];
    const shares = keys.reduce((sum, key) => sum + count(config[key]), 0);
    notes.push(
      shares > 0
        ? "The shares are under Ratio and replacement below. A share of nought is the off switch: that type is not socketed and may be sold."
        : "Every share is still nought, so nothing is divided yet and the best gem wins each socket. Set the shares under Ratio and replacement below.",
    );
  }
  return notes;
}

// ---- the settings autopilot panel

export const AUTOPILOT_WATCHED: readonly string[] = tables.autopilot.watched.keys;

/** A value the autopilot reports: a text as it is, anything else as JSON. */
export const autopilotValue = (value: unknown) => (typeof value === "string" ? value : JSON.stringify(value ?? null));

/** "Lock": the key goes to the end of the locked list, once. */
export const lockedKey = (stored: unknown, key: string) => [...texts(stored).filter((k) => k !== key), key];

// ---- the learned models

export const MODELS = tables.models;

export interface GearAgreement {
  agreed?: number;
  disagreed?: number;
  too_close?: number;
  sim_agreed?: number;
  sim_overruled?: number;
  sim_kept?: number;
  sim_no_signal?: number;
}

/** The agreement lines: the weights against the simulator, then gear chosen by simulation. */
export function agreementLines(a: GearAgreement | null | undefined): Array<{ text: string; values: Record<string, number> }> {
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const decided = a ? n(a.agreed) + n(a.disagreed) : 0;
  if (!a || decided === 0)
    return [{ text: "Nothing measured yet. Each time the bot changes gear, it checks the item it is about to wear against the simulator.", values: {} }];
  const lines: Array<{ text: string; values: Record<string, number> }> = [{
    text: "The weights and the simulator agreed {pct} % of the time ({agreed} of {decided}); {close} were too close to call.",
    values: { pct: Math.round((n(a.agreed) / decided) * 100), agreed: n(a.agreed), decided, close: n(a.too_close) },
  }];
  const sim = { agreed: n(a.sim_agreed), overruled: n(a.sim_overruled), kept: n(a.sim_kept), nosignal: n(a.sim_no_signal) };
  if (sim.agreed + sim.overruled + sim.kept + sim.nosignal > 0)
    lines.push({ text: "With gear chosen by simulation: {agreed} as the weights said, {overruled} overruled, {kept} kept, {nosignal} without a signal.", values: sim });
  return lines;
}
