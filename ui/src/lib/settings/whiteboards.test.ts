import { describe, expect, it } from "vitest";
import { importedBoards } from "./flow";
import { presetConfig } from "./presets";
import { boardExportText, libraryExportText, renamed, savedAsNew, seededLibrary, BOARDS_SEEDED_KEY } from "./whiteboards";

function memory(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v), items };
}

const NOW = "2026-01-02T03:04:05.000Z";

describe("the saved whiteboards", () => {
  it("seeds the creator's board once, from the modules its preset switches on", () => {
    const preset = presetConfig("Vemriks Config")!;
    const offKey = Object.keys(preset).find((k) => preset[k] === false)!;
    const onKey = Object.keys(preset).find((k) => preset[k] === true)!;
    const shown = [
      { id: "Quest", setting: onKey },
      { id: "Idle", setting: offKey },
      { id: "Tavern", setting: null },
    ];
    const store = memory();
    const first = seededLibrary([], shown, NOW, store);
    expect(first).toEqual([{ id: "wb-1", name: "Vemrik's Config", savedAt: NOW, links: [["Quest", "Tavern"]], layout: {} }]);
    expect(store.items.get(BOARDS_SEEDED_KEY)).toBe("1");
    expect(seededLibrary([], shown, NOW, store)).toEqual([]);
    // Fewer than two modules to wire: the mark is set, no board is made.
    expect(seededLibrary([], [{ id: "Quest", setting: onKey }], NOW, memory())).toEqual([]);
  });

  it("names new and renamed boards uniquely and exports what imports again", () => {
    let boards = savedAsNew([], [["A", "B"]], { A: { x: 1, y: 2 } }, NOW);
    boards = savedAsNew(boards, [["B", "C"]], {}, NOW);
    expect(boards.map((b) => [b.id, b.name])).toEqual([["wb-2", "Whiteboard 2"], ["wb-1", "Whiteboard"]]);
    expect(renamed(boards, "wb-2", " Whiteboard ").map((b) => b.name)).toEqual(["Whiteboard 2", "Whiteboard"]);
    expect(renamed(boards, "wb-2", "Mine")[0].name).toBe("Mine");

    const one = JSON.parse(boardExportText(boards[1]));
    expect(one).toMatchObject({ type: "tovik-sf-whiteboard", version: 1, exportedAt: NOW, boards: [boards[1]] });
    // "Export all" is made now, even when the library holds a single board.
    expect(JSON.parse(libraryExportText([boards[1]], "later"))).toMatchObject({ exportedAt: "later", boards: [boards[1]] });
    const all = libraryExportText(boards, "later");
    expect(JSON.parse(all).exportedAt).toBe("later");
    expect(all).toContain('\n  "type"');
    const back = importedBoards(all, boards, NOW);
    expect("boards" in back && back.boards.map((b) => [b.id, b.name, b.links])).toEqual([
      ["wb-3", "Whiteboard 2 2", [["B", "C"]]],
      ["wb-4", "Whiteboard 3", [["A", "B"]]],
    ]);
  });
});
