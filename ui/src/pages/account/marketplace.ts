// The marketplace's rules: votes, where a kept entry is stored, when publishing is allowed, the
// age of an entry, and the confirmation a mushroom-spending entry asks for.

import { formatDate, formatNumber } from "../../lib/text/i18n";

export interface Entry {
  id: number;
  kind: "config" | "whiteboard";
  name: string;
  my_vote: number;
  mine?: boolean;
  [field: string]: unknown;
}

/** Pressing the vote already given takes it back. */
export const voteValue = (entry: Entry, pressed: 1 | -1) => (entry.my_vote === pressed ? 0 : pressed);

export function votedEntry(entry: Entry, sent: number, reply: unknown): Entry {
  const fields = reply !== null && typeof reply === "object" ? (reply as Record<string, unknown>) : {};
  return { ...entry, ...fields, my_vote: sent };
}

/**
 * The profile name a kept settings entry is stored under: its own name, unless a profile of that
 * name came from somewhere else; keeping the same entry again overwrites its own copy.
 */
export function keptProfileName(
  entry: { id: number; name: string },
  profiles: Readonly<Record<string, unknown>>,
  origins: Readonly<Record<string, unknown>>,
): string {
  const taken = entry.name in profiles && origins[entry.name] !== entry.id;
  return taken ? `${entry.name} (${formatNumber(entry.id)})` : entry.name;
}

export interface PublishForm {
  busy: boolean;
  needsSource: boolean;
  hasSource: boolean;
  whiteboardMissing: boolean;
  name: string;
  description: string;
}

export const canPublish = (f: PublishForm) =>
  !f.busy && !(f.needsSource && !f.hasSource) && !f.whiteboardMissing && f.name.trim().length >= 3 && f.description.trim().length >= 10;

/** When a listed card comes in: 45 ms after the one before it for the first twelve, the rest with the twelfth. */
export const appearDelayMs = (position: number): number => Math.min(Math.max(0, position), 11) * 45;

const DAY_MS = 86_400_000;

/** "today", "yesterday", "{n} days ago", else the date; an unreadable time as it is. */
export function entryAge(createdAt: string, now: number = Date.now()): { key: string; n?: number; text?: string } {
  const at = Date.parse(createdAt);
  if (Number.isNaN(at)) return { key: "raw", text: createdAt };
  const days = Math.floor((now - at) / DAY_MS);
  if (days < 1) return { key: "today" };
  if (days === 1) return { key: "yesterday" };
  if (days < 30) return { key: "days", n: days };
  return { key: "date", text: formatDate(at) };
}

/** The question before applying an entry that spends mushrooms; none when it spends none. */
export function mushroomQuestion(
  features: ReadonlyArray<{ label: string; value?: unknown }>,
  t: (text: string) => string = (x) => x,
): string | null {
  if (features.length === 0) return null;
  const lines = features.map((f) => `  • ${t(f.label)}${f.value !== undefined && f.value !== null ? `: ${String(f.value)}` : ""}`);
  return [t("These settings spend mushrooms, which cost real money:"), "", ...lines, "", t("Your mushroom reserve and budget still apply. Apply anyway?")].join("\n");
}

/** A marketplace board's effective layout: linked modules first, four a row in a snake. */
export function entryLayout(links: ReadonlyArray<[string, string]>, stored: Readonly<Record<string, { x: number; y: number }>>) {
  const order = [...new Set([...links.flat(), ...Object.keys(stored)])];
  return Object.fromEntries(
    order.map((id, i) => {
      const row = Math.floor(i / 4);
      const column = row % 2 === 0 ? i % 4 : 3 - (i % 4);
      return [id, stored[id] ?? { x: 28 + 224 * column, y: 28 + 168 * row }];
    }),
  );
}

type Point = { x: number; y: number };
type BoardLike = { links: ReadonlyArray<[string, string]>; layout: Readonly<Record<string, Point>> };

/**
 * What a publish carries besides the words: the chosen saved board's positions (when it has any),
 * else the character's own stored board; its wiring only for a whiteboard entry from a saved board.
 * Without a chosen board the links stay out, so the character's own wiring is the one published.
 */
export function publishExtras(
  kind: string,
  board: BoardLike | null,
  storedLayout: Readonly<Record<string, Point>> | null,
): { layout: Record<string, Point>; links: Array<[string, string]> | null } {
  const boardLayout = board ? entryLayout(board.links, board.layout) : {};
  const layout = Object.keys(boardLayout).length > 0 ? boardLayout : { ...(storedLayout ?? {}) };
  const links = kind === "whiteboard" && board ? board.links.map(([a, b]) => [a, b] as [string, string]) : null;
  return { layout, links };
}

/** A kept whiteboard entry as a saved board: its own id, so keeping it again replaces it. */
export function keptBoard(
  entry: { id: number; name: string },
  preview: { config?: Record<string, unknown>; layout?: unknown },
  now: string,
) {
  const links = Array.isArray(preview.config?.whiteboard_links)
    ? (preview.config.whiteboard_links as unknown[]).filter(
        (l): l is [string, string] => Array.isArray(l) && l.length === 2 && typeof l[0] === "string" && typeof l[1] === "string",
      )
    : [];
  const layout = preview.layout && typeof preview.layout === "object" && !Array.isArray(preview.layout) ? (preview.layout as Record<string, Point>) : {};
  return { id: `mp-${entry.id}`, name: entry.name, savedAt: now, links, layout };
}
