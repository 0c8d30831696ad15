import { describe, expect, it } from "vitest";
import { BOT_DEFAULTS, defaultBotConfig, isOfficialHost, SETTINGS_TABLE } from "./botDefaults";

describe("the defaults table", () => {
  it("lists every setting once, in the program's order, with the program's defaults", () => {
    const names = SETTINGS_TABLE.map((row) => row.name);
    expect(new Set(names).size).toBe(names.length);
    expect(SETTINGS_TABLE.slice(0, 4)).toEqual([
      { name: "config_version", kind: "U32", value: 10 },
      { name: "schedule_enabled", kind: "Bool", value: false },
      { name: "schedule_windows", kind: "ScheduleWindowList", value: [] },
      { name: "auto_quest", kind: "Bool", value: true },
    ]);
    expect(BOT_DEFAULTS.auto_twister).toBe(true);
  });

  it("hands out copies", () => {
    const copy = defaultBotConfig();
    (copy.schedule_windows as unknown[]).push({});
    expect(BOT_DEFAULTS.schedule_windows).toEqual([]);
  });
});

describe("isOfficialHost", () => {
  it.each([
    ["s1.sfgame.net", true],
    ["S7.SFGAME.DE", true],
    ["sfgame.net", true],
    ["sfgame", false],
    ["s1.notsfgame.net", false],
    ["sfgame.example.com", false],
  ])("%s: %s", (host, official) => {
    expect(isOfficialHost(host)).toBe(official);
  });
});
