import { describe, expect, it } from "vitest";
import { BOT_DEFAULTS } from "../../lib/botDefaults";
import {
  activePresetAfter, areaCounts, changePreview, duplicateName, nameProblem, MAX_BACKUP_CHARS, NOT_AN_EXPORT, NOT_JSON, partApplied,
  planWork, presetConfig, readBackup, readPlan, ruleMatches, sameConfig, TOO_LARGE,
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
