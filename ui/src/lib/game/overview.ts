// The Overview page's pure parts: the current action card, the journey's station, the accounts
// table (columns, stored layout, sort order, cells) and the activity feed's kinds and ages.

import type { BotConfig } from "../settings/botDefaults";
import { countdown } from "../text/format";
import { PRESETS, presetConfig, sameConfig, type Preset } from "../settings/presets";
import { readableName } from "../text/names";

const time = (value: unknown): number => {
  if (typeof value === "number") return value;
  const parsed = typeof value === "string" ? Date.parse(value) : NaN;
  return parsed;
};

export interface ActionCard {
  title: string;
  detail: string;
  status: string;
  percent: number;
  eta: string;
}

type Quest = { base_length?: unknown };
type Expedition = {
  current_floor?: unknown;
  floor_stage?: unknown;
  busy_since?: unknown;
  busy_until?: unknown;
  target_current?: unknown;
  target_amount?: unknown;
};

const elapsedPercent = (start: number, end: number, now: number) =>
  end <= start ? 100 : Math.min(100, Math.max(0, ((now - start) / (end - start)) * 100));

/** The current action card from the tavern of a game state. */
export function actionCard(tavern: Record<string, unknown> | undefined, now: number): ActionCard {
  const action = tavern?.current_action;
  const idle: ActionCard = { title: "Idle", detail: "", status: "Idle", percent: 0, eta: "-" };
  if (action === undefined || action === null || action === "Idle") return idle;
  if (typeof action === "object" && "CityGuard" in action) {
    const guard = (action as { CityGuard: { hours?: unknown; busy_until?: unknown } }).CityGuard;
    const hours = Number(guard.hours) || 0;
    const end = time(guard.busy_until);
    const length = Math.max(hours, 1) * 3_600_000;
    const ended = !(end > now);
    return {
      title: "City Guard",
      detail: `Shift ${hours}h`,
      status: ended ? "Ready" : "Working",
      percent: ended ? 100 : elapsedPercent(end - length, end, now),
      eta: Number.isFinite(end) ? countdown(end, now) : "-",
    };
  }
  if (typeof action === "object" && "Quest" in action) {
    const quest = (action as { Quest: { quest_idx?: unknown; busy_until?: unknown } }).Quest;
    const end = time(quest.busy_until);
    const quests = Array.isArray(tavern?.quests) ? (tavern?.quests as Quest[]) : [];
    const length = Number(quests[Number(quest.quest_idx)]?.base_length) * 1000;
    const ended = !(end > now);
    return {
      title: "Quest",
      detail: "",
      status: ended ? "Ready" : "Questing",
      percent: ended ? 100 : length > 0 ? elapsedPercent(end - length, end, now) : 50,
      eta: Number.isFinite(end) ? countdown(end, now) : "-",
    };
  }
  if (action === "Expedition") {
    const expeditions = tavern?.expeditions as { active?: Expedition | null } | undefined;
    const active = expeditions?.active;
    if (!active) return { title: "Expedition", detail: "", status: "Finishing up", percent: 0, eta: "-" };
    const floor = Math.min(10, Math.max(1, Number(active.current_floor) || 1));
    const waitUntil = time(active.busy_until);
    const waiting = waitUntil > now;
    const parts = [`Stage ${floor}/10`];
    if (Number(active.target_amount) > 0) parts.push(`Target ${Number(active.target_current) || 0}/${Number(active.target_amount)}`);
    return {
      title: "Expedition",
      detail: parts.join(" · "),
      status: waiting ? "Waiting" : "Active",
      percent: waiting ? elapsedPercent(time(active.busy_since), waitUntil, now) : (floor / 10) * 100,
      eta: waiting ? countdown(waitUntil, now) : "Active",
    };
  }
  return idle;
}

export const STATIONS = ["Quests", "Arena", "Dungeon", "Guild", "Underworld", "Pets"] as const;

/** The journey's station (an index into STATIONS) from the bot's current-task text. */
export function journeyStation(task: string | undefined): number {
  const text = (task ?? "").toLowerCase();
  const has = (...words: string[]) => words.some((w) => text.includes(w));
  if (has("arena", "fight", "scrapbook")) return 1;
  if (has("dungeon", "portal", "tower", "hellevator", "legendary")) return 2;
  if (has("guild", "hydra", "raid")) return 3;
  if (has("underworld", "soul")) return 4;
  if (has("pet")) return 5;
  return 0;
}

const RESTING = /idle|waiting|reconnect|no tasks|all tasks done|not loaded/i;

/** The journey chip: the task text, or the station's label when there is nothing to say. */
export function journeyChip(task: string | undefined, floor?: number): string {
  const text = task && !RESTING.test(task) ? readableName(task) : STATIONS[journeyStation(task)];
  return floor !== undefined ? `${text} · Floor ${floor}` : text;
}

export interface Column {
  id: string;
  header: string;
  sortable: boolean;
  centred: boolean;
  shown: boolean;
  /** What the column counts, shown when the pointer rests on its heading. */
  explain?: string;
}

export const COLUMNS: readonly Column[] = [
  { id: "name", header: "Account", sortable: true, centred: false, shown: true },
  { id: "guild", header: "Guild", sortable: true, centred: false, shown: true },
  { id: "events", header: "Event", sortable: false, centred: false, shown: true },
  { id: "logged_in", header: "In", sortable: true, centred: true, shown: true },
  { id: "running", header: "Run", sortable: true, centred: true, shown: true },
  { id: "action", header: "Current Action", sortable: true, centred: false, shown: true },
  { id: "bag", header: "Bag", sortable: true, centred: true, shown: true },
  {
    id: "thirst",
    header: "ALU",
    sortable: true,
    centred: true,
    shown: false,
    explain:
      "Minutes of thirst for adventure, against today's ceiling. Everyone gets 100 a day and every beer drunk adds 20, so the second number rises as beer is drunk.",
  },
  { id: "beer", header: "Beer", sortable: true, centred: true, shown: false },
  { id: "mushrooms", header: "Mushrooms", sortable: true, centred: true, shown: false },
  { id: "mount", header: "Mount", sortable: false, centred: false, shown: false },
  { id: "mount_until", header: "Mount until", sortable: true, centred: false, shown: false },
  { id: "mirror", header: "Mirror", sortable: true, centred: true, shown: false },
  {
    id: "requests",
    header: "Requests/h",
    sortable: true,
    centred: true,
    shown: false,
    explain: "Requests this character sent to the game server in the last hour.",
  },
  { id: "busy_until", header: "Busy until", sortable: true, centred: false, shown: true },
  { id: "arena_until", header: "Arena", sortable: true, centred: false, shown: true },
  { id: "dungeon_until", header: "Dungeon", sortable: true, centred: false, shown: true },
  { id: "fortress_until", header: "Fortress", sortable: true, centred: false, shown: true },
  { id: "gem_search_until", header: "Gem search", sortable: true, centred: false, shown: true },
  { id: "level", header: "Lvl", sortable: true, centred: true, shown: true },
  { id: "class", header: "Class", sortable: true, centred: false, shown: true },
];

export const LOCKED_COLUMN = "name";
export const LAYOUT_KEY = "tovik-sf-overview-columns";
const MIN_WIDTH = 48;
const MAX_WIDTH = 600;

export interface Layout {
  order: string[];
  hidden: string[];
  widths: Record<string, number>;
}

export const defaultLayout = (): Layout => ({
  order: COLUMNS.map((c) => c.id),
  hidden: COLUMNS.filter((c) => !c.shown).map((c) => c.id),
  widths: {},
});

/** A stored layout made whole: unknown ids go, missing columns come back at their place. */
export function repairLayout(stored: unknown): Layout {
  if (stored === null || typeof stored !== "object") return defaultLayout();
  const raw = stored as { order?: unknown; hidden?: unknown; widths?: unknown };
  const known = new Set(COLUMNS.map((c) => c.id));
  const strings = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string" && known.has(x)) : []);
  const order = [...new Set(strings(raw.order))];
  const hidden = new Set(strings(raw.hidden));
  COLUMNS.forEach((column, position) => {
    if (order.includes(column.id)) return;
    // Inserted after the column that comes before it by default, when that one is there.
    const before = COLUMNS.slice(0, position).reverse().find((c) => order.includes(c.id));
    order.splice(before ? order.indexOf(before.id) + 1 : 0, 0, column.id);
    if (!column.shown) hidden.add(column.id);
  });
  hidden.delete(LOCKED_COLUMN);
  const widths: Record<string, number> = {};
  if (raw.widths && typeof raw.widths === "object") {
    for (const [id, width] of Object.entries(raw.widths as Record<string, unknown>)) {
      if (known.has(id) && typeof width === "number" && Number.isFinite(width))
        widths[id] = Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width));
    }
  }
  return { order, hidden: COLUMNS.map((c) => c.id).filter((id) => hidden.has(id)), widths };
}

export function readLayout(storage: Storage | undefined = globalThis.localStorage): Layout {
  try {
    const text = storage?.getItem(LAYOUT_KEY);
    return repairLayout(text ? JSON.parse(text) : null);
  } catch {
    return defaultLayout();
  }
}

export function saveLayout(layout: Layout, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(LAYOUT_KEY, JSON.stringify(layout));
  } catch {
    // The layout stays for this page only.
  }
}

export type Row = Record<string, unknown>;

const text = (v: unknown) => (typeof v === "string" ? v.toLowerCase() : "");
// Times read as milliseconds since 1970; missing, zero or unreadable ones sort last.
const moment = (v: unknown) => {
  const ms = typeof v === "number" ? Math.max(0, v) : time(v);
  return Number.isFinite(ms) && ms !== 0 ? ms : Infinity;
};

function sortValue(row: Row, column: string): number | string {
  switch (column) {
    case "name":
      return text(row.name) || text(row.username);
    case "guild":
      return text(row.guild);
    case "action":
      return text(row.tavern_action);
    case "class":
      return text(row.class);
    case "logged_in":
      return row.logged_in === true ? 1 : 0;
    case "running":
      return row.running === true ? 1 : 0;
    case "bag": {
      const total = Number(row.backpack_total) || 0;
      return total === 0 ? -1 : (Number(row.backpack_used) || 0) / total;
    }
    case "requests":
      return typeof row.requests_last_hour === "number" ? row.requests_last_hour : -1;
    case "level":
      return Number(row.level) || 0;
    case "thirst":
      return Number(row.thirst_sec) || 0;
    case "beer":
      return Number(row.beer_left) || 0;
    case "mushrooms":
      return moment(row.mushrooms);
    case "mirror":
      return moment(row.mirror_pieces);
    default:
      return moment(row[column]);
  }
}

/** Columns that start ascending when first chosen; the others start descending. */
export const ASCENDING_FIRST = new Set(["name", "guild", "class"]);

/** The rows in the table's order: by the column, ties by index, descending reversing it all. */
export function sortRows(rows: readonly Row[], column: string, descending: boolean): Row[] {
  const sorted = [...rows].sort((a, b) => {
    const x = sortValue(a, column);
    const y = sortValue(b, column);
    const byValue =
      typeof x === "string" && typeof y === "string"
        ? x.localeCompare(y)
        : x === y
          ? 0
          : (x as number) < (y as number)
            ? -1
            : 1;
    return byValue !== 0 ? byValue : (Number(a.index) || 0) - (Number(b.index) || 0);
  });
  return descending ? sorted.reverse() : sorted;
}

/** An "until" cell: "-" when missing or unreadable, "Ready" when past, else the countdown. */
export function untilCell(value: unknown, now: number): string {
  const ms = typeof value === "number" ? value : time(value);
  if (!Number.isFinite(ms) || ms === 0) return "-";
  return countdown(ms, now);
}

export function mirrorCell(pieces: unknown): string {
  const n = Number(pieces) || 0;
  return n >= 13 ? "13/13" : `${n}/13`;
}

export function eventsCell(events: unknown): string {
  const names = Array.isArray(events) ? events.filter((e): e is string => typeof e === "string") : [];
  if (names.length === 0) return "-";
  return names.map((e) => readableName(e.replace(/\s*(Event|Extravaganza)$/, ""))).join(", ");
}

export const FEED_KINDS = ["Fights", "Scrapbook", "Honour", "Gold", "XP", "Items", "Mushrooms", "Progress", "Other"] as const;

/** The feed kind of a message: the first matching word wins. */
export function feedKind(message: string): (typeof FEED_KINDS)[number] {
  const m = message.toLowerCase();
  const has = (...words: string[]) => words.some((w) => m.includes(w));
  if (has("scrapbook")) return "Scrapbook";
  if (has("fight", "attack", "battle")) return "Fights";
  if (has("honor", "honour")) return "Honour";
  if (has("gold")) return "Gold";
  if (has("xp", "experience")) return "XP";
  if (has("mushroom")) return "Mushrooms";
  if (has("item")) return "Items";
  if (has("level", "attribute", "soul", "upgrad")) return "Progress";
  return "Other";
}

/** A feed entry's age: whole seconds, minutes, hours or days. */
export function feedAge(time: number, now: number): string {
  const s = Math.max(0, Math.floor((now - time) / 1000));
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m`;
  if (s < 86_400) return `${Math.floor(s / 3600)}h`;
  return `${Math.floor(s / 86_400)}d`;
}

// ---- the preset box

/** The built-in preset the configuration is: the last applied one while it still matches, else the first. */
export function runningPreset(config: BotConfig, lastApplied: string | null): Preset | null {
  const matches = (p: Preset) => sameConfig(presetConfig(p.name)!, config);
  return PRESETS.find((p) => p.name === lastApplied && matches(p)) ?? PRESETS.find(matches) ?? null;
}

// ---- the column chooser and column widths

/** The layout with the column moved `step` places (-1 earlier, +1 later), kept inside the list. */
export function moveColumn(layout: Layout, id: string, step: -1 | 1): Layout {
  const order = [...layout.order];
  const from = order.indexOf(id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= order.length) return layout;
  [order[from], order[to]] = [order[to], order[from]];
  return { ...layout, order };
}

/** The layout with the column shown or hidden; the locked column always stays. */
export function toggleColumn(layout: Layout, id: string): Layout {
  if (id === LOCKED_COLUMN) return layout;
  const hidden = layout.hidden.includes(id) ? layout.hidden.filter((h) => h !== id) : [...layout.hidden, id];
  return { ...layout, hidden };
}

/** A dragged width: the starting width plus the pointer's movement, rounded and kept in bounds. */
export const draggedWidth = (start: number, moved: number) => Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, Math.round(start + moved)));

/** The layout with a column's width set, or removed for null. */
export function withWidth(layout: Layout, id: string, width: number | null): Layout {
  const widths = { ...layout.widths };
  if (width === null) delete widths[id];
  else widths[id] = width;
  return { ...layout, widths };
}

/** Below this width of its own the accounts table becomes a list of cards. */
export const NARROW_TABLE_PX = 1_000;

// ---- the quick actions

/** True while the tavern's action is a city-guard shift that has not ended. */
export function onCityGuardShift(tavern: Record<string, unknown> | undefined, now: number): boolean {
  const action = tavern?.current_action;
  if (action === null || typeof action !== "object" || !("CityGuard" in action)) return false;
  return time((action as { CityGuard: { busy_until?: unknown } }).CityGuard?.busy_until) > now;
}

/** The toast for a city-guard request's outcome, or null when there is none to show. */
export function cityGuardNotice(outcome: string | null, hours: number): { message: string; type: "success" | "info"; hours?: number } | null {
  switch (outcome) {
    case null:
      return null;
    case "started":
      return { message: "On the town watch ({hours}h)", type: "success", hours };
    case "collected":
      return { message: "Collected the finished shift; the next one starts shortly", type: "success" };
    case "already":
      return { message: "Already on the town watch", type: "info" };
    default:
      return { message: "Busy right now: the town watch starts as soon as it is free", type: "info" };
  }
}

// ---- the character card's small lines

export const SPARK_POINTS = 24;

/** The last snapshots' values of one field, or null when fewer than two make no line. */
export function sparkValues(snapshots: unknown, field: string): number[] | null {
  if (!Array.isArray(snapshots)) return null;
  const values = snapshots.slice(-SPARK_POINTS).map((s) => {
    const v = s !== null && typeof s === "object" ? (s as Record<string, unknown>)[field] : undefined;
    return typeof v === "number" && Number.isFinite(v) ? v : 0;
  });
  return values.length >= 2 ? values : null;
}

// ---- the expedition card

export type ExpeditionView =
  | { kind: "closed" }
  | { kind: "offers"; count: number }
  | {
      kind: "active";
      stage: string;
      waiting: string | null;
      floor: number;
      target: { name: string; current: number; amount: number };
      heroism: number;
      items: string[];
    };

const thingName = (v: unknown): string =>
  typeof v === "string" ? v : v !== null && typeof v === "object" ? (Object.keys(v)[0] ?? "") : "";

/** The expedition card: nothing outside the expedition period, the offers, or the running one. */
export function expeditionView(tavern: Record<string, unknown> | undefined, now: number): ExpeditionView {
  const expeditions = (tavern?.expeditions ?? null) as Record<string, unknown> | null;
  if (expeditions === null || typeof expeditions !== "object") return { kind: "closed" };
  const start = time(expeditions.start);
  const end = time(expeditions.end);
  if (!(now >= start && now <= end)) return { kind: "closed" };
  const active = expeditions.active as Expedition & { floor_stage?: unknown; target_thing?: unknown; heroism?: unknown; items?: unknown } | null;
  if (!active || typeof active !== "object") {
    return { kind: "offers", count: Array.isArray(expeditions.available) ? expeditions.available.length : 0 };
  }
  const floor = Number(active.current_floor) || 0;
  const until = time(active.busy_until);
  const isWaiting = until > now;
  const stage = (() => {
    switch (Number(active.floor_stage)) {
      case 1:
        return "Encounters";
      case 2:
        return "Boss Fight";
      case 3:
        return "Rewards";
      case 4:
        return floor === 10 ? "Finished" : isWaiting ? "Waiting" : "Ready";
      default:
        return "Unknown";
    }
  })();
  let waiting: string | null = null;
  if (isWaiting) {
    const left = Math.ceil((until - now) / 1000);
    waiting = `${Math.floor(left / 60)}m ${left % 60}s`;
  }
  const items = (Array.isArray(active.items) ? active.items : []).map(thingName).filter((n) => n !== "");
  return {
    kind: "active",
    stage,
    waiting,
    floor,
    target: { name: thingName(active.target_thing), current: Number(active.target_current) || 0, amount: Number(active.target_amount) || 0 },
    heroism: Number(active.heroism) || 0,
    items,
  };
}

// ---- the welcome banner

export const ONBOARDED_KEY = "tovik_onboarded_v1";

/** The banner shows until the key holds "1"; storage that cannot be read counts as dismissed. */
export function welcomeDue(read: (key: string) => string | null): boolean {
  try {
    return read(ONBOARDED_KEY) !== "1";
  } catch {
    return false;
  }
}

// ---- the live events

export type LiveEvent =
  | { event: "legendary"; run: { floor: number; hp: string; keys: number } | null }
  | { event: "hellevator"; run: { floor: number; points: number; keyCards: number } | null };

const part = (v: unknown): Record<string, unknown> | null => (v !== null && typeof v === "object" ? (v as Record<string, unknown>) : null);
const between = (from: unknown, to: unknown, now: number) => now >= time(from) && now <= time(to);

/** The legendary dungeon and the hellevator while now lies inside their windows. */
export function liveEvents(state: Record<string, unknown> | null | undefined, now: number): LiveEvent[] {
  const events: LiveEvent[] = [];
  const legendary = part(state?.legendary_dungeon);
  if (legendary && between(legendary.start, legendary.close, now)) {
    const run = part(legendary.active);
    events.push({
      event: "legendary",
      run: run && {
        floor: Number(run.current_floor) || 0,
        hp: run.stage === "Healing" ? "healing" : `${Number(run.current_hp) || 0}/${Number(run.max_hp) || 0}`,
        keys: Number(run.keys) || 0,
      },
    });
  }
  const hellevator = part(state?.hellevator);
  if (hellevator && between(hellevator.start, hellevator.end, now)) {
    const run = part(hellevator.active);
    events.push({
      event: "hellevator",
      run: run && { floor: Number(run.current_floor) || 0, points: Number(run.points) || 0, keyCards: Number(run.key_cards) || 0 },
    });
  }
  return events;
}
