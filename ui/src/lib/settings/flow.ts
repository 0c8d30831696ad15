// The flow page's rules: links read as chains, rewiring so the highest chain is the cycle,
// connecting two boxes, default box places, the undo stack, and the saved boards' library.

import { isObject } from "../transport/json";

export type Link = [string, string];
export interface Point {
  x: number;
  y: number;
}
export type Layout = Record<string, Point>;

export const BOX = { width: 178, height: 72 };
export const UNDO_LIMIT = 50;

/** Feature flags a module needs; the others are always shown. */
export const MODULE_FEATURES: Readonly<Record<string, string>> = {
  Fortress: "fortress", Underworld: "underworld", Pets: "pets", Dungeon: "dungeons", DiceGame: "games_of_chance",
  Hellevator: "hellevator", LegendaryDungeon: "legendary_dungeon", WorldBoss: "world_boss", IdleGame: "idle_game",
  Scrapbook: "scrapbook",
};

export const GROUP_COLOURS = ["#8b5cf6", "#06b6d4", "#f59e0b", "#f97316", "#10b981", "#ef4444", "#eab308", "#ec4899"];
export const groupColour = (group: number) => GROUP_COLOURS[group] ?? "#64748b";

export const shownModule = (id: string, features: Readonly<Record<string, unknown>> | null) =>
  MODULE_FEATURES[id] === undefined || features?.[MODULE_FEATURES[id]] !== false;

/** Only pairs whose two ends are shown modules take part. */
export function usableLinks(links: unknown, shown: ReadonlySet<string>): Link[] {
  if (!Array.isArray(links)) return [];
  return links.filter(
    (l): l is Link => Array.isArray(l) && l.length === 2 && shown.has(l[0]) && shown.has(l[1]),
  );
}

/** The well-formed links that touch a module the board does not show: kept in the file as they are. */
export function hiddenLinks(links: unknown, shown: ReadonlySet<string>): Link[] {
  if (!Array.isArray(links)) return [];
  return links.filter(
    (l): l is Link =>
      Array.isArray(l) && l.length === 2 && typeof l[0] === "string" && typeof l[1] === "string" && !(shown.has(l[0]) && shown.has(l[1])),
  );
}

/** The chains of the links: walks from every start that nothing points to, then from the rest (rings). */
export function chains(links: readonly Link[]): string[][] {
  const next = new Map<string, string>();
  const targets = new Set<string>();
  for (const [from, to] of links) {
    next.set(from, to);
    targets.add(to);
  }
  const walked = new Set<string>();
  const result: string[][] = [];
  const walk = (start: string) => {
    const chain: string[] = [];
    for (let at: string | undefined = start; at !== undefined && !walked.has(at); at = next.get(at)) {
      walked.add(at);
      chain.push(at);
    }
    if (chain.length > 0) result.push(chain);
  };
  for (const [from] of links) if (!targets.has(from)) walk(from);
  for (const [from] of links) walk(from);
  return result;
}

export const pairsOf = (chain: readonly string[]): Link[] => chain.slice(1).map((to, i) => [chain[i], to]);

/** The default place of the i-th box from `top`: four a row, every other row backwards. */
export function defaultPlace(i: number, top: number): Point {
  const row = Math.floor(i / 4);
  const column = row % 2 === 0 ? i % 4 : 3 - (i % 4);
  return { x: 28 + 234 * column, y: top + 148 * row };
}

/** Every shown module's place: chained ones first, the unlinked row below them; stored places win. */
export function effectiveLayout(shown: readonly string[], links: readonly Link[], stored: Layout): { layout: Layout; looseTop: number } {
  const linked = chains(links).flat();
  const loose = shown.filter((id) => !linked.includes(id));
  const looseTop = 28 + 148 * Math.max(1, Math.ceil(Math.max(1, linked.length) / 4)) + 46;
  const layout: Layout = {};
  linked.forEach((id, i) => (layout[id] = stored[id] ?? defaultPlace(i, 28)));
  loose.forEach((id, i) => (layout[id] = stored[id] ?? defaultPlace(i, looseTop)));
  return { layout, looseTop };
}

/** The configuration keys of a rewiring: chains ordered by their first box, highest then leftmost. */
/**
 * The board's links as chains, highest first, then the hidden links unchanged: after the shown
 * pairs, so that where a box has both, the program follows the one on the board.
 */
export function rewired(
  links: readonly Link[],
  layout: Layout,
  hidden: readonly Link[] = [],
): { whiteboard_links: Link[]; module_priorities: string[] } {
  const place = (id: string) => layout[id] ?? { x: Number.MAX_SAFE_INTEGER, y: Number.MAX_SAFE_INTEGER };
  const sorted = chains(links).sort((a, b) => place(a[0]).y - place(b[0]).y || place(a[0]).x - place(b[0]).x);
  return { whiteboard_links: [...sorted.flatMap(pairsOf), ...hidden], module_priorities: sorted[0] ?? [] };
}

/** A to B: every link leaving A and every link reaching B goes, then the pair is added. */
export const connected = (links: readonly Link[], a: string, b: string): Link[] =>
  a === b ? [...links] : [...links.filter(([from, to]) => from !== a && to !== b), [a, b]];

/** Removes the selected lines and every line touching a selected box. */
export const withoutSelected = (links: readonly Link[], lines: ReadonlySet<string>, boxes: ReadonlySet<string>) =>
  links.filter(([from, to]) => !lines.has(`${from}>${to}`) && !boxes.has(from) && !boxes.has(to));

export interface Snapshot {
  links: Link[];
  layout: Layout;
}

/** The undo and redo stacks: at most fifty steps back, a new step empties the redo stack. */
export class History {
  undo: Snapshot[] = [];
  redo: Snapshot[] = [];
  push(current: Snapshot) {
    this.undo.push(structuredClone(current));
    if (this.undo.length > UNDO_LIMIT) this.undo.shift();
    this.redo = [];
  }
  back(current: Snapshot): Snapshot | null {
    const last = this.undo.pop();
    if (last === undefined) return null;
    this.redo.push(structuredClone(current));
    return last;
  }
  forward(current: Snapshot): Snapshot | null {
    const last = this.redo.pop();
    if (last === undefined) return null;
    this.undo.push(structuredClone(current));
    return last;
  }
  clear() {
    this.undo = [];
    this.redo = [];
  }
}

// ---- the cubic line between two boxes

export function linePath(from: Point, to: Point): string {
  const start = { x: from.x + BOX.width / 2, y: from.y + BOX.height };
  const end = { x: to.x + BOX.width / 2, y: to.y };
  const reach = Math.max(36, 0.55 * Math.abs(end.y - start.y));
  return `M ${start.x} ${start.y} C ${start.x} ${start.y + reach}, ${end.x} ${end.y - reach}, ${end.x} ${end.y}`;
}

// ---- saved boards

export interface Board {
  id: string;
  name: string;
  savedAt: string;
  links: Link[];
  layout: Layout;
}

export function validBoard(value: unknown): value is Board {
  return (
    isObject(value) && typeof value.id === "string" && typeof value.name === "string" && Array.isArray(value.links) &&
    value.links.every((l) => Array.isArray(l) && l.length === 2 && typeof l[0] === "string") && isObject(value.layout)
  );
}

export function readBoards(text: string | null): Board[] {
  try {
    const value = JSON.parse(text ?? "[]");
    return Array.isArray(value) ? value.filter(validBoard) : [];
  } catch {
    return [];
  }
}

/** The wanted name (or "Whiteboard"), counted up past the other boards' names. */
export function uniqueBoardName(wanted: string, boards: readonly Board[], editing?: string): string {
  const base = wanted.trim() || "Whiteboard";
  const taken = new Set(boards.filter((b) => b.id !== editing).map((b) => b.name.trim()));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base} ${n}`)) return `${base} ${n}`;
}

export function nextBoardId(boards: readonly Board[]): string {
  const used = new Set(boards.map((b) => b.id));
  for (let n = boards.length + 1; ; n++) if (!used.has(`wb-${n}`)) return `wb-${n}`;
}

export const boardFileName = (name: string) => `${name.replace(/[^A-Za-z0-9_.-]+/g, "-")}.json`;

export type BoardImport = { error: string } | { boards: Board[] };

/** The boards of an imported text, each with a new id and a unique name. */
export function importedBoards(text: string, library: readonly Board[], now: string): BoardImport {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { error: "That file is not readable JSON." };
  }
  const candidates = Array.isArray(value)
    ? value
    : isObject(value) && Array.isArray(value.boards)
      ? value.boards
      : validBoard(value)
        ? [value]
        : [];
  const valid = candidates.filter(validBoard);
  if (valid.length === 0) return { error: "That file does not contain a whiteboard." };
  const added: Board[] = [];
  for (const board of valid) {
    const all = [...library, ...added];
    added.push({
      id: nextBoardId(all),
      name: uniqueBoardName(board.name, all),
      savedAt: typeof board.savedAt === "string" ? board.savedAt : now,
      links: board.links,
      layout: board.layout ?? {},
    });
  }
  return { boards: added };
}

// ---- box places, kept in this browser

export const FLOW_LAYOUT_KEY = "tovik_flow_layout";
/** Saved profiles' whiteboard layouts, by profile name. */
export const PROFILE_BOARDS_KEY = "tovik_profile_boards";

/** The layout saved with a profile, if any. */
export function profileLayout(name: string): Layout | null {
  try {
    const all = JSON.parse(globalThis.localStorage?.getItem(PROFILE_BOARDS_KEY) ?? "{}");
    const layout = all && typeof all === "object" && !Array.isArray(all) ? all[name] : undefined;
    return layout && typeof layout === "object" && !Array.isArray(layout) ? (layout as Layout) : null;
  } catch {
    return null;
  }
}

// An older page kept one layout for every character: its first value is a box's place.
const isSingleLayout = (value: Record<string, unknown>) => {
  const first = Object.values(value)[0];
  return isObject(first) && typeof first.x === "number";
};

function readStored(): { layouts: Record<string, Layout>; single: Layout | null } {
  try {
    const value = JSON.parse(globalThis.localStorage?.getItem(FLOW_LAYOUT_KEY) ?? "{}");
    if (!isObject(value)) return { layouts: {}, single: null };
    return isSingleLayout(value) ? { layouts: {}, single: value as Layout } : { layouts: value as Record<string, Layout>, single: null };
  } catch {
    return { layouts: {}, single: null };
  }
}

/** The box places stored for one layout key; the older single layout stands for every key. */
export function readLayout(key: string): Layout | null {
  const { layouts, single } = readStored();
  const layout = layouts[key] ?? single;
  return isObject(layout) ? layout : null;
}

/** Stores one layout for every key (a character, or each member of its sync group); an older single layout goes. */
export function writeLayout(keys: readonly string[], layout: Layout) {
  const all = readStored().layouts;
  for (const key of keys) all[key] = layout;
  try {
    globalThis.localStorage?.setItem(FLOW_LAYOUT_KEY, JSON.stringify(all));
  } catch {
    // A failed write only loses the box places.
  }
}
