import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultBotConfig } from "./botDefaults";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts, type StateParts } from "../testing/stateParts";
import { createSettingsStore, GROUP_SAVE_DELAY_MS, SYNC_GROUPS_KEY } from "./settingsStore";
import { createProfiles } from "./profiles";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).webkit;
});

const characters = [
  { index: 0, username: "amy", server_url: "https://s1.sfgame.net/" },
  { index: 1, username: "bob", server_url: "https://s1.sfgame.net/" },
  { index: 2, username: "cid", server_url: "https://s2.sfgame.net/" },
];

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v), items };
}

function stores(groups: string[][] = []) {
  const parts = createStateParts();
  const app = parts.serverData;
  app.setState({ characters, selectedCharacter: 0 });
  const storage = memoryStorage({ [SYNC_GROUPS_KEY]: JSON.stringify(groups) });
  const settings = createSettingsStore(parts, { storage, log: () => {} });
  // The selected character's own settings are in.
  settings.setState({ geladenFuer: 0 });
  return { app, parts, settings, storage };
}

const toasts = (parts: StateParts) => parts.toasts.getState().toasts.map((t) => [t.message, t.type]);

describe("a change", () => {
  it("goes to every group member at once and one save follows 700 ms after the newest change", async () => {
    const sent = installProgram({ update_bot_config: null, save_character_config: null });
    const { app, settings } = stores([["amy|s1.sfgame.net", "bob|s1.sfgame.net"]]);
    await settings.getState().updateBotConfig({ ...app.getState().botConfig, auto_quest: false });
    vi.advanceTimersByTime(GROUP_SAVE_DELAY_MS - 100);
    await settings.getState().updateBotConfig({ ...app.getState().botConfig, auto_arena: false });
    vi.advanceTimersByTime(GROUP_SAVE_DELAY_MS);
    await vi.runAllTimersAsync();
    const saves = sent.filter((c) => c.cmd === "save_character_config");
    expect(saves.map((c) => c.args.index)).toEqual([0, 1]);
    for (const save of saves) expect((save.args.config as Record<string, unknown>).auto_arena).toBe(false);
    expect(sent.filter((c) => c.cmd === "update_bot_config").map((c) => c.args.index)).toEqual([0, 1, 0, 1]);
  });

  it("never lowers the configuration version and a lone character gets no delayed save", async () => {
    const sent = installProgram({ update_bot_config: null });
    const { app, settings } = stores();
    app.setState({ botConfig: { ...defaultBotConfig(), config_version: 12 } });
    await settings.getState().updateBotConfig({ ...app.getState().botConfig, config_version: 3 });
    await vi.runAllTimersAsync();
    expect(app.getState().botConfig.config_version).toBe(12);
    expect(sent.map((c) => c.cmd)).toEqual(["update_bot_config"]);
  });
});

describe("a layer save", () => {
  const layers = {
    server_key: "official",
    global: { min_gold: 5 },
    server: { auto_arena: true },
    herkunft: { auto_arena: "charakter", auto_quest: "server", min_gold: "global" },
  };

  it("with nothing changed says so and sends nothing", async () => {
    const sent = installProgram({});
    const { app, parts, settings } = stores();
    settings.setState({ configStufen: layers as never, botConfigGeladen: app.getState().botConfig });
    await settings.getState().saveConfigFuer("global");
    expect(sent).toEqual([]);
    expect(toasts(parts)).toEqual([["Nothing changed since the settings were loaded", "info"]]);
  });

  it("writes over the layer's own values, resets only the character's own keys, then refreshes running bots", async () => {
    // The change to auto_quest was stored as the character's own since the page loaded its layers.
    const now = { ...layers, herkunft: { ...layers.herkunft, auto_quest: "charakter" } };
    const sent = installProgram({
      save_config_stufe: null,
      reset_config_feld: true,
      load_character_config: (args: Record<string, unknown>) => ({ auto_quest: args.index === 0 ? false : true }),
      load_config_stufen: now,
      update_bot_config: null,
    });
    const { app, parts, settings } = stores();
    const loaded = app.getState().botConfig;
    settings.setState({ configStufen: layers as never, botConfigGeladen: loaded });
    app.setState({ botStatuses: { 1: "Running" }, botConfig: { ...loaded, auto_arena: false, auto_quest: false } });
    await settings.getState().saveConfigFuer("global");
    expect(sent.map((c) => c.cmd)).toEqual([
      "save_config_stufe", "load_config_stufen", "reset_config_feld", "reset_config_feld", "load_character_config",
      "load_config_stufen", "load_character_config", "update_bot_config",
    ]);
    expect(sent[0].args).toEqual({ index: 0, stufe: "global", werte: { min_gold: 5, auto_arena: false, auto_quest: false } });
    expect([sent[2].args, sent[3].args]).toEqual([{ index: 0, feld: "auto_quest" }, { index: 0, feld: "auto_arena" }]);
    expect(sent[7].args.index).toBe(1);
    expect(settings.getState().aendernFuer).toBe("global");
    expect(toasts(parts)).toEqual([
      ["2 settings saved for all characters", "success"],
      ["1 of them are set for this kind of server, which wins here", "info"],
    ]);
  });

  it("a failing step reports the failure and keeps the working copy", async () => {
    installProgram({ save_config_stufe: new Error("disk full") });
    const { app, parts, settings } = stores();
    const loaded = app.getState().botConfig;
    settings.setState({ configStufen: layers as never, botConfigGeladen: loaded });
    app.setState({ botConfig: { ...loaded, auto_arena: false } });
    await settings.getState().saveConfigFuer("server");
    expect(toasts(parts)).toEqual([["Failed to save config: disk full", "error"]]);
    expect(app.getState().botConfig.auto_arena).toBe(false);
  });
});

describe("loading and back to inherited", () => {
  it("falls back to the session's configuration and keeps only the selected character's layers", async () => {
    let answerLayers: (value: unknown) => void = () => {};
    installProgram({
      load_character_config: null,
      get_bot_config: { auto_quest: false },
      load_config_stufen: () => new Promise((resolve) => (answerLayers = resolve)),
    });
    const { app, settings } = stores();
    settings.setState({ aendernFuer: "global" });
    await settings.getState().loadCharacterConfig();
    expect(settings.getState().aendernFuer).toBe("charakter");
    expect(app.getState().botConfig.auto_quest).toBe(false);
    expect(settings.getState().botConfigGeladen.auto_quest).toBe(false);
    app.setState({ selectedCharacter: 1 });
    answerLayers({ server_key: "official", global: {}, server: {}, herkunft: {} });
    await vi.runAllTimersAsync();
    expect(settings.getState().configStufen).toBeNull();
  });

  it("drops a configuration that arrives after another character was chosen", async () => {
    const answers: Array<(value: unknown) => void> = [];
    installProgram({ load_character_config: () => new Promise((resolve) => answers.push(resolve)), load_config_stufen: null });
    const { app, settings } = stores();
    const amy = settings.getState().loadCharacterConfig();
    app.setState({ selectedCharacter: 1 });
    const bob = settings.getState().loadCharacterConfig();
    answers[1]({ auto_quest: false });
    await bob;
    answers[0]({ auto_quest: true, auto_arena: false });
    await amy;
    expect(app.getState().botConfig).toMatchObject({ auto_quest: false });
    expect(app.getState().botConfig.auto_arena).not.toBe(false);
    expect(settings.getState().geladenFuer).toBe(1);
  });

  it("a false reply ends the reset; a removed value reloads and reaches the running bot", async () => {
    const sent = installProgram({ reset_config_feld: false });
    const { app, settings } = stores();
    await settings.getState().configFeldErben("auto_arena");
    expect(sent.map((c) => c.cmd)).toEqual(["reset_config_feld"]);
    const again = installProgram({ reset_config_feld: true, load_character_config: {}, load_config_stufen: null, update_bot_config: null });
    app.setState({ botStatuses: { 0: "Running" } });
    await settings.getState().configFeldErben("auto_arena");
    expect(again.map((c) => c.cmd)).toEqual(["reset_config_feld", "load_character_config", "load_config_stufen", "update_bot_config"]);
  });
});

describe("a character whose settings have not loaded", () => {
  const NOT_LOADED = "This character's settings have not loaded, so nothing was changed.";
  // Amy's settings were in; then Bob was chosen and his load failed: the working copy is Amy's.
  async function bobNotLoaded() {
    const sent = installProgram({ load_character_config: new Error("the disk is busy") });
    const all = stores();
    all.app.setState({ botConfig: { ...defaultBotConfig(), min_gold: 12345 }, selectedCharacter: 1 });
    all.settings.setState({ configStufen: { server_key: "official", global: {}, server: {}, herkunft: {} }, aendernFuer: "charakter" });
    await all.settings.getState().loadCharacterConfig();
    const profiles = createProfiles({ parts: all.parts, settings: all.settings, storage: memoryStorage() as never, log: () => {} });
    return { ...all, sent, profiles };
  }
  const writers: Array<[string, (s: Awaited<ReturnType<typeof bobNotLoaded>>) => Promise<unknown> | void]> = [
    ["a change", (s) => s.settings.getState().updateBotConfig({ ...s.app.getState().botConfig, auto_quest: false })],
    ["Save", (s) => s.settings.getState().saveCharacterConfig()],
    ["Save & Apply", (s) => s.settings.getState().applyToRunningBot()],
    ["a save for all characters", (s) => s.settings.getState().saveConfigFuer("global")],
    ["a sync group", (s) => s.settings.getState().setSyncGroupFor("bob|s1.sfgame.net", ["amy|s1.sfgame.net"])],
    ["apply to all characters", (s) => s.profiles.applyConfigToAllCharacters({ ...defaultBotConfig(), auto_quest: false })],
    ["a backup's import", (s) => s.profiles.applyBackupJson(JSON.stringify({ type: "tovik-sf-backup", botConfig: { auto_quest: false } }))],
    ["a backup's export", (s) => s.profiles.exportBackup()],
  ];

  it.each(writers)("%s sends nothing, keeps everything, and says so with a reload to press", async (_, write) => {
    const s = await bobNotLoaded();
    const before = s.sent.length;
    await write(s);
    const notice = s.parts.toasts.getState().toasts.find((t) => t.message === NOT_LOADED);
    expect(notice?.action?.label).toBe("Load them again");
    // Not even the delayed save of a group comes later.
    await vi.runAllTimersAsync();
    expect(s.sent.slice(before)).toEqual([]);
    expect(s.app.getState().botConfig.min_gold).toBe(12345);
    expect(s.settings.getState().syncGroups).toEqual([]);
  });

  it("the reload's button loads the character's own settings, and then a change sends those", async () => {
    const s = await bobNotLoaded();
    await s.settings.getState().updateBotConfig({ ...s.app.getState().botConfig, auto_quest: false });
    const sent = installProgram({ load_character_config: { min_gold: 7 }, load_config_stufen: null, update_bot_config: null });
    s.parts.toasts.getState().toasts.find((t) => t.message === NOT_LOADED)!.action!.run();
    await vi.runAllTimersAsync();
    expect(s.settings.getState().geladenFuer).toBe(1);
    expect(await s.settings.getState().updateBotConfig({ ...s.app.getState().botConfig, auto_quest: false })).toBe(true);
    const update = sent.find((c) => c.cmd === "update_bot_config")!;
    expect(update.args.index).toBe(1);
    expect(update.args.config).toMatchObject({ min_gold: 7, auto_quest: false });
  });

  it("a save's reload that answers after another character was chosen leaves that one's copy alone", async () => {
    let answer: (value: unknown) => void = () => {};
    installProgram({
      save_character_config: null,
      load_character_config: () => new Promise((resolve) => (answer = resolve)),
      load_config_stufen: null,
      reset_config_feld: true,
    });
    const { app, settings } = stores();
    const reset = settings.getState().configFeldErben("auto_arena");
    await vi.advanceTimersByTimeAsync(0);
    app.setState({ selectedCharacter: 1 });
    answer({ min_gold: 12345 });
    await reset;
    expect(app.getState().botConfig.min_gold).not.toBe(12345);
    expect(settings.getState().geladenFuer).toBe(0);
    expect(settings.getState().writable()).toBe(false);
  });
});

describe("the sync bar", () => {
  it("links only characters of the same world, stores the groups and tells how many", () => {
    const sent = installProgram({ update_bot_config: null, save_character_config: null });
    const { parts, settings, storage } = stores();
    settings.getState().setSyncGroupFor("amy|s1.sfgame.net", ["bob|s1.sfgame.net", "cid|s2.sfgame.net"]);
    // Both are the official game's hosts, so s2 is the same world as s1.
    expect(settings.getState().syncGroups).toEqual([["amy|s1.sfgame.net", "bob|s1.sfgame.net", "cid|s2.sfgame.net"]]);
    expect(JSON.parse(storage.items.get(SYNC_GROUPS_KEY)!)).toEqual(settings.getState().syncGroups);
    expect(sent.filter((c) => c.cmd === "save_character_config").map((c) => c.args.index)).toEqual([0, 1, 2]);
    settings.getState().setSyncGroupFor("amy|s1.sfgame.net", []);
    expect(settings.getState().syncGroups).toEqual([["bob|s1.sfgame.net", "cid|s2.sfgame.net"]]);
    expect(toasts(parts)).toEqual([
      ["Synced settings across 3 characters", "success"],
      ["Sync group cleared for this character", "info"],
    ]);
  });

  it("keeps a character of another world out of the group", () => {
    installProgram({ update_bot_config: null, save_character_config: null });
    const { app, settings } = stores();
    app.setState({ characters: [...characters, { index: 3, username: "dan", server_url: "https://pandora.example/" }] });
    settings.getState().setSyncGroupFor("amy|s1.sfgame.net", ["dan|pandora.example"]);
    expect(settings.getState().syncGroups).toEqual([]);
  });
});
