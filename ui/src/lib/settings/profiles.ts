// Saved profiles in the page's storage, applying a configuration to every character with its
// undo, the profile time plan's runner, and the backup's export and import.

import type { BotConfig } from "./botDefaults";
import { callCommand, shellKind, errorText } from "../transport/commands";
import { fill, translate } from "../text/i18n";
import type { StoreApi } from "zustand/vanilla";
import { backupText, overDefaults, PLAN_ALL, planWork, readBackup, readPlan, type Plan } from "./presets";
import { PAGE_PARTS, settingsStore, type SettingsParts, type SettingsState } from "./settingsStore";
import { changedKeys, keptVersion, sameValue, syncKey } from "./values";
import { isObject } from "../transport/json";
import { PROFILE_BOARDS_KEY } from "./flow";
import { namedToast } from "../state/toasts";

/** When a profile was saved (YYYY-MM-DD) and by which version of the app ("?" when unknown). */
export interface ProfileMeta {
  saved: string;
  version: string;
}

export const PROFILES_KEY = "tovik_profiles";
export const PROFILES_CHANGED_EVENT = "tovik_profiles_changed";
export const ACTIVE_PRESET_KEY = "tovik_active_preset";
export const PROFILE_META_KEY = "tovik_profile_meta";
export const PROFILE_NOTES_KEY = "tovik_profile_notes";
export const PROFILE_ORIGINS_KEY = "tovik_profile_origins";
export const UNDO_KEY = "tovik_apply_all_undo";
export const PLAN_KEY = "tovik-profile-plan";
export const PLAN_APPLIED_KEY = "tovik-profile-plan-applied";

// Everything kept under a profile's name besides the profile itself.
const BY_NAME_KEYS = [PROFILE_META_KEY, PROFILE_NOTES_KEY, PROFILE_ORIGINS_KEY, PROFILE_BOARDS_KEY];

type KeyValueStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export interface ProfileOptions {
  parts?: SettingsParts;
  settings?: StoreApi<SettingsState>;
  storage?: KeyValueStorage;
  log?: (message: string, error?: unknown) => void;
  clipboard?: (text: string) => Promise<void>;
}

export function createProfiles(options: ProfileOptions = {}) {
  const stateParts = options.parts ?? PAGE_PARTS;
  const app = stateParts.serverData;
  const settings = options.settings ?? settingsStore;
  const storage = options.storage ?? globalThis.localStorage;
  const log = options.log ?? ((message: string, error?: unknown) => console.warn(message, error));
  const clipboard = options.clipboard ?? ((text: string) => globalThis.navigator.clipboard.writeText(text));
  const t = (text: string) => translate(stateParts.preferences.getState().language, text);
  const toast = (text: string, type: "success" | "error" | "info", values?: Record<string, unknown>) =>
    stateParts.toasts.getState().addToast(values ? fill(t(text), values) : t(text), type);
  const characterName = (index: number) =>
    app.getState().characters.find((c) => c.index === index)?.username ?? `#${index}`;
  // Both hand the settings to the running bots and then write them; a write that fails means they
  // are gone at the next start, which the user has to know.
  const updateRunningBot = async (index: number, config: BotConfig) => {
    try {
      await callCommand("update_bot_config", { index, config });
    } catch (error) {
      namedToast(stateParts.toasts, stateParts.preferences, "The settings of {name} were not saved: {error}", "error", {
        name: characterName(index),
        error: errorText(error),
      }, { name: "player" });
    }
  };
  const applyToRunningBots = async (config: BotConfig) => {
    try {
      await callCommand("apply_config_to_all_bots", { config });
    } catch (error) {
      toast("The settings for all characters were not saved: {error}", "error", { error: errorText(error) });
    }
  };

  // An unreadable entry counts as empty.
  const readObject = (key: string): Record<string, unknown> => {
    try {
      const value = JSON.parse(storage.getItem(key) ?? "null");
      return isObject(value) ? value : {};
    } catch {
      return {};
    }
  };
  const write = (key: string, value: unknown) => {
    try {
      storage.setItem(key, JSON.stringify(value));
    } catch (error) {
      log(`could not store ${key}`, error);
    }
  };

  const profiles = () =>
    Object.fromEntries(Object.entries(readObject(PROFILES_KEY)).filter(([, v]) => isObject(v))) as Record<string, BotConfig>;
  const storeProfiles = (next: Record<string, BotConfig>) => {
    write(PROFILES_KEY, next);
    globalThis.dispatchEvent?.(new Event(PROFILES_CHANGED_EVENT));
  };

  const api = {
    profiles,
    storeProfiles,

    meta: () => readObject(PROFILE_META_KEY) as Record<string, Partial<ProfileMeta>>,
    /** Today's date as UTC and the app's version, recorded for a profile. */
    recordMeta(name: string, version: string | null, now = new Date()) {
      write(PROFILE_META_KEY, { ...readObject(PROFILE_META_KEY), [name]: { saved: now.toISOString().slice(0, 10), version: version ?? "?" } });
    },
    origins: () => readObject(PROFILE_ORIGINS_KEY),

    /** Renames in place, so the profile keeps its position; what is kept under its name moves along. */
    renameProfile(from: string, to: string) {
      const rename = <T>(entries: Record<string, T>) => Object.fromEntries(Object.entries(entries).map(([k, v]) => [k === from ? to : k, v]));
      // A stale entry under the new name would otherwise be taken for the renamed profile's.
      for (const key of BY_NAME_KEYS) {
        const entries = readObject(key);
        if (!(from in entries) && !(to in entries)) continue;
        delete entries[to];
        write(key, rename(entries));
      }
      storeProfiles(rename(profiles()));
    },

    /** Removes a profile with its metadata, note, origin and whiteboard layout. */
    deleteProfile(name: string) {
      for (const key of BY_NAME_KEYS) {
        const entries = readObject(key);
        if (name in entries) {
          delete entries[name];
          write(key, entries);
        }
      }
      const rest = profiles();
      delete rest[name];
      storeProfiles(rest);
    },

    notes: () => readObject(PROFILE_NOTES_KEY) as Record<string, string>,
    /** The user's note for a profile; an empty one is removed. */
    setNote(name: string, note: string) {
      const notes = readObject(PROFILE_NOTES_KEY);
      if (note.trim() === "") delete notes[name];
      else notes[name] = note;
      write(PROFILE_NOTES_KEY, notes);
    },

    hasApplyToAllUndo() {
      const undo = readObject(UNDO_KEY);
      return isObject(undo.configs) && Object.keys(undo.configs).length > 0;
    },

    /** False when the working copy was not the selected character's own and nothing was sent. */
    async applyConfigToAllCharacters(next: BotConfig): Promise<boolean> {
      if (!settings.getState().writable()) return false;
      const config = keptVersion(next, app.getState().botConfig);
      app.setState({ botConfig: config });
      const { characters } = app.getState();
      // Undo must never put back settings older than those this apply replaces: the old snapshot
      // goes before a new one is tried.
      storage.removeItem(UNDO_KEY);
      try {
        const configs: Record<number, BotConfig> = {};
        for (const c of characters) {
          const own = await callCommand<BotConfig | null>("load_character_config", { index: c.index });
          if (own) configs[c.index] = own;
        }
        write(UNDO_KEY, { at: Date.now(), configs });
      } catch (error) {
        log("no undo snapshot: a configuration did not load", error);
      }
      await applyToRunningBots(config);
      let saved = 0;
      for (const c of characters) {
        try {
          await callCommand("save_character_config", { index: c.index, config });
          saved++;
        } catch (error) {
          log(`could not save character ${c.index}`, error);
        }
      }
      if (saved > 0) toast("Applied & saved to {n} character(s). Undo is on the Profiles & Presets panel.", "success", { n: saved });
      else toast("Applied to running bots", "info");
      return true;
    },

    async undoApplyToAll(): Promise<boolean> {
      const undo = readObject(UNDO_KEY);
      if (!isObject(undo.configs) || Object.keys(undo.configs).length === 0) return false;
      const configs = undo.configs as Record<string, BotConfig>;
      let saved = 0;
      for (const [index, config] of Object.entries(configs)) {
        try {
          await callCommand("save_character_config", { index: Number(index), config });
          saved++;
        } catch (error) {
          log(`could not put back character ${index}`, error);
        }
      }
      const { selectedCharacter, botStatuses } = app.getState();
      if (selectedCharacter !== null && String(selectedCharacter) in configs) {
        const own = configs[String(selectedCharacter)];
        app.setState({ botConfig: overDefaults(own) });
        await applyToRunningBots(own);
      }
      for (const [index, config] of Object.entries(configs))
        if (botStatuses[Number(index)] === "Running")
          await updateRunningBot(Number(index), config);
      storage.removeItem(UNDO_KEY);
      toast("Put back the settings {n} character(s) had before", "success", { n: saved });
      return saved > 0;
    },

    backupJson() {
      return backupText(app.getState().botConfig, app.getState().appSettings, profiles());
    },

    async exportBackup() {
      // A backup of settings that are not this character's would bring them back as its own.
      if (!settings.getState().writable()) return;
      const text = api.backupJson();
      try {
        // The program answers the path it wrote, or null when the dialog was cancelled.
        const written = await callCommand<unknown>("export_backup", { json: text, fileName: null });
        if ((typeof written === "string" && written !== "") || written === true) toast("Backup saved successfully", "success");
      } catch {
        try {
          await clipboard(text);
          toast("Save dialog unavailable: backup copied to clipboard", "info");
        } catch (error) {
          toast("Export failed: {error}", "error", { error: errorText(error) });
        }
      }
    },

    async importBackup() {
      try {
        const text = await callCommand<string | null>("import_backup");
        if (typeof text === "string") await api.applyBackupJson(text);
      } catch (error) {
        toast("Import failed: {error}", "error", { error: errorText(error) });
      }
    },

    async applyBackupJson(text: string) {
      const reading = readBackup(text);
      if ("error" in reading) {
        toast(reading.error, "error");
        return { status: "error" as const };
      }
      const parts: string[] = [];
      let notTaken: string[] = [];
      let settingsCount = 0;
      let targets = 0;
      if (reading.config !== null) {
        const index = app.getState().selectedCharacter;
        if (index === null) {
          toast("Choose a character first.", "error");
          return { status: "error" as const };
        }
        // The import is laid over the working copy: the whole text waits until that is this character's.
        if (!settings.getState().writable()) return { status: "error" as const };
        const working = app.getState().botConfig;
        const next = keptVersion({ ...working, ...reading.config }, working);
        const changed = changedKeys(next, working);
        if (changed.length > 0) {
          const members = settings.getState().targets();
          targets = members.length;
          try {
            for (const member of members) {
              await callCommand("save_character_config", { index: member, config: next });
              if (app.getState().botStatuses[member] === "Running")
                await updateRunningBot(member, next);
            }
          } catch (error) {
            toast("Import failed: {error}", "error", { error: errorText(error) });
            return { status: "error" as const };
          }
          app.setState({ botConfig: next });
          settings.setState({ botConfigGeladen: structuredClone(next) });
          await settings.getState().loadCharacterConfig();
          const reloaded = app.getState().botConfig;
          notTaken = changed.filter((key) => !sameValue(reloaded[key], next[key]));
          settingsCount = changed.length - notTaken.length;
          if (settingsCount > 0)
            parts.push(
              fill(t(targets > 1 ? "{n} setting(s) imported and saved for {m} characters" : "{n} setting(s) imported and saved for this character"), {
                n: settingsCount,
                m: targets,
              }),
            );
        }
      }
      let appCount = 0;
      if (reading.appSettings !== null && shellKind() === "desktop") {
        const current = app.getState().appSettings;
        const next = { ...current };
        for (const [key, value] of Object.entries(reading.appSettings))
          if (key in current && key !== "auto_start_with_windows" && key !== "last_account_username" && !sameValue(current[key], value)) {
            next[key] = value;
            appCount++;
          }
        if (appCount > 0) {
          try {
            await callCommand("save_app_settings", { settings: next });
            app.setState({ appSettings: next });
            parts.push(fill(t("{n} system setting(s) imported"), { n: appCount }));
          } catch (error) {
            toast("Failed to save settings: {error}", "error", { error: errorText(error) });
            appCount = 0;
          }
        }
      }
      let profileCount = 0;
      if (reading.profiles !== null) {
        const stored = profiles();
        for (const [name, values] of Object.entries(reading.profiles)) {
          const incoming = overDefaults(values);
          if (stored[name] === undefined || !sameValue(stored[name], incoming)) {
            stored[name] = incoming;
            profileCount++;
          }
        }
        if (profileCount > 0) {
          storeProfiles(stored);
          parts.push(fill(t("{n} saved profile(s) imported"), { n: profileCount }));
        }
      }
      if (notTaken.length > 0)
        toast("{n} setting(s) did not take: {fields}", "info", { n: notTaken.length, fields: notTaken.join(", ") });
      if (parts.length === 0) {
        if (notTaken.length === 0) toast("Nothing changed: these settings are already in place", "info");
        return { status: "nothing" as const, notTaken };
      }
      stateParts.toasts.getState().addToast(parts.join(". "), "success");
      return { status: "applied" as const, settings: settingsCount, characters: targets, appSettings: appCount, profiles: profileCount, notTaken };
    },

    plan: () => readPlan(storage.getItem(PLAN_KEY)),

    /** Every edit of the plan starts its record afresh, so the new rules apply at once. */
    storePlan(plan: Plan) {
      write(PLAN_KEY, plan);
      try {
        storage.removeItem(PLAN_APPLIED_KEY);
      } catch (error) {
        log(`could not clear ${PLAN_APPLIED_KEY}`, error);
      }
    },

    /** One run of the time plan at the given local minute of the day. */
    async runPlan(minute: number) {
      const plan = readPlan(storage.getItem(PLAN_KEY));
      if (!plan.an) return;
      const record = readObject(PLAN_APPLIED_KEY) as Record<string, string>;
      const stored = profiles();
      for (const { ziel, profil } of planWork(plan, minute, record)) {
        if (stored[profil] === undefined) continue;
        const config = overDefaults(stored[profil]);
        const { characters, selectedCharacter } = app.getState();
        let took = 0;
        for (const c of characters) {
          if (ziel !== PLAN_ALL && syncKey(c.username, c.server_url) !== ziel) continue;
          let own = config;
          try {
            const current = await callCommand<BotConfig | null>("load_character_config", { index: c.index });
            if (current) own = keptVersion(config, current);
            await updateRunningBot(c.index, own);
            await callCommand("save_character_config", { index: c.index, config: own });
            took++;
            if (c.index === selectedCharacter) app.setState({ botConfig: own });
          } catch (error) {
            log(`the plan could not apply ${profil} to ${c.index}`, error);
          }
        }
        if (took > 0) {
          record[ziel] = profil;
          toast("Profile “{name}” applied by the time plan ({n} character(s))", "success", { name: profil, n: took });
        }
      }
      write(PLAN_APPLIED_KEY, record);
    },
  };
  return api;
}

export const PLAN_EVERY_MS = 60_000;

/** Runs the plan now and every minute at the local minute of the day; a busy run skips a tick. */
export function startPlanRunner(run: (minute: number) => Promise<void>, now: () => Date = () => new Date(), every = PLAN_EVERY_MS) {
  let busy = false;
  const tick = () => {
    if (busy) return;
    busy = true;
    const at = now();
    run(at.getHours() * 60 + at.getMinutes())
      .catch(() => {})
      .finally(() => {
        busy = false;
      });
  };
  tick();
  const timer = setInterval(tick, every);
  return () => clearInterval(timer);
}
