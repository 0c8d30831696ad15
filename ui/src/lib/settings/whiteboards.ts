// The library of saved whiteboards in this browser: reading and writing it, the one-time seeded
// board, the export text and the changes the flow page makes to it.

import { chains, nextBoardId, pairsOf, readBoards, uniqueBoardName, type Board, type Layout, type Link } from "./flow";
import { presetConfig } from "./presets";

export const BOARDS_KEY = "tovik_whiteboards";
export const BOARDS_SEEDED_KEY = "tovik_whiteboards_seeded";
export const ALL_BOARDS_FILE = "tovik-sf-whiteboards.json";
export const SEEDED_BOARD_NAME = "Vemrik's Config";

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

const storage = (): Storage | undefined => {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
};

export function loadBoards(store: Storage | undefined = storage()): Board[] {
  try {
    return readBoards(store?.getItem(BOARDS_KEY) ?? null);
  } catch {
    return [];
  }
}

export function saveBoards(boards: readonly Board[], store: Storage | undefined = storage()): void {
  try {
    store?.setItem(BOARDS_KEY, JSON.stringify(boards));
  } catch {
    // A failed write keeps the library for this page only.
  }
}

export interface SeedModule {
  id: string;
  setting: string | null;
}

/**
 * Once per installation: the modules the creator's preset switches on (a module without a switch
 * counts as on), wired one after another, go to the front of the library.
 */
export function seededLibrary(boards: readonly Board[], shown: readonly SeedModule[], now: string, store: Storage | undefined = storage()): Board[] {
  let seeded: string | null = "1";
  try {
    seeded = store?.getItem(BOARDS_SEEDED_KEY) ?? null;
  } catch {
    return [...boards];
  }
  if (seeded === "1" || shown.length === 0) return [...boards];
  try {
    store?.setItem(BOARDS_SEEDED_KEY, "1");
  } catch {
    return [...boards];
  }
  const preset = presetConfig("Vemriks Config") ?? {};
  const on = shown.filter((m) => m.setting === null || preset[m.setting] !== false).map((m) => m.id);
  if (on.length < 2) return [...boards];
  const board: Board = { id: nextBoardId(boards), name: uniqueBoardName(SEEDED_BOARD_NAME, boards), savedAt: now, links: pairsOf(on), layout: {} };
  return [board, ...boards];
}

export function savedAsNew(boards: readonly Board[], links: readonly Link[], layout: Layout, now: string): Board[] {
  const board: Board = { id: nextBoardId(boards), name: uniqueBoardName("Whiteboard", boards), savedAt: now, links: [...links], layout: { ...layout } };
  return [board, ...boards];
}

export const renamed = (boards: readonly Board[], id: string, wanted: string): Board[] =>
  boards.map((b) => (b.id === id ? { ...b, name: uniqueBoardName(wanted, boards, id) } : b));

export const replaced = (boards: readonly Board[], id: string, links: readonly Link[], layout: Layout, now: string): Board[] =>
  boards.map((b) => (b.id === id ? { ...b, links: [...links], layout: { ...layout }, savedAt: now } : b));

export const removed = (boards: readonly Board[], id: string): Board[] => boards.filter((b) => b.id !== id);

export const cycleLength = (board: Board): number => chains(board.links)[0]?.length ?? 0;

const exportFile = (boards: readonly Board[], exportedAt: string) =>
  JSON.stringify({ type: "tovik-sf-whiteboard", version: 1, exportedAt, boards }, null, 2);

/** One board's export file: it carries the board's own time. */
export const boardExportText = (board: Board): string => exportFile([board], board.savedAt);

/** The whole library's export file, made now, however many boards it holds. */
export const libraryExportText = (boards: readonly Board[], now: string): string => exportFile(boards, now);
