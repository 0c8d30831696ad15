import { describe, expect, it } from "vitest";
import { clampMiniPosition, storedMiniPosition, visiblePart, worthSyncing } from "./twitchViewer";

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

  // A frame of 1024 x 576 at (240, 472), as the Twitch page lays it out in a 1280 x 800 window.
  const frame = { left: 240, top: 472, right: 1264, bottom: 1048 };
  const window = { left: 0, top: 0, right: 1280, bottom: 800 };
  it.each([
    ["inside every clip", [{ left: 0, top: 0, right: 2000, bottom: 2000 }], { x: 240, y: 472, width: 1024, height: 576 }],
    ["past the window's foot", [window, { left: 200, top: 90, right: 1280, bottom: 800 }], { x: 240, y: 472, width: 1024, height: 328 }],
    ["scrolled up under the header", [window, { left: 200, top: 600, right: 1280, bottom: 800 }], { x: 240, y: 600, width: 1024, height: 200 }],
    ["out of sight", [window, { left: 0, top: 0, right: 1280, bottom: 400 }], { x: 240, y: 472, width: 1024, height: 0 }],
  ])("gives a view only the part of its frame in sight: %s", (_, clips, seen) => {
    expect(visiblePart(frame, clips)).toEqual(seen);
  });
});
