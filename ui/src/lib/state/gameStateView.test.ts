// The interface's build runs tsc over this file: a key the program's view does not write, or one
// it renamed, fails the build here and in every page that reads it.
import { describe, expect, it } from "vitest";
import type { GameState } from "./serverData";

describe("the game-state type", () => {
  it("holds the keys the program writes and no other", () => {
    const written: GameState = { character: { level: 1, inventory: { backpack: [] } }, tavern: { quests: [] }, fortress: null };
    // @ts-expect-error a part the program does not write
    const renamed: GameState = { charakter: {} };
    // @ts-expect-error a nested key the program does not write
    const nested: GameState = { character: { lvl: 1 } };
    const read = (state: GameState) =>
      // @ts-expect-error reading a key the program does not write
      state.tavern?.quest_list;
    expect([written, renamed, nested].map((s) => read(s))).toEqual([undefined, undefined, undefined]);
  });
});
