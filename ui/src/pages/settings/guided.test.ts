import { describe, expect, it } from "vitest";
import { BOT_DEFAULTS, defaultBotConfig, type BotConfig } from "../../lib/settings/botDefaults";
import {
  answered, checkFindings, optimisedName, optionByKey, QUICK_QUESTIONS, quickChanges, quickSetupResult, reviewNote, skipped, WIZARD_QUESTIONS,
  wishes, withFindings, wizardChanges, wizardValues, type Overview,
} from "./guided";
import { presetConfig } from "../../lib/settings/presets";
import { changedKeys } from "../../lib/settings/values";

describe("the quick setup", () => {
  it("with no answer is Vemriks Config with every suggested answer, and nothing changes a second time", () => {
    const result = quickSetupResult({});
    const vemrik = presetConfig("Vemriks Config")!;
    expect(result.pet_custom_order).toEqual(BOT_DEFAULTS.pet_custom_order);
    expect(result.keep_slots_free).toBe(vemrik.keep_slots_free);
    // never, careful, always, tidy, play, free:
    expect([result.min_mushrooms, result.poll_interval_secs, result.active_hours_enabled, result.sell_ignore_pets]).toEqual([100, 12, false, true]);
    expect([result.auto_guild_hydra, result.auto_hellevator, result.auto_world_boss]).toEqual([true, false, true]);
    expect(changedKeys(quickSetupResult({}), result)).toEqual([]);
  });

  it("takes the plan's base preset and the answers over it", () => {
    const build = quickSetupResult({ plan: "build", money: "capped", hours: "evening" });
    expect([build.auto_fortress, build.auto_quest, build.mushroom_budget_amount, build.active_hours_start]).toEqual([true, false, 20, 17]);
  });
});

describe("the wizard", () => {
  it("selling writes all nine keys, and its ticks win over the gear answer", () => {
    const nine = wizardValues({ selling: [] });
    expect(Object.values(nine)).toEqual(Array(9).fill(false));
    const gear = wizardValues({ gear: "none", selling: ["sell"] });
    expect([gear.auto_sell_items, gear.blacksmith_upgrade, gear.auto_equip_better]).toEqual([true, false, false]);
  });

  it("only answered questions write keys; a goal switches the module groups", () => {
    expect(wizardValues({})).toEqual({});
    const daily = wizardValues({ goal: "daily", expeditions: "quests" });
    expect([daily.auto_do_tasks, daily.auto_pets, daily.auto_arena, daily.auto_quest]).toEqual([true, true, false, true]);
    expect(wizardValues({ goal: "everything" }).auto_fortress).toBe(true);
  });
});

describe("the dialogs' answers and change lists", () => {
  it("a single question takes an option, a multiple one toggles it, a skip removes it; keys 1..n choose without modifiers", () => {
    const selling = WIZARD_QUESTIONS.find((q) => q.id === "selling")!;
    let answers = answered({}, selling, "sell");
    answers = answered(answered(answers, selling, "keep_pets"), selling, "sell");
    expect(answers.selling).toEqual(["keep_pets"]);
    expect(answered(answers, QUICK_QUESTIONS[0], "build")).toEqual({ selling: ["keep_pets"], plan: "build" });
    expect(skipped(answers, "selling")).toEqual({});
    const plain = { metaKey: false, ctrlKey: false, altKey: false };
    expect(["1", "4", "5", "a"].map((key) => optionByKey(QUICK_QUESTIONS[0], { key, ...plain }))).toEqual(["everything", "build", null, null]);
    expect(optionByKey(QUICK_QUESTIONS[0], { key: "2", ...plain, ctrlKey: true })).toBeNull();
  });

  it("the quick setup groups its changes by area; the wizard lists only the keys its answers change, by key", () => {
    const working = quickSetupResult({});
    expect(quickChanges(working, working)).toEqual({ count: 0, groups: [] });
    const quick = quickChanges(working, quickSetupResult({ care: "quick", guild: "none" }));
    expect(quick.groups.map((g) => g.id)).toEqual(["start", "building", "app"]);
    expect(quick.groups[1].rows.map((r) => r.key)).toContain("auto_guild_attack");
    expect(quick.count).toBe(quick.groups.reduce((n, g) => n + g.rows.length, 0));
    const wizard = wizardChanges({ ...working, auto_enchant: true, auto_scrapbook: false }, { enchant: "yes", scrapbook: "yes", pvp: "no" });
    expect(wizard.rows.map((r) => [r.key, r.label, r.from, r.to])).toEqual([
      ...(working.auto_arena ? [["auto_arena", "auto arena", "on", "off"]] : []),
      ["auto_scrapbook", "auto scrapbook", "off", "on"],
      ...(["auto_underworld_enable_fights", "fortress_attacks"] as const)
        .filter((k) => working[k] === true)
        .map((k) => [k, k.replace(/_/g, " "), "on", "off"]),
    ]);
    expect(wizard.result.auto_scrapbook).toBe(true);
  });
});

describe("the wishes", () => {
  it("risk and mushrooms set the floors and the spending", () => {
    const bold = wishes(100, 100, "xp", 1000);
    expect([bold.min_fight_win_chance, bold.arena_min_win_free_pct, bold.arena_loss_weight_pct]).toEqual([45, 30, 100]);
    expect([bold.min_mushrooms, bold.use_mushrooms_arena, bold.use_mushrooms_dungeon]).toEqual([10, true, true]);
    const careful = wishes(-5, 0, "rank", 1000);
    expect([careful.min_fight_win_chance, careful.arena_min_win_free_pct, careful.arena_loss_weight_pct]).toEqual([75, 60, 300]);
    expect([careful.min_mushrooms, careful.use_mushrooms_dungeon, careful.arena_target]).toEqual([1000, false, "HighestRank"]);
  });
});

describe("the settings check", () => {
  const overview: Overview = { mushrooms: 500, mount: 2, guild: "G", backpack_used: 3, backpack_total: 10, fortress_soldier_limit: 40 };
  const base = (): BotConfig => ({
    ...defaultBotConfig(),
    min_fight_win_chance: 0, arena_min_win_free_pct: 0, use_mushrooms_arena: false, auto_arena_simulate: true,
    auto_mount: true, auto_sell_items: true, combat_calibration_enabled: true,
  });
  const ids = (c: BotConfig, a: Overview = overview, measured = [] as never[], cal = null) => checkFindings(c, a, measured, cal).map((f) => f.id);

  it("each rule fires on its fixture", () => {
    const cases: Array<[string, Partial<BotConfig>, Partial<Overview>]> = [
      ["paid-floor-inert", { min_fight_win_chance: 40 }, {}],
      ["free-floor-is-a-sort", { arena_min_win_free_pct: 50 }, {}],
      ["reserve-swallows-the-spenders", { use_mushrooms_dungeon: true, auto_dungeon: true, min_mushrooms: 500 }, {}],
      ["reserve-holds-back-beer", { auto_quest: true, beer_buy_amount: 2, beer_ignores_mushroom_reserve: false, min_mushrooms: 600 }, {}],
      ["raid-without-a-time", { auto_guild: true, start_guild_raid: true, start_guild_raid_datetime: "" }, {}],
      ["scheduled-fight-without-a-guild", { auto_guild: true, start_guild_fight_2: true, guild_fights_favorite_guilds: [] }, {}],
      ["underworld-favourites-empty", { auto_underworld: true, underworld_attack_mode: "Favorized", underworld_attack_favorite_chars: [] }, {}],
      ["spender-without-module-use_mushrooms_tower", { use_mushrooms_tower: true, auto_tower: false }, {}],
      ["guild-switches-without-a-guild", { auto_guild: true }, { guild: null }],
      ["backpack-full", { auto_sell_items: false }, { backpack_used: 10 }],
      ["no-mount", { auto_mount: false }, { mount: null }],
      ["arena-without-the-simulator", { auto_arena: true, auto_arena_simulate: false }, {}],
      ["skip-without-a-window-fortress_build_skip", { fortress_build_skip: true, fortress_build_skip_time: 0 }, {}],
      ["dungeon-level-band-empty", { auto_dungeon: true, dungeon_min_level_diff_enabled: true, dungeon_max_level_diff_enabled: true, dungeon_min_level_diff: 5, dungeon_max_level_diff: -3 }, {}],
      ["fortress-soldier-band-empty", { auto_fortress: true, fortress_attacks: true, fortress_attack_min_soldier: 30, fortress_attack_max_soldier: 10 }, {}],
      ["fortress-floor-above-barracks", { auto_fortress: true, fortress_attacks: true, fortress_attack_min_soldier: 50, fortress_attack_max_soldier: 0 }, {}],
      ["module-off-auto_pets", { auto_pets: false, pets_feed_ignore_mage: !BOT_DEFAULTS.pets_feed_ignore_mage, pets_by_class: true }, {}],
    ];
    const quiet = ids(base());
    for (const [id, config, over] of cases) {
      expect(quiet).not.toContain(id);
      expect(ids({ ...base(), ...config }, { ...overview, ...over })).toContain(id);
    }
  });

  it("measured findings and the calibration come from the program's replies", () => {
    const measured = [
      { setting: "poll_interval_secs", from: String(BOT_DEFAULTS.poll_interval_secs), to: "3", effect_pct: -4.4, stderr_pct: 1.2, periods: 6 },
      { setting: "fortress_protect_chars", from: "", to: "x", effect_pct: -9, stderr_pct: 1, periods: 2 },
      { setting: "min_gold", from: "0", to: "1", effect_pct: 3, stderr_pct: 1, periods: 2 },
    ];
    const found = checkFindings({ ...base(), combat_calibration_enabled: false }, overview, measured, { samples: 50, bias: -0.08, brier_before: 0.3, brier_after: 0.2 });
    expect(found.map((f) => f.id).slice(0, 2)).toEqual(["calibration-would-help", "measured-poll_interval_secs"]);
    expect(found[0].values).toEqual({ fights: 50, points: 8 });
    expect(found[0].text).toContain("fewer wins");
    expect(found[1].values).toMatchObject({ effect: 4, error: 1 });
  });

  it("the dungeon band's change swaps the two values, and ticked changes apply in order", () => {
    const c = { ...base(), auto_dungeon: true, dungeon_min_level_diff_enabled: true, dungeon_max_level_diff_enabled: true, dungeon_min_level_diff: 5, dungeon_max_level_diff: -3 };
    const band = checkFindings(c, overview, [], null).find((f) => f.id === "dungeon-level-band-empty")!;
    const applied = withFindings(c, [band]);
    expect([applied.dungeon_min_level_diff, applied.dungeon_max_level_diff]).toEqual([-3, 5]);
    expect(optimisedName("Amy", { "Amy optimised": {} })).toBe("Amy optimised (2)");
    expect(optimisedName(null, {})).toBe("Character optimised");
    const guild = { id: "g", keys: [], text: "", values: {}, change: { auto_guild: false, auto_guild_raid: false } };
    expect(reviewNote([band, guild, { ...guild, id: "h" }])).toBe(
      "Made by the settings review. Changed: auto_guild, auto_guild_raid, dungeon_max_level_diff, dungeon_min_level_diff",
    );
  });
});
