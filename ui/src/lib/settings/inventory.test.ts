import { describe, expect, it } from "vitest";
import { defaultBotConfig } from "./botDefaults";
import { keptTab, SECTIONS, shownSections, tabBar, type Context } from "./inventory";

const context = (over: Partial<Context> = {}): Context => ({
  config: defaultBotConfig(),
  mode: "advanced",
  features: null,
  serverKind: "official",
  ...over,
});

describe("the tab bar", () => {
  it("offers a tab only while its feature is present", () => {
    const ids = (features: Context["features"]) => tabBar("advanced", features).flatMap((g) => g.tabs.map((t) => t.id));
    expect(ids(null)).toContain("fortress");
    expect(ids({ fortress: false, pets: 0 })).not.toContain("fortress");
    expect(ids({ fortress: false, pets: 0 })).toContain("pets");
    expect(tabBar("advanced", null).map((g) => g.group)).toEqual(["Start", "Playing", "Building", "Equipment", "Money", "The app"]);
    expect(tabBar("simple", null)).toEqual([{ group: null, tabs: expect.any(Array) }]);
    expect(tabBar("simple", null)[0].tabs.map((t) => t.id)).toEqual(["general", "mushrooms", "system"]);
  });

  it("simple mode moves Fortress to General, and the search still finds its settings", () => {
    expect(keptTab("fortress", "simple", null)).toBe("general");
    expect(keptTab("fortress", "advanced", { fortress: false })).toBe("general");
    expect(keptTab("system", "simple", null)).toBe("system");
    const found = shownSections("general", "wood", context({ mode: "simple" }));
    expect(found.map((s) => s.section.title)).toContain("Fortress Settings");
    expect(found.every((s) => s.section.adv !== true)).toBe(true);
  });
});

describe("the sections shown", () => {
  it("a tab's sections follow the mode, the features and the server kind", () => {
    const titles = (ctx: Context, tab = "general") => shownSections(tab, "", ctx).map((s) => s.section.title);
    expect(titles(context())).toContain("Core Automation");
    expect(titles(context())).not.toContain("Choose a Preset");
    expect(titles(context({ mode: "simple" }))).toContain("Choose a Preset");
    expect(titles(context({ mode: "simple" }))).not.toContain("Core Automation");
    expect(titles(context(), "mushrooms")).not.toContain("PandoraSF web shop");
    expect(titles(context({ serverKind: "pandorasf" }), "mushrooms")).toContain("PandoraSF web shop");
    expect(titles(context({ features: { expeditions: false } }), "tavern")).not.toContain("Expedition Settings");
  });

  it("the search shows a section whole by its title, else only its matching stand-alone controls", () => {
    const byTitle = shownSections("general", "beer", context()).find((s) => s.section.title === "Beer");
    expect(byTitle?.controls).toBeNull();
    const combat = shownSections("general", "weight of a lost", context()).find((s) => s.section.title === "Combat");
    expect(combat?.controls?.map((c) => c.key)).toEqual(["arena_loss_weight_pct"]);
    // The two minimum hauls stand only under their switch: found through the section title alone.
    const hauls = shownSections("general", "min res wood", context());
    expect(hauls).toEqual([]);
    const translated = shownSections("general", "zauber", context(), (t) => (t === "Witch" ? "Hexe Zauber" : t));
    expect(translated.map((s) => s.section.title)).toEqual(["Witch"]);
  });

  it("every section belongs to a tab of the bar", () => {
    const tabs = new Set(tabBar("advanced", null).flatMap((g) => g.tabs.map((t) => t.id)));
    expect(SECTIONS.filter((s) => !tabs.has(s.tab))).toEqual([]);
  });
});
