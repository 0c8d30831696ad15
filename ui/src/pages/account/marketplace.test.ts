import { afterEach, expect, it } from "vitest";
import { setLocale } from "../../lib/text/i18n";
import { canPublish, entryAge, entryLayout, keptBoard, keptProfileName, mushroomQuestion, publishExtras, votedEntry, voteValue, type Entry } from "./marketplace";

const entry = (over: Partial<Entry> = {}): Entry => ({ id: 1234, kind: "config", name: "Push", my_vote: 0, ...over });

it("a repeated vote sends 0 and leaves no vote", () => {
  const up = entry({ my_vote: 1 });
  expect(voteValue(up, 1)).toBe(0);
  expect(voteValue(up, -1)).toBe(-1);
  expect(votedEntry(up, 0, { score: 4, my_vote: 1 })).toMatchObject({ score: 4, my_vote: 0 });
});

it("a kept entry named like another origin's profile gets its id; its own copy is overwritten", () => {
  expect(keptProfileName(entry(), { Push: {} }, {})).toBe("Push (1,234)");
  expect(keptProfileName(entry(), { Push: {} }, { Push: 1234 })).toBe("Push");
  expect(keptProfileName(entry(), {}, {})).toBe("Push");
});

afterEach(() => setLocale("en"));

it.each([
  ["en", "Mine (1,234,567)", "10/1/2026"],
  ["de", "Mine (1.234.567)", "1.10.2026"],
])("in %s the kept name's id and an old entry's date are written as the chosen language writes them", (language, name, date) => {
  setLocale(language);
  const mine = { id: 1_234_567, name: "Mine" };
  expect(keptProfileName(mine, { Mine: {} }, {})).toBe(name);
  expect(entryAge("2026-10-01T12:00:00Z", Date.parse("2026-12-17T12:00:00Z"))).toEqual({ key: "date", text: date });
});

it("publishing needs a name of three and a description of ten characters", () => {
  const form = { busy: false, needsSource: true, hasSource: true, whiteboardMissing: false, name: "Abc", description: "0123456789" };
  expect(canPublish(form)).toBe(true);
  expect(canPublish({ ...form, description: " 123456789 " })).toBe(false);
  expect(canPublish({ ...form, name: "Ab " })).toBe(false);
  expect(canPublish({ ...form, hasSource: false })).toBe(false);
  expect(canPublish({ ...form, busy: true })).toBe(false);
});

it("ages, the mushroom question and a board's layout", () => {
  const now = Date.parse("2026-12-17T12:00:00Z");
  expect(entryAge("2026-12-17T01:00:00Z", now)).toEqual({ key: "today" });
  expect(entryAge("2026-12-16T01:00:00Z", now)).toEqual({ key: "yesterday" });
  expect(entryAge("2026-12-01T12:00:00Z", now)).toEqual({ key: "days", n: 16 });
  expect(entryAge("whenever", now)).toEqual({ key: "raw", text: "whenever" });
  expect(mushroomQuestion([])).toBeNull();
  expect(mushroomQuestion([{ label: "Arena", value: 3 }, { label: "Beer" }])).toBe(
    "These settings spend mushrooms, which cost real money:\n\n  • Arena: 3\n  • Beer\n\nYour mushroom reserve and budget still apply. Apply anyway?",
  );
  expect(entryLayout([["A", "B"]], { C: { x: 5, y: 5 } })).toEqual({ A: { x: 28, y: 28 }, B: { x: 252, y: 28 }, C: { x: 5, y: 5 } });
});

it("publishes the chosen board's wiring and places, or the character's own board without touching its wiring", () => {
  const board = { links: [["Quest", "Arena"]] as Array<[string, string]>, layout: { Quest: { x: 5, y: 6 } } };
  const stored = { Tavern: { x: 1, y: 2 } };
  expect(publishExtras("whiteboard", board, stored)).toEqual({
    layout: { Quest: { x: 5, y: 6 }, Arena: { x: 252, y: 28 } },
    links: [["Quest", "Arena"]],
  });
  // The board this character has open: its places, and no links, so its own wiring is what goes.
  expect(publishExtras("whiteboard", null, stored)).toEqual({ layout: stored, links: null });
  expect(publishExtras("config", board, null).links).toBeNull();
  expect(publishExtras("config", null, null)).toEqual({ layout: {}, links: null });
});

it("keeps a whiteboard entry as a saved board under its own id", () => {
  const board = keptBoard({ id: 7, name: "Fast" }, { config: { whiteboard_links: [["A", "B"], ["bad"]] }, layout: { A: { x: 1, y: 1 } } }, "now");
  expect(board).toEqual({ id: "mp-7", name: "Fast", savedAt: "now", links: [["A", "B"]], layout: { A: { x: 1, y: 1 } } });
  expect(keptBoard({ id: 8, name: "Bare" }, { config: {} }, "now")).toMatchObject({ links: [], layout: {} });
});
