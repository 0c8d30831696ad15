// The activity feed: the lasting list of what happened, newest first. Toasts are listed in it, and
// so are the changes the account overviews show while a bot runs and the program's own events.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ReplyRow } from "../transport/commands";
import type { NameKind } from "../text/anonymous";

export interface ActivityEntry {
  id: number;
  message: string;
  type: string;
  time: number;
  char?: string;
  color?: string;
  count?: number;
  params?: Record<string, unknown>;
  /** Which of a notice's values are names, masked in anonymous mode whenever it is shown. */
  names?: Readonly<Record<string, NameKind>>;
}

export interface FeedState {
  activityLog: ActivityEntry[];
  /** Puts the entries before the ones listed, keeping the newest `cap`; none changes nothing. */
  addEntries(entries: ActivityEntry[], cap: number): void;
}

export type FeedStore = StoreApi<FeedState>;

let lastEntryId = 0;
/** Unique within the page: the time in milliseconds plus a fraction. */
export function entryId(): number {
  const id = Math.max(Date.now() + Math.random(), lastEntryId + 0.001);
  lastEntryId = id;
  return id;
}

/** The numbers of the last overview row seen per index, turned into feed entries when they change. */
export interface OverviewMemory {
  level: number;
  souls: number;
  honor: number;
  stats: number;
  backpack: number;
  mushrooms: number;
  silver: number;
  xp: number;
  xpNext: number;
}

export function overviewMemory(row: ReplyRow<"get_account_overviews">): OverviewMemory {
  return {
    level: row.level ?? 0,
    souls: row.souls ?? 0,
    honor: row.honor ?? 0,
    stats: row.stats_bought ?? 0,
    backpack: row.backpack_used ?? 0,
    mushrooms: row.mushrooms ?? 0,
    silver: row.silver ?? 0,
    xp: row.experience ?? 0,
    xpNext: row.next_level_xp ?? 0,
  };
}

/** The feed entries for one running character between two overview rows. */
export function overviewEntries(
  before: OverviewMemory,
  after: OverviewMemory,
  who: { char: string; color: string },
  now: number = Date.now(),
): ActivityEntry[] {
  const entries: ActivityEntry[] = [];
  const add = (message: string, count: number) =>
    entries.push({ id: entryId(), message, type: "success", time: now, count, ...who });
  if (after.level > before.level) add("Reached level {n}", after.level);
  const rises: Array<[keyof OverviewMemory, string]> = [
    ["souls", "+{n} souls harvested"],
    ["honor", "+{n} honor won"],
    ["stats", "+{n} attributes skilled"],
    ["backpack", "+{n} items gained"],
    ["mushrooms", "+{n} mushrooms found"],
  ];
  for (const [field, message] of rises) if (after[field] > before[field]) add(message, after[field] - before[field]);
  const gold = Math.floor((after.silver - before.silver) / 100);
  if (after.silver > before.silver && gold > 0) add("+{n} gold earned", gold);
  const xp =
    after.level > before.level ? Math.max(0, before.xpNext - before.xp) + after.xp : after.xp - before.xp;
  if (xp > 0) add("+{n} XP gained", xp);
  return entries;
}

export function createFeed(): FeedStore {
  return createStore<FeedState>()((set) => ({
    activityLog: [],
    addEntries(entries, cap) {
      if (entries.length === 0) return;
      set((s) => ({ activityLog: [...entries, ...s.activityLog].slice(0, cap) }));
    },
  }));
}

export const feedStore = createFeed();

export function useFeed<T>(selector: (state: FeedState) => T): T {
  return useStore(feedStore, selector);
}
