import { describe, expect, it } from "vitest";
import { BOT_DEFAULTS, defaultBotConfig } from "./botDefaults";
import {
  activePresetAfter, areaCounts, areaOf, isMushroomKey, pandoraSuggested, pandoraWantsRules, changePreview, duplicateName, nameProblem, MAX_BACKUP_CHARS, NOT_AN_EXPORT, NOT_JSON, partApplied,
  originIds, originWarning, planWork, presetConfig, PRESETS, profileLines, profileSummary, readBackup, readOriginStatus, readPlan, ruleMatches, sameConfig, TOO_LARGE,
} from "./presets";

describe("built-in presets", () => {
  it("are the defaults overlaid by their values, later ones winning", () => {
    const vemrik = presetConfig("Vemriks Config")!;
    expect(vemrik.keep_slots_free).toBe(4);
    expect(vemrik.auto_quest).toBe(BOT_DEFAULTS.auto_quest);
    expect(vemrik.pet_custom_order).toEqual(BOT_DEFAULTS.pet_custom_order);
    const old = presetConfig("Vemriks Config (old worlds)")!;
    expect([old.keep_slots_free, old.min_mushrooms, old.auto_expedition]).toEqual([4, 100, false]);
    const fortress = presetConfig("Only Fortress")!;
    // The module groups switch everything else off; the row's own values come last.
    expect([fortress.auto_fortress, fortress.auto_quest, fortress.auto_arena, fortress.fortress_attacks]).toEqual([true, false, false, false]);
    expect(fortress.humanize_enabled).toBe(true);
    expect(presetConfig("No Such")).toBeNull();
    expect(sameConfig(presetConfig("Aggressive")!, presetConfig("Aggressive")!)).toBe(true);
    expect(sameConfig(vemrik, old)).toBe(false);
    expect(PRESETS.filter((p) => p.lines.length < 4 || p.lines.length > 8).map((p) => p.name)).toEqual([]);
  });

  it("applies in part by the areas of the settings tabs", () => {
    const working = { ...BOT_DEFAULTS, min_mushrooms: 0, keep_slots_free: 9, auto_quest: true };
    const preset = presetConfig("Vemriks Config (old worlds)")!;
    const offered = areaCounts(preset).map((a) => a.id);
    expect(partApplied(working, preset, new Set())).toEqual(working);
    const money = partApplied(working, preset, new Set(["money"]));
    expect([money.min_mushrooms, money.keep_slots_free]).toEqual([100, 9]);
    expect(activePresetAfter(new Set(offered), offered, "Vemriks Config (old worlds)")).toBe("Vemriks Config (old worlds)");
    expect(activePresetAfter(new Set(["money"]), offered, "Vemriks Config (old worlds)")).toBeNull();
  });

  it("previews the changes by label with short values", () => {
    const rows = changePreview({ a: true, fortress_protect_chars: [], min_gold: 5 }, { a: false, fortress_protect_chars: ["x", "y"], min_gold: 5 });
    expect(rows.map((r) => [r.key, r.from, r.to])).toEqual([
      ["a", "on", "off"],
      ["fortress_protect_chars", "empty", "2 entries"],
    ]);
  });
});

describe("the backup reader", () => {
  const backup = (over: Record<string, unknown>) => JSON.stringify({ type: "tovik-sf-backup", version: 1, ...over });
  it("takes what it can and refuses the rest", () => {
    const cases: Array<[string, unknown]> = [
      ["\uFEFF" + JSON.stringify({ min_gold: 7, nonsense: 1 }), { config: { min_gold: 7 }, ignored: ["nonsense"] }],
      ["```json\n" + JSON.stringify({ botConfig: { auto_quest: false } }) + "\n```", { config: { auto_quest: false } }],
      ["{not json", { error: NOT_JSON }],
      ["[1, 2]", { error: NOT_AN_EXPORT }],
      [JSON.stringify({ config_version: 9 }), { error: NOT_AN_EXPORT }],
      [backup({ appSettings: { keep_history: false } }), { config: null, appSettings: { keep_history: false } }],
      [backup({ botConfig: { config_version: 3 }, profiles: { A: 5 } }), { error: NOT_AN_EXPORT }],
      [backup({ profiles: { A: { min_gold: 1 }, B: "x" } }), { profiles: { A: { min_gold: 1 } } }],
      [" ".repeat(MAX_BACKUP_CHARS + 1), { error: TOO_LARGE }],
    ];
    for (const [text, expected] of cases) expect(readBackup(text)).toMatchObject(expected as object);
  });
});

it("names: built-in refused, a taken name refused, duplicates count up", () => {
  const saved = { A: {}, "A (2)": {} };
  expect(nameProblem("  ", saved)).toBe("Give it a name first.");
  expect(nameProblem("Safe Farm", saved)).toBe("That is a built-in preset name: pick another.");
  expect(nameProblem("A", saved)).toBe("A profile with that name already exists.");
  expect(nameProblem("A", saved, "A")).toBeNull();
  expect(duplicateName("A", saved)).toBe("A (3)");
  expect(duplicateName("B", saved)).toBe("B (2)");
});

describe("the profile time plan", () => {
  const rule = (von: string, bis: string, profil = "Night", ziel = "alle") => ({ von, bis, profil, ziel });
  const at = (clock: string) => Number(clock.slice(0, 2)) * 60 + Number(clock.slice(3));

  it("a window past midnight and one of equal times", () => {
    const night = rule("22:00", "06:00");
    expect(["23:30", "05:59", "06:00", "21:59"].map((c) => ruleMatches(night, at(c)))).toEqual([true, true, false, false]);
    expect(ruleMatches(rule("10:00", "10:00"), at("03:00"))).toBe(true);
    expect(ruleMatches(rule("08:00", "12:00"), at("12:00"))).toBe(false);
  });

  it("drops unreadable rules and reads a broken plan as off", () => {
    const text = JSON.stringify({ an: true, regeln: [rule("7:30", "24:00"), rule("7:30", "9:00"), { von: "1:00", bis: "2:00", profil: 3, ziel: "alle" }] });
    expect(readPlan(text)).toEqual({ an: true, regeln: [rule("7:30", "9:00")] });
    expect(readPlan("{")).toEqual({ an: false, regeln: [] });
  });

  it("works only on targets whose wanted profile changed, all of them when the all-rule changed", () => {
    const plan = { an: true, regeln: [rule("00:00", "00:00", "Day", "alle"), rule("00:00", "00:00", "Solo", "amy|s1"), rule("00:00", "00:00", "Late", "amy|s1")] };
    expect(planWork(plan, 600, {})).toEqual([{ ziel: "alle", profil: "Day" }, { ziel: "amy|s1", profil: "Solo" }]);
    expect(planWork(plan, 600, { alle: "Day", "amy|s1": "Solo" })).toEqual([]);
    expect(planWork(plan, 600, { alle: "Night", "amy|s1": "Solo" })).toEqual([{ ziel: "alle", profil: "Day" }, { ziel: "amy|s1", profil: "Solo" }]);
  });
});

it("a PandoraSF server layer without mushroom rules is offered the old-worlds preset's mushroom keys", () => {
  expect(pandoraWantsRules({ server_key: "pandorasf", server: { poll_interval_secs: 5 } })).toBe(true);
  expect(pandoraWantsRules({ server_key: "pandorasf", server: { min_mushrooms: 10 } })).toBe(false);
  expect(pandoraWantsRules({ server_key: "official", server: {} })).toBe(false);
  const working = { ...defaultBotConfig(), min_mushrooms: 7, poll_interval_secs: 30 };
  const suggested = pandoraSuggested(working);
  expect(suggested.min_mushrooms).toBe(presetConfig("Vemriks Config (old worlds)")!.min_mushrooms);
  expect(suggested.poll_interval_secs).toBe(30);
  expect(changePreview(working, suggested).every((r) => areaOf(r.key) === "money")).toBe(true);
});

it("the mushroom keys are a fixed list of their own, two of them prefixes, wherever their tab is", () => {
  const cases: Array<[string, boolean]> = [
    ["world_boss_max_mushroom_spend", true],
    ["ss_use_mushrooms", true],
    ["speedrun_spend_mushrooms", true],
    ["collect_free_mushroom", true],
    ["mushroom_budget_amount", true],
    ["black_market_potions", true],
    ["black_market", false],
    ["beer_on_events", false],
    ["fortress_build_skip", false],
    ["min_mushrooms_extra", false],
  ];
  expect(cases.map(([key]) => [key, isMushroomKey(key)])).toEqual(cases);
  // A server layer holding only a mushroom key of another tab has mushroom rules; one holding only
  // the event beer has none.
  expect(pandoraWantsRules({ server_key: "pandorasf", server: { world_boss_max_mushroom_spend: 5 } })).toBe(false);
  expect(pandoraWantsRules({ server_key: "pandorasf", server: { beer_on_events: true } })).toBe(true);
  // The suggestion takes the preset's mushroom keys only: the event beer stays the character's.
  const working = { ...defaultBotConfig(), beer_on_events: false, beer_event_amount: 3 };
  const suggested = pandoraSuggested(working);
  expect([suggested.beer_on_events, suggested.beer_event_amount]).toEqual([false, 3]);
  expect(changePreview(working, suggested).every((r) => isMushroomKey(r.key))).toBe(true);
});

describe("what a saved profile holds", () => {
  const over = (values: Record<string, unknown>) => ({ ...defaultBotConfig(), ...values });

  it("describes itself by the first six differences from the defaults", () => {
    const cases: Array<[Record<string, unknown>, Record<string, unknown>, string[]]> = [
      [{}, {}, []],
      [{ use_mush_for_browse_bottles: 2, keep_slots_free: 9, auto_arena: false }, {}, ["Spends mushrooms", "Keeps 9 bag slots free", "No arena"]],
      // Not spending only tells when the defaults would.
      [{}, { world_boss_use_mushrooms: true }, ["Never spends mushrooms"]],
      // A value of the wrong kind is passed over, not read as off.
      [{ auto_sell_items: "yes", auto_pets: false }, {}, ["Pets off"]],
      [
        { buy_life_potions_with_mush: true, auto_sell_items: false, auto_equip_gems: false, equip_gems_replace: false, auto_arena: false, auto_arena_xp_first: false, humanize_enabled: true },
        {},
        ["Spends mushrooms", "Never sells items", "Leaves gems alone", "Never overwrites a socketed gem", "No arena", "Arena for rank"],
      ],
    ];
    for (const [profile, defaults, lines] of cases) expect(profileLines(over(profile), over(defaults))).toEqual(lines);
  });

  it("sums up modules, mushrooms and the first three notes", () => {
    const none = { auto_quest: false, auto_arena: false, auto_scrapbook: false, auto_dungeon: false, auto_tower: false, auto_fortress: false, auto_underworld: false, auto_pets: false, auto_guild: false, auto_expedition: false, auto_cityguard: false, auto_idle_game: false };
    const cases: Array<[Record<string, unknown>, string]> = [
      [{}, "Quests, Arena, Scrapbook +9 · spends no mushrooms · Quests: Smart · Win-chance floor: 55% · Pets: PriorityList"],
      [{ ...none, auto_pets: true }, "Pets · spends no mushrooms · Quests: Smart · Pets: PriorityList"],
      [{ ...none, auto_guild: true, auto_tower: true, auto_quest: true, dungeon_priority_enabled: true, dungeon_priority: ["a", "b"] }, "Quests, Tower, Guild · spends no mushrooms · Quests: Smart · Dungeon order: 2 chosen · Pets: PriorityList"],
      [{ ...none, use_mushrooms_arena: true, mushroom_budget_enabled: true, mushroom_budget_amount: 40, mushroom_budget_period: "Weekly" }, "nothing enabled · mushrooms capped at 40 per week · Quests: Smart · Pets: PriorityList"],
      [{ ...none, beer_buy_amount: 3, mushroom_budget_enabled: true, mushroom_budget_period: "Hourly" }, "nothing enabled · mushrooms capped at 0 per day · Quests: Smart · Pets: PriorityList"],
      [{ ...none, server_shop_thirst: true, min_mushrooms: 70 }, "nothing enabled · keeps 70 mushrooms in reserve · Quests: Smart · Pets: PriorityList"],
      [{ ...none, server_shop_thirst: true, use_mushrooms_mount: true, beer_buy_amount: 1, min_mushrooms: 0 }, "nothing enabled · spends mushrooms on 3 thing(s) · Quests: Smart · Pets: PriorityList"],
    ];
    for (const [values, line] of cases) expect(profileSummary(over(values))).toBe(line);
  });
});

describe("marketplace origins", () => {
  it("asks for each entry once and says what became of an entry that is not live", () => {
    expect(originIds({ A: 7, B: 7, C: "9", D: null, E: "" })).toEqual([7, "9"]);
    const reply = readOriginStatus([
      { id: 1, state: "live", reason: null },
      { id: 2, state: "hidden", reason: "spam" },
      { id: 3, state: "removed", reason: "" },
      { id: 4, state: "deleted" },
      { state: "hidden" },
      "junk",
    ]);
    expect([...reply.keys()]).toEqual(["1", "2", "3", "4"]);
    const cases: Array<[string, string | null]> = [
      ["1", null],
      ["2", "The marketplace entry this came from has been hidden by a moderator."],
      ["3", "The author removed the marketplace entry this came from."],
      ["4", "The marketplace entry this came from no longer exists."],
      ["5", null],
    ];
    for (const [id, text] of cases) expect(originWarning(reply.get(id))).toBe(text);
    expect([reply.get("2")!.reason, reply.get("3")!.reason]).toEqual(["spam", null]);
    expect(readOriginStatus({ error: "x" }).size).toBe(0);
  });
});
