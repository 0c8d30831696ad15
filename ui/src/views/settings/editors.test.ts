import { describe, expect, it } from "vitest";
import {
  activeWindowTime, addedFavourite, BUILDINGS, channelActive, DUNGEON_KEYS, dungeonLabel, flippedDay, moduleOrder,
  newNtfyTopic, orderChoice, orderEdit, proxyAssignment, readOrderEntry, scheduleTime, shownDayMask, shownOrder,
  tickedEvents, toggledEvent, toggledFavourite, toggledMute, typedLevel, withCap, writeOrderEntry,
} from "./editors";

describe("building orders", () => {
  it("reads and writes an entry's level", () => {
    const cases: Array<[string, string, number | null, string]> = [
      ["Gate:0", "Gate", null, "Gate"],
      ["Gate:12", "Gate", 12, "Gate:12"],
      [" Heart Of Darkness :3", "Heart Of Darkness", 3, "Heart Of Darkness:3"],
      [":5", ":5", null, ":5"],
      ["Wall:x", "Wall:x", null, "Wall:x"],
    ];
    for (const [entry, name, level, written] of cases) {
      expect(readOrderEntry(entry)).toEqual({ name, level });
      expect(writeOrderEntry(readOrderEntry(entry))).toBe(written);
    }
    expect(["", "0", "-3", "abc", "7.9", "1000"].map(typedLevel)).toEqual([null, null, null, null, 7, 999]);
  });

  it("Even fills all twelve in table order, then an edit switches the order to Custom", () => {
    const even = orderChoice("fortress_building_order", "fortress_custom_order", "Even", "fortress");
    expect(even.fortress_custom_order).toEqual(BUILDINGS.fortress.map((b) => b.value));
    expect((even.fortress_custom_order as string[]).length).toBe(12);
    const entries = shownOrder(even.fortress_custom_order, "fortress").slice(1);
    const config = { fortress_building_order: "Even" };
    expect(orderEdit("fortress_building_order", "fortress_custom_order", entries, config)).toEqual({
      fortress_custom_order: (even.fortress_custom_order as string[]).slice(1),
      fortress_building_order: "Custom",
    });
    expect(orderChoice("x", "y", "DurqGhost", "underworld")).toEqual({ x: "DurqGhost" });
    expect(shownOrder([], "underworld")[0]).toEqual({ name: "HeartOfDarkness", level: null });
  });

  it("a cap is kept in 0..999 and 0 removes the building", () => {
    expect(withCap({ Wall: 5 }, "Quarry", "1000")).toEqual({ Wall: 5, Quarry: 999 });
    expect(withCap({ Wall: 5 }, "Wall", "0")).toEqual({});
    expect(withCap(null, "Wall", "12.8")).toEqual({ Wall: 12 });
  });
});

describe("favourites", () => {
  it("a name moves between the lists whatever its letter case", () => {
    const config = { arena_favorite_chars: ["BoB"], arena_never_attack: ["amy"] };
    expect(addedFavourite(config, "arena_never_attack", " bob ")).toEqual({
      arena_never_attack: ["amy", "bob"],
      arena_favorite_chars: [],
    });
    expect(addedFavourite(config, "arena_never_attack", "AMY")).toBeNull();
    expect(addedFavourite(config, "arena_never_attack", "  ")).toBeNull();
    expect(toggledFavourite(config, "arena_favorite_chars", "bob")).toEqual({
      arena_favorite_chars: [],
      arena_never_attack: ["amy"],
    });
  });
});

it("unticking an event while the list is empty stores the four other defaults", () => {
  expect(tickedEvents([])).toHaveLength(5);
  expect(toggledEvent([], "GloriousGoldGalore")).toEqual([
    "ExceptionalXPEvent", "EpicQuestExtravaganza", "OneBeerTwoBeerFreeBeer", "CrazyMushroomHarvest",
  ]);
  expect(toggledEvent(["LuckyDay"], "HolidaySale")).toEqual(["LuckyDay", "HolidaySale"]);
});

describe("notifications", () => {
  it("a channel is active only when filled in, blanks included", () => {
    const cases: Array<[Record<string, unknown>, string, boolean]> = [
      [{ auto_notify: true }, "desktop", true],
      [{ notify_discord_webhook: "   " }, "discord", false],
      [{ notify_discord_webhook: "https://x" }, "discord", true],
      [{ notify_telegram_token: "t", notify_telegram_chat: "" }, "telegram", false],
      [{ notify_telegram_token: "t", notify_telegram_chat: "1" }, "telegram", true],
      [{ notify_ntfy_topic: "tovik-a" }, "ntfy", true],
    ];
    for (const [config, channel, active] of cases) expect(channelActive(config, channel)).toBe(active);
  });

  it("muting keeps the list sorted and unmuting compares trimmed pairs", () => {
    expect(toggledMute(["level_up/ntfy"], "error", "discord")).toEqual(["error/discord", "level_up/ntfy"]);
    expect(toggledMute([" error/discord "], "error", "discord")).toEqual([]);
    expect(newNtfyTopic((b) => b.fill(171))).toBe(`tovik-${"ab".repeat(10)}`);
  });
});

it("five proxies for three accounts set three and leave two over", () => {
  const text = "# list\nsocks5://a:1\n\n http://b:2 \nsocks5://c:3\nhttp://d:4\nhttp://e:5\n";
  const { pairs, leftOver } = proxyAssignment(text, ["amy", "bob", "cid"]);
  expect(pairs).toEqual([
    { username: "amy", proxyUrl: "socks5://a:1" },
    { username: "bob", proxyUrl: "http://b:2" },
    { username: "cid", proxyUrl: "socks5://c:3" },
  ]);
  expect(leftOver).toBe(2);
  expect(proxyAssignment("http://a:1", ["amy", "bob"])).toEqual({ pairs: [{ username: "amy", proxyUrl: "http://a:1" }], leftOver: 0 });
});

describe("time windows", () => {
  it("a day mask of 0 shows and edits as every day", () => {
    expect(shownDayMask(0)).toBe(127);
    expect(flippedDay(0, 6)).toBe(63);
    expect(flippedDay(1, 1)).toBe(3);
  });

  it("typed times", () => {
    expect(["7:05", "23:59", "24:00", "12:60", "1230", ""].map(activeWindowTime)).toEqual([425, 1439, null, null, null, null]);
    expect(["08:30", "25:70", "x:10", "6"].map(scheduleTime)).toEqual([510, 1439, 0, 360]);
  });
});

it("the dungeon keys are the 71 written ones and read as words", () => {
  expect(DUNGEON_KEYS).toHaveLength(71);
  expect(new Set(DUNGEON_KEYS).size).toBe(71);
  expect(dungeonLabel("Light(DesecratedCatacombs)")).toBe("Desecrated Catacombs");
  expect(dungeonLabel("Light(PyramidsofMadness)")).toBe("Pyramidsof Madness");
  expect(dungeonLabel("Shadow(The13thFloor)")).toBe("The13th Floor (Shadow)");
  expect(dungeonLabel("Odd")).toBe("Odd");
});

it("the module order writes the links between neighbours, and none for the built-in order", () => {
  expect(moduleOrder(["quest", "arena", "toilet"])).toEqual({
    module_priorities: ["quest", "arena", "toilet"],
    whiteboard_links: [["quest", "arena"], ["arena", "toilet"]],
  });
  expect(moduleOrder([])).toEqual({ module_priorities: [], whiteboard_links: [] });
});
