import { describe, expect, it } from "vitest";
import { accountsOf, EMPTY_LOG, levelStyle, logCap, merged, nextFetch, reportLines, shownLines, withHeld, type LogEntry } from "./logs";

const line = (seq: number, over: Partial<LogEntry> = {}): LogEntry => ({
  seq, timestamp: `t${seq}`, level: "INFO", account: "amy", message: `m${seq}`, target: "bot", ...over,
});
const many = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => line(from + i));

describe("fetching", () => {
  it("keeps the newest lines up to the cap", () => {
    const kept = merged(EMPTY_LOG, many(1, 250), 200);
    expect(kept.lines).toHaveLength(200);
    expect(kept.lines[0].seq).toBe(51);
    expect(nextFetch(kept)).toEqual(["get_logs_since", { after: 250 }]);
    expect([0, undefined, -3, 200].map(logCap)).toEqual([5000, 5000, 5000, 200]);
  });

  it("overlapping replies neither repeat lines nor move the newest number back", () => {
    const first = merged(EMPTY_LOG, many(1, 5), 100);
    const late = merged(first, many(3, 8), 100);
    const stale = merged(late, many(4, 6), 100);
    expect(stale.lines.map((l) => l.seq)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(stale.newest).toBe(8);
    expect(merged(stale, "not a list", 100)).toBe(stale);
    expect(nextFetch(EMPTY_LOG)).toEqual(["get_logs", {}]);
  });
});

it("filters by level and character, the application's own lines apart", () => {
  const lines = [line(1), line(2, { account: null, level: "ERROR" }), line(3, { account: "bob", level: "WARN" }), line(4, { level: "DEBUG" })];
  expect(accountsOf(lines)).toEqual(["amy", "bob"]);
  expect(shownLines(lines, "ALL", "SYSTEM").drawn.map((l) => l.seq)).toEqual([2]);
  expect(shownLines(lines, "INFO", "ALL").drawn.map((l) => l.seq)).toEqual([1]);
  expect(shownLines(lines, "ALL", "amy").drawn.map((l) => l.seq)).toEqual([1, 4]);
  expect(shownLines(many(1, 400), "ALL", "ALL")).toMatchObject({ passing: 400, drawn: expect.arrayContaining([line(400)]) });
  expect(shownLines(many(1, 400), "ALL", "ALL").drawn).toHaveLength(300);
});

it("adds the program's warnings and errors to the kept lines once each, in order", () => {
  const kept = merged(EMPTY_LOG, [line(5, { level: "WARN" }), line(6), line(7, { level: "ERROR" })], 3).lines;
  const held = [line(1, { level: "ERROR" }), line(7, { level: "ERROR", message: "again" }), line(3, { level: "WARN" }), { seq: "x" }];
  const all = withHeld(kept, held);
  expect(all.map((l) => l.seq)).toEqual([1, 3, 5, 6, 7]);
  expect(all.find((l) => l.seq === 7)?.message).toBe("m7");
  expect(shownLines(all, "ERROR", "ALL").drawn.map((l) => l.seq)).toEqual([1, 7]);
  expect(kept).toHaveLength(3);
  for (const nothing of [null, "no list", { seq: 1 }, [], [line(6)]]) expect(withHeld(kept, nothing)).toBe(kept);
});

it("a report without the log file sends the kept lines in brackets", () => {
  expect(reportLines([line(1), line(2, { level: "WARN", target: "x" })], (t) => t.toUpperCase())).toBe("[t1] INFO bot: M1\n[t2] WARN x: M2");
});

it("draws each level with its label and icon, an unknown one like INFO", () => {
  const drawn = ["ERROR", "WARN", "INFO", "DEBUG", "TRACE", "NOTICE"].map((l) => {
    const s = levelStyle(l);
    return [s.label, s.kind, s.icon];
  });
  expect(drawn).toEqual([
    ["Error", "error", "error"],
    ["Warning", "warn", "warning"],
    ["Info", "info", null],
    ["Debug", "debug", "insect"],
    ["Trace", "debug", "insect"],
    ["Info", "info", null],
  ]);
});
