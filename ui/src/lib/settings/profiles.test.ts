import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultBotConfig } from "./botDefaults";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts, type StateParts } from "../testing/stateParts";
import { createProfiles, PLAN_APPLIED_KEY, PLAN_KEY, PROFILES_KEY, startPlanRunner, UNDO_KEY } from "./profiles";
import { createSettingsStore } from "./settingsStore";

afterEach(() => {
  delete (globalThis as Record<string, unknown>).webkit;
});

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
    removeItem: (k: string) => void items.delete(k),
  };
}

function setUp() {
  const parts = createStateParts();
  const app = parts.serverData;
  app.setState({
    characters: [
      { index: 0, username: "amy", server_url: "https://s1.sfgame.net/" },
      { index: 1, username: "bob", server_url: "https://s1.sfgame.net/" },
    ],
    selectedCharacter: 0,
  });
  const storage = memoryStorage();
  const settings = createSettingsStore(parts, { storage, log: () => {} });
  // The selected character's own settings are in.
  settings.setState({ geladenFuer: 0 });
  const clipboard: string[] = [];
  const profiles = createProfiles({ parts, settings, storage, log: () => {}, clipboard: async (text) => void clipboard.push(text) });
  return { app, parts, settings, storage, profiles, clipboard };
}

const messages = (parts: StateParts) => parts.toasts.getState().toasts.map((t) => t.message);

describe("apply to all and undo", () => {
  it("snapshots every character, and undo puts each one back and reaches the running bots", async () => {
    const sent = installProgram({
      load_character_config: (a: Record<string, unknown>) => ({ min_gold: a.index === 0 ? 10 : 20 }),
      apply_config_to_all_bots: null,
      save_character_config: null,
      update_bot_config: null,
    });
    const { app, parts, profiles } = setUp();
    await profiles.applyConfigToAllCharacters({ ...defaultBotConfig(), min_gold: 99 });
    expect(profiles.hasApplyToAllUndo()).toBe(true);
    expect(messages(parts)).toEqual(["Applied & saved to 2 character(s). Undo is on the Profiles & Presets panel."]);
    sent.length = 0;
    app.setState({ botStatuses: { 1: "Running" } });
    expect(await profiles.undoApplyToAll()).toBe(true);
    expect(sent.map((c) => [c.cmd, c.args.index ?? null, (c.args.config as Record<string, unknown>)?.min_gold])).toEqual([
      ["save_character_config", 0, 10],
      ["save_character_config", 1, 20],
      ["apply_config_to_all_bots", null, 10],
      ["update_bot_config", 1, 20],
    ]);
    expect(app.getState().botConfig.min_gold).toBe(10);
    expect(profiles.hasApplyToAllUndo()).toBe(false);
    expect(await profiles.undoApplyToAll()).toBe(false);
  });

  it("a running bot's settings that could not be written are named in a toast, not dropped", async () => {
    installProgram({
      load_character_config: { min_gold: 10 },
      save_character_config: null,
      apply_config_to_all_bots: new Error("disk full"),
      update_bot_config: new Error("disk full"),
    });
    const { app, parts, storage, profiles } = setUp();
    storage.setItem(UNDO_KEY, JSON.stringify({ at: 1, configs: { 0: { min_gold: 1 }, 1: { min_gold: 2 } } }));
    app.setState({ botStatuses: { 1: "Running" } });
    await profiles.undoApplyToAll();
    expect(messages(parts)).toEqual([
      "The settings for all characters were not saved: disk full",
      "The settings of bob were not saved: disk full",
      "Put back the settings 2 character(s) had before",
    ]);
  });

  it("a snapshot that cannot be taken leaves no older one behind", async () => {
    installProgram({ load_character_config: new Error("gone"), apply_config_to_all_bots: null, save_character_config: null });
    const { storage, profiles } = setUp();
    storage.setItem(UNDO_KEY, JSON.stringify({ at: 1, configs: { 0: { min_gold: 1 } } }));
    await profiles.applyConfigToAllCharacters(defaultBotConfig());
    expect(profiles.hasApplyToAllUndo()).toBe(false);
  });
});

describe("the backup", () => {
  it("export falls back to the clipboard when the dialog fails", async () => {
    installProgram({ export_backup: new Error("no dialog") });
    const { parts, profiles, clipboard } = setUp();
    await profiles.exportBackup();
    expect(JSON.parse(clipboard[0]).type).toBe("tovik-sf-backup");
    expect(messages(parts)).toEqual(["Save dialog unavailable: backup copied to clipboard"]);
  });

  it("export reports the written path as saved and a cancelled dialog as nothing", async () => {
    const cases: Array<[unknown, string[]]> = [
      ["/home/amy/tovik-sf-backup.json", ["Backup saved successfully"]],
      [null, []],
    ];
    for (const [reply, shown] of cases) {
      installProgram({ export_backup: reply });
      const { parts, profiles, clipboard } = setUp();
      await profiles.exportBackup();
      expect([reply, messages(parts), clipboard]).toEqual([reply, shown, []]);
    }
  });

  it("an import saves the known keys to the group and reports those the program did not take", async () => {
    const sent = installProgram({
      save_character_config: null,
      // The program keeps min_gold within its own range on load.
      load_character_config: { min_gold: 5, auto_quest: false },
      load_config_stufen: null,
    });
    const { parts, profiles, storage } = setUp();
    const result = await profiles.applyBackupJson(
      JSON.stringify({ type: "tovik-sf-backup", botConfig: { min_gold: -5, auto_quest: false, bogus: 1 }, profiles: { Mine: { min_gold: 3 } } }),
    );
    expect(result).toMatchObject({ status: "applied", settings: 1, characters: 1, profiles: 1, notTaken: ["min_gold"] });
    expect(sent[0].cmd).toBe("save_character_config");
    expect(JSON.parse(storage.items.get(PROFILES_KEY)!).Mine.min_gold).toBe(3);
    expect(messages(parts)).toEqual([
      "1 setting(s) did not take: min_gold",
      "1 setting(s) imported and saved for this character. 1 saved profile(s) imported",
    ]);
  });

  it("a refused text changes nothing", async () => {
    const sent = installProgram({});
    const { parts, profiles } = setUp();
    expect(await profiles.applyBackupJson(JSON.stringify({ config_version: 9 }))).toEqual({ status: "error" });
    expect(sent).toEqual([]);
    expect(messages(parts)).toEqual(["This is not a Tovik SF settings export. Nothing was changed."]);
  });
});

it("the plan runner applies a changed profile once to its targets and records it", async () => {
  const sent = installProgram({ load_character_config: { config_version: 50 }, update_bot_config: null, save_character_config: null });
  const { parts, profiles, storage } = setUp();
  storage.setItem(PROFILES_KEY, JSON.stringify({ Night: { min_gold: 1 } }));
  storage.setItem(PLAN_KEY, JSON.stringify({ an: true, regeln: [{ von: "22:00", bis: "06:00", profil: "Night", ziel: "bob|s1.sfgame.net" }] }));
  await profiles.runPlan(23 * 60);
  expect(sent.filter((c) => c.cmd === "save_character_config").map((c) => [c.args.index, (c.args.config as Record<string, unknown>).config_version])).toEqual([[1, 50]]);
  expect(JSON.parse(storage.items.get(PLAN_APPLIED_KEY)!)).toEqual({ "bob|s1.sfgame.net": "Night" });
  sent.length = 0;
  await profiles.runPlan(23 * 60 + 1);
  expect(sent).toEqual([]);
  expect(messages(parts)).toEqual(["Profile “Night” applied by the time plan (1 character(s))"]);
});

it("the runner runs at once and each minute at the local minute, skips a tick while busy, and an edit clears the record", async () => {
  vi.useFakeTimers();
  try {
    const minutes: number[] = [];
    let release = () => {};
    const run = (minute: number) => {
      minutes.push(minute);
      return new Promise<void>((done) => (release = done));
    };
    let clock = new Date(2026, 0, 5, 23, 30);
    const stop = startPlanRunner(run, () => clock, 60_000);
    clock = new Date(2026, 0, 5, 23, 31);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(minutes).toEqual([23 * 60 + 30]);
    release();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(minutes).toEqual([23 * 60 + 30, 23 * 60 + 31]);
    stop();
    release();
    await vi.advanceTimersByTimeAsync(180_000);
    expect(minutes).toHaveLength(2);
  } finally {
    vi.useRealTimers();
  }
  const { profiles, storage } = setUp();
  storage.setItem(PLAN_APPLIED_KEY, JSON.stringify({ alle: "Night" }));
  profiles.storePlan({ an: true, regeln: [{ von: "7:05", bis: "08:00", profil: "Day", ziel: "alle" }] });
  expect(storage.items.has(PLAN_APPLIED_KEY)).toBe(false);
  expect(profiles.plan().regeln).toHaveLength(1);
});
