// The logic of the settings editors that are more than one control: building orders, exclusions,
// level caps, favourites, worthwhile events, notification channels, proxy lists and time windows.
// Each takes the working copy and gives the keys to write in one change.

import type { BotConfig } from "../../lib/botDefaults";
import tables from "./editorTables.json";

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
