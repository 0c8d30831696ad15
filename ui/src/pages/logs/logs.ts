// The log page's kept lines: fetched since the newest one, capped, filtered, and the lines a report
// falls back to when the log file cannot be read.

export interface LogEntry {
  seq: number;
  timestamp: string;
  level: string;
  account: string | null;
  message: string;
  target: string;
}

export interface KeptLines {
  lines: LogEntry[];
  /** The newest kept number: null before the first fetch and after a clear. */
  newest: number | null;
}

export const EMPTY_LOG: KeptLines = { lines: [], newest: null };
export const DEFAULT_CAP = 5000;
export const DRAWN_LINES = 300;

export const logCap = (setting: unknown) =>
  typeof setting === "number" && Number.isFinite(setting) && setting > 0 ? Math.floor(setting) : DEFAULT_CAP;

const isEntry = (v: unknown): v is LogEntry =>
  v !== null && typeof v === "object" && typeof (v as LogEntry).seq === "number" && Number.isFinite((v as LogEntry).seq);

/** The command for the next fetch and its arguments. */
export const nextFetch = (kept: KeptLines): [string, Record<string, unknown>] =>
  kept.newest === null ? ["get_logs", {}] : ["get_logs_since", { after: kept.newest }];

/**
 * A reply merged into the kept lines. Fetches may overlap, so only lines above the newest kept
 * number are taken and that number never goes back; a reply that is no list counts as empty.
 */
export function merged(kept: KeptLines, reply: unknown, cap: number): KeptLines {
  if (!Array.isArray(reply)) return kept;
  const fresh = reply.filter(isEntry).filter((e) => kept.newest === null || e.seq > kept.newest);
  if (fresh.length === 0) return kept;
  const newest = Math.max(kept.newest ?? -Infinity, ...fresh.map((e) => e.seq));
  return { lines: [...kept.lines, ...fresh].slice(-cap), newest };
}

/**
 * The kept lines with the program's warnings and errors (a `get_error_logs` reply) added, one per
 * number and in order, so the Error and Warning filters reach lines the cap has dropped. The kept
 * lines themselves stay as they are; a reply that is no list adds nothing.
 */
export function withHeld(lines: readonly LogEntry[], held: unknown): readonly LogEntry[] {
  if (!Array.isArray(held)) return lines;
  const bySeq = new Map<number, LogEntry>();
  for (const e of held) if (isEntry(e)) bySeq.set(e.seq, e);
  for (const e of lines) bySeq.set(e.seq, e);
  if (bySeq.size === lines.length) return lines;
  return [...bySeq.values()].sort((a, b) => a.seq - b.seq);
}

export type LevelFilter = "ALL" | "ERROR" | "WARN" | "INFO";

/** How a line's level is drawn: its label, its style class and its icon; an unknown level looks like INFO. */
export type LevelStyle = { label: string; kind: "error" | "warn" | "info" | "debug"; icon: "error" | "warning" | "insect" | null };
const LEVEL_STYLES: Readonly<Record<string, LevelStyle>> = {
  ERROR: { label: "Error", kind: "error", icon: "error" },
  WARN: { label: "Warning", kind: "warn", icon: "warning" },
  INFO: { label: "Info", kind: "info", icon: null },
  DEBUG: { label: "Debug", kind: "debug", icon: "insect" },
  TRACE: { label: "Trace", kind: "debug", icon: "insect" },
};
export const levelStyle = (level: string): LevelStyle => LEVEL_STYLES[level] ?? LEVEL_STYLES.INFO;
/** "ALL", "SYSTEM" (lines of the application itself) or one account's name. */
export type AccountFilter = string;

export function passes(entry: LogEntry, level: LevelFilter, account: AccountFilter): boolean {
  if (level !== "ALL" && entry.level !== level) return false;
  if (account === "ALL") return true;
  return account === "SYSTEM" ? entry.account === null : entry.account === account;
}

export const accountsOf = (lines: readonly LogEntry[]) =>
  [...new Set(lines.map((l) => l.account).filter((a): a is string => typeof a === "string" && a !== ""))].sort();

export function shownLines(lines: readonly LogEntry[], level: LevelFilter, account: AccountFilter) {
  const passing = lines.filter((l) => passes(l, level, account));
  return { passing: passing.length, drawn: passing.slice(-DRAWN_LINES) };
}

export const counts = (lines: readonly LogEntry[]) => ({
  entries: lines.length,
  errors: lines.filter((l) => l.level === "ERROR").length,
  warnings: lines.filter((l) => l.level === "WARN").length,
});

/** The kept lines as a report sends them when the log file gives nothing. */
export const reportLines = (lines: readonly LogEntry[], filter: (text: string) => string = (t) => t) =>
  lines.map((l) => `[${l.timestamp}] ${l.level} ${l.target}: ${filter(l.message)}`).join("\n");
