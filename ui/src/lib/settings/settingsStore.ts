// The settings page's own store: the loaded copy beside the server data's working configuration,
// the layers of the selected character, the layer a save goes to, and the sync groups. Its
// actions send every change to the bots at once and save through the layers.

import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { defaultBotConfig, type BotConfig } from "./botDefaults";
import { callCommand, errorText } from "../transport/commands";
import { fill, translate } from "../text/i18n";
import { preferencesStore, type PreferencesStore } from "../state/preferences";
import { serverDataStore, type ServerDataStore } from "../state/serverData";
import { toastStore, type ToastsStore } from "../state/toasts";
import { changedKeys, keptVersion, readSyncGroups, regrouped, sameWorld, syncKey } from "./values";

export type Layer = "charakter" | "server" | "global";
export type Origin = "vorgabe" | "global" | "server" | "charakter";

export interface ConfigLayers {
  server_key: string;
  global: BotConfig;
  server: BotConfig;
  herkunft: Record<string, Origin>;
}

export interface SettingsFields {
  botConfigGeladen: BotConfig;
  configStufen: ConfigLayers | null;
  aendernFuer: Layer;
  syncGroups: string[][];
  /** The character whose configuration the working copy was last loaded for. */
  geladenFuer: number | null;
  /** The character whose configuration is being loaded now. */
  laedtFuer: number | null;
}

export interface SettingsActions {
  /**
   * Whether the working copy may be written: it is the selected character's own, as loaded. When
   * it is not, says so and offers to load it again.
   */
  writable(): boolean;
  /** False when the working copy was not the selected character's own and nothing was sent. */
  updateBotConfig(config: BotConfig): Promise<boolean>;
  loadCharacterConfig(): Promise<void>;
  saveCharacterConfig(): Promise<void>;
  applyToRunningBot(): Promise<void>;
  setAendernFuer(layer: Layer): void;
  saveConfigFuer(layer: "server" | "global"): Promise<void>;
  configFeldErben(key: string): Promise<void>;
  setSyncGroupFor(ownKey: string, otherKeys: string[]): void;
  /** Saves the whole application settings; a null success text saves without a toast. */
  saveAppSettings(settings: Record<string, unknown>, success?: string | null): Promise<boolean>;
  /** Starts the program with the system or not, then saves the settings with that switch. */
  setAutoStartWindows(enabled: boolean): Promise<void>;
  reconnectCharacter(index: number): Promise<void>;
  /** The session indexes a change goes to: the sync group's members, else the selected one. */
  targets(): number[];
}

export type SettingsState = SettingsFields & SettingsActions;

export const SYNC_GROUPS_KEY = "tovik_sync_groups";
export const GROUP_SAVE_DELAY_MS = 700;

export interface SettingsOptions {
  storage?: Pick<Storage, "getItem" | "setItem">;
  log?: (message: string, error: unknown) => void;
}


function storageOf(options: SettingsOptions) {
  try {
    return options.storage ?? globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** The state parts the settings work on: the characters and their configuration, the language, the toasts. */
export interface SettingsParts {
  serverData: ServerDataStore;
  preferences: PreferencesStore;
  toasts: ToastsStore;
}

export const PAGE_PARTS: SettingsParts = { serverData: serverDataStore, preferences: preferencesStore, toasts: toastStore };

export function createSettingsStore(parts: SettingsParts = PAGE_PARTS, options: SettingsOptions = {}) {
  const app = parts.serverData;
  const storage = storageOf(options);
  const log = options.log ?? ((message: string, error: unknown) => console.warn(message, error));
  let pendingSave: ReturnType<typeof setTimeout> | null = null;
  let initialGroups: string[][] = [];
  try {
    initialGroups = readSyncGroups(storage?.getItem(SYNC_GROUPS_KEY) ?? null);
  } catch {
    // No storage: no groups.
  }

  return createStore<SettingsState>()((set, get) => {
    const t = (text: string) => translate(parts.preferences.getState().language, text);
    const toast = (text: string, type: "success" | "error" | "info", values?: Record<string, unknown>) =>
      parts.toasts.getState().addToast(values ? fill(t(text), values) : t(text), type);
    // Until the selected character's own configuration is in (a slow or failed load, a click before
    // the first answer), the working copy holds the defaults or the previous character's settings,
    // and any write would store them as this character's own.
    const ownCopy = () => {
      const selected = app.getState().selectedCharacter;
      return selected === null || get().geladenFuer === selected;
    };
    const saveFailed = (error: unknown) => toast("Failed to save config: {error}", "error", { error: errorText(error) });
    // Several writes for one change: the first failure is shown once, not once per character.
    const allSaved = (writes: Array<Promise<unknown>>) =>
      void Promise.allSettled(writes).then((results) => {
        const failed = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
        if (failed) saveFailed(failed.reason);
      });
    const selectedKey = () => {
      const { characters, selectedCharacter } = app.getState();
      const c = characters.find((ch) => ch.index === selectedCharacter);
      return c ? syncKey(c.username, c.server_url) : null;
    };
    const groupOf = (key: string | null) => (key === null ? undefined : get().syncGroups.find((g) => g.includes(key)));
    const indexesOf = (keys: readonly string[]) =>
      app
        .getState()
        .characters.filter((c) => keys.includes(syncKey(c.username, c.server_url)))
        .map((c) => c.index);
    const asConfig = (reply: unknown) => ({ ...defaultBotConfig(), ...((reply as BotConfig | null) ?? {}) });

    const loadLayers = async (index: number) => {
      try {
        const layers = await callCommand<ConfigLayers | null>("load_config_stufen", { index });
        if (app.getState().selectedCharacter === index) set({ configStufen: layers ?? null });
      } catch {
        if (app.getState().selectedCharacter === index) set({ configStufen: null });
      }
    };
    // The configuration again after a save; the layer choice is the caller's.
    const reload = async (index: number) => {
      let reply = await callCommand<BotConfig | null>("load_character_config", { index });
      if (reply === null || reply === undefined) reply = await callCommand<BotConfig | null>("get_bot_config", { index });
      const config = asConfig(reply);
      // Another character chosen meanwhile keeps its own working copy.
      if (app.getState().selectedCharacter === index) {
        app.setState({ botConfig: config });
        set({ botConfigGeladen: structuredClone(config), geladenFuer: index });
        void loadLayers(index);
      }
      return config;
    };
    const refreshRunningBots = async () => {
      const { characters, botStatuses } = app.getState();
      for (const c of characters) {
        if (botStatuses[c.index] !== "Running") continue;
        try {
          const own = await callCommand<BotConfig | null>("load_character_config", { index: c.index });
          if (own) await callCommand("update_bot_config", { index: c.index, config: asConfig(own) });
        } catch (error) {
          log(`could not refresh the bot of character ${c.index}`, error);
        }
      }
    };

    return {
      botConfigGeladen: defaultBotConfig(),
      configStufen: null,
      aendernFuer: "charakter",
      syncGroups: initialGroups,
      geladenFuer: null,
      laedtFuer: null,

      writable() {
        if (ownCopy()) return true;
        parts.toasts.getState().addToast(t("This character's settings have not loaded, so nothing was changed."), "error", {
          action: { label: t("Load them again"), run: () => void get().loadCharacterConfig() },
        });
        return false;
      },

      targets() {
        const selected = app.getState().selectedCharacter;
        const group = groupOf(selectedKey());
        if (group) {
          const members = indexesOf(group);
          if (members.length > 0) return members;
        }
        return selected === null ? [] : [selected];
      },

      async updateBotConfig(next) {
        if (!get().writable()) return false;
        const config = keptVersion(next, app.getState().botConfig);
        app.setState({ botConfig: config });
        const targets = get().targets();
        for (const index of targets) {
          try {
            await callCommand("update_bot_config", { index, config });
          } catch (error) {
            log("update_bot_config failed", error);
            saveFailed(error);
            break;
          }
        }
        if (targets.length > 1) {
          // One timer for the whole page: a newer change, for any group, replaces the pending save.
          if (pendingSave !== null) clearTimeout(pendingSave);
          pendingSave = setTimeout(() => {
            pendingSave = null;
            allSaved(targets.map((index) => callCommand("save_character_config", { index, config })));
          }, GROUP_SAVE_DELAY_MS);
        }
        return true;
      },

      async loadCharacterConfig() {
        const index = app.getState().selectedCharacter;
        if (index === null) return;
        set({ laedtFuer: index });
        try {
          let reply = await callCommand<BotConfig | null>("load_character_config", { index });
          set({ aendernFuer: "charakter" });
          void loadLayers(index);
          if (reply === null || reply === undefined) reply = await callCommand<BotConfig | null>("get_bot_config", { index });
          // A reply for a character that is no longer shown would become the shown one's settings.
          if (app.getState().selectedCharacter !== index) return;
          const config = asConfig(reply);
          app.setState({ botConfig: config });
          set({ botConfigGeladen: structuredClone(config), geladenFuer: index });
        } catch {
          // The old values and the old layer choice stay; the page says they are not this character's.
        } finally {
          if (get().laedtFuer === index) set({ laedtFuer: null });
        }
      },

      async saveCharacterConfig() {
        if (!get().writable()) return;
        if (get().aendernFuer !== "charakter" && get().configStufen !== null) {
          await get().saveConfigFuer(get().aendernFuer as "server" | "global");
          return;
        }
        const targets = get().targets();
        const config = app.getState().botConfig;
        try {
          for (const index of targets) await callCommand("save_character_config", { index, config });
          set({ botConfigGeladen: structuredClone(config) });
          const selected = app.getState().selectedCharacter;
          if (selected !== null) void loadLayers(selected);
          if (targets.length > 1) toast("Config saved & synced to {n} characters", "success", { n: targets.length });
          else toast("Config saved for this character", "success");
        } catch (error) {
          saveFailed(error);
        }
      },

      async applyToRunningBot() {
        if (get().aendernFuer !== "charakter" && get().configStufen !== null) {
          await get().saveConfigFuer(get().aendernFuer as "server" | "global");
          return;
        }
        if (await get().updateBotConfig(app.getState().botConfig)) toast("Config applied to running bot", "success");
      },

      setAendernFuer(layer) {
        set({ aendernFuer: layer });
      },

      async saveConfigFuer(layer) {
        const index = app.getState().selectedCharacter;
        const layers = get().configStufen;
        if (index === null || layers === null || !get().writable()) return;
        const working = app.getState().botConfig;
        const changed = changedKeys(working, get().botConfigGeladen);
        if (changed.length === 0) {
          toast("Nothing changed since the settings were loaded", "info");
          return;
        }
        try {
          const werte: BotConfig = { ...(layers[layer] ?? {}) };
          for (const key of changed) werte[key] = working[key];
          await callCommand("save_config_stufe", { index, stufe: layer, werte });
          // The character's own value would hide the new shared one. Each change on this page was
          // already stored as the character's own (update_bot_config saves it), so the origins are
          // those of now, not of the page's last load.
          const now = await callCommand<ConfigLayers | null>("load_config_stufen", { index }).catch(() => null);
          const herkunft = now?.herkunft ?? layers.herkunft;
          for (const key of changed)
            if (herkunft?.[key] === "charakter") await callCommand("reset_config_feld", { index, feld: key });
          await reload(index);
          set({ aendernFuer: layer });
          await refreshRunningBots();
          if (layer === "server") {
            const text = changed.length === 1 ? "{n} setting saved for every character on this kind of server" : "{n} settings saved for every character on this kind of server";
            toast(text, "success", { n: changed.length });
          } else {
            toast(changed.length === 1 ? "{n} setting saved for all characters" : "{n} settings saved for all characters", "success", { n: changed.length });
            const shadowed = changed.filter((key) => key in (layers.server ?? {})).length;
            if (shadowed > 0) toast("{n} of them are set for this kind of server, which wins here", "info", { n: shadowed });
          }
        } catch (error) {
          saveFailed(error);
        }
      },

      async configFeldErben(key) {
        const index = app.getState().selectedCharacter;
        if (index === null) return;
        try {
          const removed = await callCommand<boolean>("reset_config_feld", { index, feld: key });
          if (removed !== true) return;
          const config = await reload(index);
          if (app.getState().botStatuses[index] === "Running") await callCommand("update_bot_config", { index, config });
        } catch (error) {
          saveFailed(error);
        }
      },

      setSyncGroupFor(ownKey, otherKeys) {
        // The group's members all get the working copy.
        if (!get().writable()) return;
        const { characters } = app.getState();
        const own = characters.find((c) => syncKey(c.username, c.server_url) === ownKey);
        const sameWorldKeys = otherKeys.filter((key) => {
          const other = characters.find((c) => syncKey(c.username, c.server_url) === key);
          return own === undefined || other === undefined || sameWorld(own.server_url, other.server_url);
        });
        const groups = regrouped(get().syncGroups, ownKey, sameWorldKeys);
        set({ syncGroups: groups });
        try {
          storage?.setItem(SYNC_GROUPS_KEY, JSON.stringify(groups));
        } catch {
          // Without storage the groups last for this page only.
        }
        const group = groups.find((g) => g.includes(ownKey)) ?? [];
        const config = app.getState().botConfig;
        allSaved(
          indexesOf(group).flatMap((index) => [
            callCommand("update_bot_config", { index, config }),
            callCommand("save_character_config", { index, config }),
          ]),
        );
        const listed = indexesOf(group).length;
        if (listed >= 2) toast("Synced settings across {n} characters", "success", { n: listed });
        else toast("Sync group cleared for this character", "info");
      },

      async saveAppSettings(settings, success = "System settings saved") {
        try {
          await callCommand("save_app_settings", { settings });
          app.setState({ appSettings: settings });
          if (success !== null) toast(success, "success");
          return true;
        } catch (error) {
          toast("Failed to save settings: {error}", "error", { error: errorText(error) });
          return false;
        }
      },

      async setAutoStartWindows(enabled) {
        try {
          await callCommand("set_auto_start_windows", { enabled });
        } catch (error) {
          toast("Failed to set auto-start: {error}", "error", { error: errorText(error) });
          return;
        }
        const saved = await get().saveAppSettings({ ...app.getState().appSettings, auto_start_with_windows: enabled }, null);
        if (saved) toast(enabled ? "Auto-start with Windows enabled" : "Auto-start with Windows disabled", "success");
      },

      async reconnectCharacter(index) {
        try {
          await callCommand("reconnect_character", { index });
        } catch (error) {
          // The program's own message may already name the failure.
          toast("Reconnect failed: {error}", "error", { error: errorText(error).replace(/^Reconnect failed: /, "") });
          return;
        }
        toast("Character reconnected", "success");
        await app.getState().refreshGameState();
      },
    };
  });
}

export const settingsStore = createSettingsStore();

export function useSettingsStore<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}
