import { expect, it } from "vitest";
import { channelToSave, dropName, dropProgress, nextSlot, typedChannel, viewerBounds } from "./twitch";

it("slots: the lowest free one is reused and there is no ninth viewer", () => {
  expect(nextSlot([])).toBe(0);
  expect(nextSlot([0, 1, 3])).toBe(2);
  expect(nextSlot([0, 1, 2, 3, 4, 5, 6, 7])).toBeNull();
});

it("a pasted channel address stores the channel's name", () => {
  const cases: Array<[string, string]> = [
    ["https://www.twitch.tv/sfgameofficial", "sfgameofficial"],
    [" twitch.tv/somebody/ ", "somebody"],
    ["m.twitch.tv/x/videos", "xvideos"],
    ["plainname", "plainname"],
  ];
  for (const [typed, name] of cases) expect(typedChannel(typed)).toBe(name);
  expect(channelToSave("https://twitch.tv/", "old")).toBeNull();
  expect(channelToSave("old", "old")).toBeNull();
  expect(channelToSave("new", "old")).toBe("new");
});

it("drop progress, names and the viewer's fallback place", () => {
  expect(dropProgress({ requiredMinutesWatched: 60, self: { currentMinutesWatched: 90 } }).percent).toBe(100);
  expect(dropProgress({ requiredMinutesWatched: 60, self: { currentMinutesWatched: 20 } }).percent).toBe(33);
  expect(dropProgress({ self: { isClaimed: true } }).percent).toBe(100);
  expect(dropProgress({}).percent).toBe(0);
  expect(dropName({ benefitEdges: [{ benefit: { name: "Hat" } }] })).toBe("Hat");
  expect(dropName({})).toBe("Drop");
  expect(viewerBounds({ x: 1, y: 2, width: 39, height: 400 }, 1000, 700)).toEqual({ x: 24, y: 260, width: 680, height: 380 });
  expect(viewerBounds(null, 500, 400)).toEqual({ x: 24, y: 260, width: 320, height: 240 });
});
