import { describe, expect, it } from "vitest";
import { clampMiniPosition, storedMiniPosition, worthSyncing } from "./twitchViewer";

describe("the floating viewer", () => {
  it("sits 24 px from the bottom-right corner for (-1, -1) and stays 8 px inside the page", () => {
    expect(clampMiniPosition({ x: -1, y: -1 }, 1280, 800)).toEqual({ x: 1280 - 336 - 24, y: 800 - 217 - 24 });
    expect(clampMiniPosition({ x: 5000, y: 5000 }, 1280, 800)).toEqual({ x: 1280 - 344, y: 800 - 225 });
    expect(clampMiniPosition({ x: 0, y: 3 }, 1280, 800)).toEqual({ x: 8, y: 8 });
    expect(clampMiniPosition({ x: 100, y: -5 }, 1280, 800)).toEqual({ x: 920, y: 559 });
  });

  it("reads its stored place and skips tiny rectangles", () => {
    const storage = (value: string | null) => ({ getItem: () => value }) as unknown as Storage;
    expect(storedMiniPosition(storage('{"x":10,"y":20}'))).toEqual({ x: 10, y: 20 });
    expect(storedMiniPosition(storage("broken"))).toEqual({ x: -1, y: -1 });
    expect(storedMiniPosition(storage(null))).toEqual({ x: -1, y: -1 });
    expect([worthSyncing({ width: 40, height: 40 }), worthSyncing({ width: 39, height: 400 })]).toEqual([true, false]);
  });
});
