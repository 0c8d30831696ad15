import { afterEach, describe, expect, it, vi } from "vitest";
import {
  boardFileName, chains, connected, defaultPlace, effectiveLayout, FLOW_LAYOUT_KEY, hiddenLinks, History, importedBoards, readBoards, readLayout, rewired,
  uniqueBoardName, usableLinks, writeLayout, type Board, type Link,
} from "./flow";

describe("chains and rewiring", () => {
  it("the chain that starts highest becomes the cycle", () => {
    const links: Link[] = [["A", "B"], ["B", "C"], ["X", "Y"]];
    const layout = { A: { x: 28, y: 300 }, X: { x: 500, y: 28 } };
    expect(rewired(links, layout)).toEqual({
      whiteboard_links: [["X", "Y"], ["A", "B"], ["B", "C"]],
      module_priorities: ["X", "Y"],
    });
  });

  it("a ring without a start still forms one chain", () => {
    expect(chains([["A", "B"], ["B", "A"]])).toEqual([["A", "B"]]);
    // The later of two pairs from one module counts.
    expect(chains([["A", "B"], ["A", "C"]])).toEqual([["A", "C"]]);
  });

  it("connecting A to C drops what left A and what reached C", () => {
    expect(connected([["A", "B"], ["D", "C"], ["E", "F"]], "A", "C")).toEqual([["E", "F"], ["A", "C"]]);
  });

  it("a module the server lacks is left off without its links being deleted", () => {
    const stored: Link[] = [["Quest", "Fortress"], ["Fortress", "Arena"], ["Quest", "Arena"]];
    expect(usableLinks(stored, new Set(["Quest", "Arena"]))).toEqual([["Quest", "Arena"]]);
    expect(stored).toHaveLength(3);
    // A rewiring of the drawn links writes the hidden ones back after them, unchanged.
    const hidden = hiddenLinks([...stored, ["Arena"], "x", ["Quest", 3]], new Set(["Quest", "Arena"]));
    expect(hidden).toEqual([["Quest", "Fortress"], ["Fortress", "Arena"]]);
    expect(rewired([["Arena", "Quest"]], {}, hidden).whiteboard_links).toEqual([["Arena", "Quest"], ["Quest", "Fortress"], ["Fortress", "Arena"]]);
  });

  it("default places snake four a row and loose modules sit below the chains", () => {
    expect([0, 3, 4, 7].map((i) => defaultPlace(i, 28))).toEqual([
      { x: 28, y: 28 }, { x: 730, y: 28 }, { x: 730, y: 176 }, { x: 28, y: 176 },
    ]);
    const { layout, looseTop } = effectiveLayout(["A", "B", "Z"], [["A", "B"]], { B: { x: 1, y: 2 } });
    expect(looseTop).toBe(28 + 148 + 46);
    expect(layout).toEqual({ A: { x: 28, y: 28 }, B: { x: 1, y: 2 }, Z: { x: 28, y: looseTop } });
  });
});

it("fifty-one changes keep the last fifty undo steps", () => {
  const history = new History();
  for (let i = 0; i < 51; i++) history.push({ links: [[`m${i}`, "x"]], layout: {} });
  expect(history.undo).toHaveLength(50);
  expect(history.undo[0].links[0][0]).toBe("m1");
  const now = { links: [] as Link[], layout: {} };
  expect(history.back(now)?.links[0][0]).toBe("m50");
  expect(history.forward({ links: [["m50", "x"]], layout: {} })).toEqual(now);
  history.push(now);
  expect(history.redo).toEqual([]);
});

describe("saved boards", () => {
  const board = (id: string, name: string): Board => ({ id, name, savedAt: "2026-01-01T00:00:00Z", links: [["A", "B"]], layout: {} });

  it("imports a single board, or the valid ones of a list, with new ids and unique names", () => {
    const library = [board("wb-1", "Whiteboard")];
    const single = importedBoards(JSON.stringify(board("x", "Whiteboard")), library, "now");
    expect(single).toEqual({ boards: [{ ...board("wb-2", "Whiteboard 2") }] });
    const mixed = importedBoards(JSON.stringify([{ id: 1 }, board("y", "Mine")]), library, "now");
    expect("boards" in mixed && mixed.boards.map((b) => [b.id, b.name])).toEqual([["wb-2", "Mine"]]);
    expect(importedBoards("nope", library, "now")).toEqual({ error: "That file is not readable JSON." });
    expect(importedBoards("[]", library, "now")).toEqual({ error: "That file does not contain a whiteboard." });
  });

  it("reads only valid stored boards, names and file names", () => {
    expect(readBoards(JSON.stringify([board("a", "A"), { id: "b", name: "B", links: [[1, 2]], layout: {} }]))).toHaveLength(1);
    expect(readBoards("{")).toEqual([]);
    expect(uniqueBoardName(" ", [board("a", "Whiteboard"), board("b", "Whiteboard 2")])).toBe("Whiteboard 3");
    expect(uniqueBoardName("Whiteboard", [board("a", "Whiteboard")], "a")).toBe("Whiteboard");
    expect(boardFileName("My board: v2/final")).toBe("My-board-v2-final.json");
  });
});

describe("stored box places", () => {
  afterEach(() => vi.unstubAllGlobals());
  const storage = (text: string | null) => {
    const items = new Map<string, string>(text === null ? [] : [[FLOW_LAYOUT_KEY, text]]);
    vi.stubGlobal("localStorage", { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) });
    return items;
  };

  it("an older single layout is every character's until the next write drops it", () => {
    const items = storage(JSON.stringify({ Quest: { x: 5, y: 6 }, Arena: { x: 7, y: 8 } }));
    expect(readLayout("amy|s1.sfgame.net")).toEqual({ Quest: { x: 5, y: 6 }, Arena: { x: 7, y: 8 } });
    expect(readLayout("bob|s2.sfgame.net")).toEqual({ Quest: { x: 5, y: 6 }, Arena: { x: 7, y: 8 } });
    writeLayout(["amy|s1.sfgame.net"], { Quest: { x: 1, y: 2 } });
    expect(JSON.parse(items.get(FLOW_LAYOUT_KEY)!)).toEqual({ "amy|s1.sfgame.net": { Quest: { x: 1, y: 2 } } });
    expect(readLayout("bob|s2.sfgame.net")).toBeNull();
  });

  it("layouts by key stay apart, and an unreadable entry reads as none", () => {
    const items = storage(JSON.stringify({ "amy|s1": { Quest: { x: 5, y: 6 } } }));
    writeLayout(["bob|s2", "cid|s2"], {});
    expect(JSON.parse(items.get(FLOW_LAYOUT_KEY)!)).toEqual({ "amy|s1": { Quest: { x: 5, y: 6 } }, "bob|s2": {}, "cid|s2": {} });
    expect([readLayout("amy|s1"), readLayout("bob|s2"), readLayout("dan|s3")]).toEqual([{ Quest: { x: 5, y: 6 } }, {}, null]);
    storage("{");
    expect(readLayout("amy|s1")).toBeNull();
  });
});
