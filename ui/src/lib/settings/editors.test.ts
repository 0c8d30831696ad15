import { describe, expect, it } from "vitest";
import {
  activeWindowTime, addedFavourite, BUILDINGS, channelActive, DUNGEON_KEYS, dungeonLabel, flippedDay, moduleOrder,
  newNtfyTopic, orderChoice, orderEdit, proxyAssignment, readOrderEntry, scheduleTime, shownDayMask, shownOrder,
  tickedEvents, toggledEvent, toggledFavourite, toggledMute, typedLevel, withCap, writeOrderEntry,
  blackMarketGroups, blackMarketOfferParts, blackMarketVerdict, gemDividerMoved, gemMinus, gemPlus, gemRatioWrite, gemSlices,
  gemTotal, idleLevel, idleOrder, idleOrderEdit, petOptionLabel, petRowLines, type GemPlan, type GemSlice,
  gemModeChange, gemModeNotes, agreementLines, autopilotValue, lockedKey,
} from "./editors";
import type { GemMode } from "./inventory";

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

describe("the idle build order", () => {
  it("keeps well-formed entries, rounds a typed level down to at least 0, and switches to Custom", () => {
    expect(idleOrder([{ building: "Seat", level: 3 }, { level: 2 }, "Trap", null, { building: "Trap" }])).toEqual([
      { building: "Seat", level: 3 },
      { building: "Trap", level: 0 },
    ]);
    expect(["7.9", "-4", "", "x", "12"].map(idleLevel)).toEqual([7, 0, 0, 0, 12]);
    const entries = [{ building: "Seat", level: 50 }];
    expect(idleOrderEdit(entries, { idle_game_build_strategy: "RushImportantLevels" })).toEqual({
      idle_game_custom_order: entries,
      idle_game_build_strategy: "Custom",
    });
    expect(idleOrderEdit([], { idle_game_build_strategy: "Custom" })).toEqual({ idle_game_custom_order: [] });
  });
});

describe("the gem ratio bar", () => {
  const plan = (sockets: number, active: boolean, targets: Record<string, number>, main = "Dexterity"): GemPlan => ({
    sockets,
    active,
    rows: ["Strength", "Dexterity", "Constitution", "Intelligence", "Luck", "Black", "Legendary"].map((kind) => ({
      kind,
      is_main: kind === main,
      target: targets[kind] ?? 0,
    })),
  });
  const values = (slices: GemSlice[]) => slices.map((s) => s.value);

  it("reads the plan's targets while it is active, else the stored shares, and gives the first slice everything when all are 0", () => {
    const dynamic = { gem_ratio_dynamic: true, gem_ratio_main: 1, gem_ratio_constitution: 1, gem_ratio_luck: 0 };
    const active = gemSlices(dynamic, plan(8, true, { Dexterity: 5, Constitution: 2, Luck: 1 }));
    expect(active.map((s) => [s.key, s.label, s.attribute, s.value])).toEqual([
      ["gem_ratio_main", "Main attribute", "Dexterity", 5],
      ["gem_ratio_constitution", "Constitution", undefined, 2],
      ["gem_ratio_luck", "Luck", undefined, 1],
    ]);
    expect(values(gemSlices(dynamic, plan(8, false, { Dexterity: 5 })))).toEqual([1, 1, 0]);
    expect(gemTotal(null)).toBe(10);
    expect(values(gemSlices({ gem_ratio_strength: 0 }, null))).toEqual([10, 0, 0, 0, 0]);
    expect(values(gemSlices({}, plan(0, true, {})))).toEqual([10, 0, 0, 0, 0]);
  });

  it("a divider gives the left slice the pointer's share, kept inside the pair; plus and minus move one socket", () => {
    const slices = gemSlices({ gem_ratio_strength: 4, gem_ratio_dexterity: 4, gem_ratio_luck: 2 }, null);
    expect(values(gemDividerMoved(slices, 0, 1, 0.26, 10))).toEqual([3, 5, 0, 0, 2]);
    expect(values(gemDividerMoved(slices, 1, 4, 0.99, 10))).toEqual([4, 6, 0, 0, 0]);
    expect(values(gemDividerMoved(slices, 0, 1, -0.5, 10))).toEqual([0, 8, 0, 0, 2]);
    // Ties go to the first slice in order.
    expect(values(gemPlus(slices, 4)!)).toEqual([3, 4, 0, 0, 3]);
    expect(values(gemMinus(slices, 4)!)).toEqual([5, 4, 0, 0, 1]);
    expect(gemMinus(slices, 2)).toBeNull();
    expect(gemPlus(gemSlices({}, null), 0)).toBeNull();
    expect(gemRatioWrite(slices)).toEqual({
      gem_ratio_main: 0, gem_ratio_strength: 4, gem_ratio_dexterity: 4, gem_ratio_constitution: 0, gem_ratio_intelligence: 0, gem_ratio_luck: 2,
    });
  });
});

describe("the black-market panel", () => {
  it("groups by category in first-seen order, names goods, potions and currencies, and reads verdict codes", () => {
    const offers = [
      { identifier: "a", category: "BlackMarketMixed", goods: "SMITH_METAL", amount: 1, currency: "LUCKY_COINS", price_amount: 5, verdict_code: "buy" },
      { identifier: "b", category: "BlackMarketWorldboss", goods: "WB_CATALYSTS", amount: 2, currency: "COINS", price_amount: 9, verdict_code: "never" },
      { identifier: "c", category: null, goods: "POTION_STR", amount: 1, currency: "ODD_TOKEN", price_amount: 3, verdict_code: "what" },
      { identifier: "d", category: "BlackMarketWorldboss", goods: "NEW_THING", amount: null, currency: null, price_amount: null },
    ];
    const groups = blackMarketGroups(offers);
    expect(groups.map((g) => [g.heading, g.offers.map((o) => o.identifier)])).toEqual([
      [null, ["a", "c"]],
      ["World Boss", ["b", "d"]],
    ]);
    expect(offers.map(blackMarketOfferParts)).toEqual([
      { potion: null, amount: 1, goods: "Metal", price: 5, currency: "Lucky Coins" },
      { potion: null, amount: 2, goods: "Catalysts", price: 9, currency: "Mushrooms" },
      { potion: "Strength", amount: 1, goods: "POTION_STR", price: 3, currency: "ODD_TOKEN" },
      { potion: null, amount: null, goods: "NEW_THING", price: null, currency: "" },
    ]);
    expect(offers.map((o) => blackMarketVerdict(o.verdict_code))).toEqual(["Will buy", "Never bought", "Not in the settings", "Not in the settings"]);
  });
});

describe("the pet order", () => {
  it("labels a known pet with element and class and an unknown one by its id", () => {
    const pets = [{ globalId: 21, name: "Sun Cat", element: "Light", class: "Mage", level: 12 }];
    const t = (text: string) => text;
    expect(petOptionLabel(pets[0], t)).toBe("Sun Cat (Light, Mage)");
    expect(petRowLines(21, pets, t)).toEqual({ name: "Sun Cat", detail: "Light · Mage · Lvl 12", element: "Light" });
    expect(petRowLines(7, pets, t)).toEqual({ name: "Pet #7", detail: "ID 7", element: null });
  });
});

describe("the gem-socket mode", () => {
  it("writes both switches and notes kept gems and missing shares", () => {
    expect([gemModeChange("ratio"), gemModeChange("manual"), gemModeChange("best")]).toEqual([
      { equip_gems_ratio_enabled: true, equip_gems_manual_selection: false },
      { equip_gems_ratio_enabled: false, equip_gems_manual_selection: true },
      { equip_gems_ratio_enabled: false, equip_gems_manual_selection: false },
    ]);
    const selling = { auto_sell_items: true, sell_ignore_gems: false };
    const cases: Array<[Record<string, unknown>, GemMode, string[]]> = [
      [selling, "best", []],
      [{ ...selling, sell_ignore_gems: true }, "manual", ["Unwanted gems still stay in the bag: “Never sell gems” is on."]],
      [{ auto_sell_items: false }, "manual", ["Unwanted gems still stay in the bag: “Sell Items” is off."]],
      // The main share counts only while the shares follow the class.
      [{ ...selling, gem_ratio_main: 3 }, "ratio", [expect.stringMatching(/^Every share is still nought/)]],
      [{ ...selling, gem_ratio_main: 3, gem_ratio_dynamic: true }, "ratio", [expect.stringMatching(/^The shares are under/)]],
      [{ ...selling, gem_ratio_black: 1 }, "ratio", [expect.stringMatching(/^The shares are under/)]],
    ];
    for (const [config, mode, notes] of cases) expect(gemModeNotes(config, mode)).toEqual(notes);
  });
});

describe("the autopilot and learned-models panels", () => {
  it("shows values as texts or JSON and moves a locked key to the end", () => {
    expect([autopilotValue("Smart"), autopilotValue(5), autopilotValue([1]), autopilotValue(undefined)]).toEqual(["Smart", "5", "[1]", "null"]);
    expect(lockedKey(["a", "b"], "a")).toEqual(["b", "a"]);
    expect(lockedKey(null, "c")).toEqual(["c"]);
  });

  it("tells the weights' agreement with the simulator, and the simulated gear only when counted", () => {
    const nothing = "Nothing measured yet. Each time the bot changes gear, it checks the item it is about to wear against the simulator.";
    expect(agreementLines(null).map((l) => l.text)).toEqual([nothing]);
    expect(agreementLines({ agreed: 0, disagreed: 0, too_close: 4 }).map((l) => l.text)).toEqual([nothing]);
    const lines = agreementLines({ agreed: 2, disagreed: 1, too_close: 4, sim_agreed: 0, sim_overruled: 0, sim_kept: 0, sim_no_signal: 0 });
    expect(lines).toHaveLength(1);
    expect(lines[0].values).toEqual({ pct: 67, agreed: 2, decided: 3, close: 4 });
    expect(agreementLines({ agreed: 1, disagreed: 1, sim_kept: 2 })[1].values).toEqual({ agreed: 0, overruled: 0, kept: 2, nosignal: 0 });
  });
});
