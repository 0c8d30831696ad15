// What the program knows and does for the characters: the characters and the selection, the game
// state, the bots' statuses and tasks, the account overviews, the configuration and application
// settings, the statistics. Actions call the program through callCommand, update their own fields
// when the answer arrives, and report outcomes as toasts; they never throw to their callers.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { APP_SETTINGS_DEFAULTS } from "@generated/bot_defaults";
import { defaultBotConfig, type BotConfig } from "../settings/botDefaults";
import { callCommand, callCommandList, errorText, type Reply, type ReplyRow } from "../transport/commands";
import { nameColour } from "../text/format";
import { activityParams } from "../text/activity";
import { fill, formatNumber, translate } from "../text/i18n";
import { entryId, feedStore, overviewEntries, overviewMemory, type ActivityEntry, type FeedStore, type OverviewMemory } from "./activityFeed";
import { preferencesStore, type PreferencesStore } from "./preferences";
import { namedToast, toastFailure, toastStore, type ToastsStore, type ToastType } from "./toasts";
import type { GameStateView } from "./gameStateView.generated";

export type BotStatus = "Running" | "Stopped" | { Error: string };

export interface Character {
  index: number;
  username: string;
  server_url: string;
}

/** The game-state view as the program writes it (its keys generated from the program's writers). */
export type GameState = GameStateView;
/** One character's row of the account overviews, keyed as the program writes it. */
export type OverviewRow = ReplyRow<"get_account_overviews">;

export interface ServerDataFields {
  isLoggedIn: boolean;
  characters: Character[];
  selectedCharacter: number | null;
  botStatuses: Record<number, BotStatus>;
  currentTasks: Record<number, string>;
  currentModules: Record<number, string>;
  queueLength: number;
  gameState: GameState | null;
  loadingState: boolean;
  accountOverviews: OverviewRow[];
  botConfig: BotConfig;
  appSettings: Record<string, unknown>;
  analytics: Reply<"get_analytics"> | null;
  analyticsLoading: boolean;
}

export interface ServerDataActions {
  syncCharacters(): Promise<Character[]>;
  selectCharacter(index: number): Promise<void>;
  refreshGameState(): Promise<void>;
  poll(): Promise<void>;
  /** A fresh view of one character, taken as a poll's is: kept for it, and shown while it is selected. */
  takeGameState(index: number, view: GameState): void;
  startBot(index: number): Promise<void>;
  stopBot(index: number): Promise<void>;
  startAllBots(): Promise<void>;
  stopAllBots(): Promise<void>;
  sendCommand(commandJson: string): Promise<void>;
  /** A town-watch shift for the selected character: the outcome text, or null without one. */
  requestCityGuard(): Promise<string | null>;
  redeemCoupon(code: string): Promise<void>;
  refreshQueueLength(): Promise<void>;
  refreshBotStatus(): Promise<void>;
  refreshCurrentTask(): Promise<void>;
  refreshAllCurrentTasks(): Promise<void>;
  refreshAccountOverviews(): Promise<void>;
  loadBotConfig(): Promise<void>;
  loadAnalytics(): Promise<void>;
  clearAnalytics(): Promise<void>;
  loadAppSettings(): Promise<void>;
  /** Sends a report to the maker; answers the program's reply text, and passes a failure on. */
  sendErrorReport(username: string, description: string, logs: string): Promise<string>;
}

export type ServerDataState = ServerDataFields & ServerDataActions;
export type ServerDataStore = StoreApi<ServerDataState>;

/** The parts the server data reads and tells: the language and cache choice, the toasts, the feed. */
export interface ServerDataParts {
  preferences: PreferencesStore;
  toasts: ToastsStore;
  feed: FeedStore;
}

const FEED_CAP_OVERVIEWS = 80;

// The program's own defaults, generated from app/accounts/app_settings.def; never typed here.
export const INITIAL_APP_SETTINGS: Readonly<Record<string, unknown>> = APP_SETTINGS_DEFAULTS;

export function createServerData(parts: ServerDataParts): ServerDataStore {
  const memory = new Map<number, OverviewMemory>();
  const stateCache = new Map<string, GameState>();
  const language = () => parts.preferences.getState().language;
  const addToast = (message: string, type?: ToastType) => parts.toasts.getState().addToast(message, type);
  const failed = (template: string, error: unknown) => toastFailure(parts.toasts, language(), template, error);

  return createStore<ServerDataState>()((set, get) => {
    const cacheKey = (index: number | null) => {
      const c = get().characters.find((ch) => ch.index === index);
      return c ? `${c.server_url}|${c.username}` : undefined;
    };
    const remember = (index: number | null, state: GameState) => {
      const key = cacheKey(index);
      if (key === undefined) return;
      if (parts.preferences.getState().perfMode !== "off") stateCache.clear();
      stateCache.set(key, state);
    };
    // A view without looked-up players keeps the ones already shown.
    const withLookup = (view: GameState, previous: GameState | null) =>
      view.lookup === undefined && previous?.lookup !== undefined ? { ...view, lookup: previous.lookup } : view;
    // A toast about one bot says whose it is: with several characters the selection may be another.
    const botToast = (named: string, plain: string, index: number, type: ToastType) => {
      const c = get().characters.find((ch) => ch.index === index);
      if (c?.username) namedToast(parts.toasts, parts.preferences, named, type, { name: c.username }, { name: "player" });
      else addToast(translate(language(), plain), type);
    };

    return {
      isLoggedIn: false,
      characters: [],
      selectedCharacter: null,
      botStatuses: {},
      currentTasks: {},
      currentModules: {},
      queueLength: 0,
      gameState: null,
      loadingState: false,
      accountOverviews: [],
      botConfig: defaultBotConfig(),
      appSettings: { ...INITIAL_APP_SETTINGS },
      analytics: null,
      analyticsLoading: false,

      async syncCharacters() {
        const list = await callCommandList<Character>("get_characters").catch(() => [] as Character[]);
        const selected = get().selectedCharacter;
        const keep = list.some((c) => c.index === selected);
        set({
          characters: list,
          isLoggedIn: list.length > 0,
          selectedCharacter: keep ? selected : (list[0]?.index ?? 0),
        });
        return list;
      },
      async selectCharacter(index) {
        const key = cacheKey(index);
        set({
          selectedCharacter: index,
          gameState: (key !== undefined ? stateCache.get(key) : undefined) ?? null,
          loadingState: true,
        });
        await get().refreshGameState();
        await get().poll();
      },
      async refreshGameState() {
        const index = get().selectedCharacter;
        if (index === null) return;
        set({ loadingState: true });
        try {
          const state = await callCommand<GameState | null>("get_game_state", { index });
          if (state) {
            remember(index, state);
            set({ gameState: state });
          } else {
            const key = cacheKey(index);
            set((s) => ({ gameState: s.gameState ?? (key ? (stateCache.get(key) ?? null) : null) }));
          }
        } catch {
          // The shown state stays.
        } finally {
          set({ loadingState: false });
        }
      },
      async poll() {
        const index = get().selectedCharacter;
        if (index === null) return;
        try {
          const reply = await callCommand<{
            statuses?: Record<number, BotStatus>;
            tasks?: Record<number, string>;
            modules?: Record<number, string>;
            queue_len?: number;
            game_state?: GameState | null;
          }>("poll", { index });
          const previous = get().gameState;
          let next = previous;
          if (reply?.game_state) {
            remember(index, reply.game_state);
            next = withLookup(reply.game_state, previous);
          }
          set({
            botStatuses: reply?.statuses ?? {},
            currentTasks: reply?.tasks ?? {},
            currentModules: reply?.modules ?? {},
            queueLength: reply?.queue_len ?? 0,
            loadingState: false,
            gameState: next,
          });
        } catch {
          // The next poll tries again.
        }
      },

      takeGameState(index, view) {
        remember(index, view);
        if (get().selectedCharacter === index) set((s) => ({ gameState: withLookup(view, s.gameState) }));
      },

      async startBot(index) {
        set((s) => ({ botStatuses: { ...s.botStatuses, [index]: "Running" } }));
        try {
          await callCommand("start_bot", { index, config: get().botConfig });
          botToast("Bot started: {name}", "Bot started", index, "success");
        } catch (error) {
          set((s) => ({ botStatuses: { ...s.botStatuses, [index]: { Error: errorText(error) } } }));
          failed("Failed to start bot: {error}", error);
        }
      },
      async stopBot(index) {
        set((s) => ({ botStatuses: { ...s.botStatuses, [index]: "Stopped" } }));
        try {
          await callCommand("stop_bot", { index });
          botToast("Bot stopped: {name}", "Bot stopped", index, "info");
        } catch (error) {
          failed("Failed to stop bot: {error}", error);
        }
      },
      async startAllBots() {
        try {
          const started = await callCommand<number>("start_all_bots", { config: get().botConfig });
          const statuses: Record<number, BotStatus> = {};
          for (const c of get().characters) statuses[c.index] = "Running";
          set({ botStatuses: statuses });
          addToast(fill(translate(language(), "Started {n} bot(s) in parallel"), { n: formatNumber(started) }), "success");
        } catch (error) {
          failed("Failed to start all bots: {error}", error);
        }
      },
      async stopAllBots() {
        try {
          await callCommand("stop_all_bots");
          set({ botStatuses: {} });
          addToast(translate(language(), "All bots stopped"), "info");
        } catch (error) {
          failed("Failed to stop all bots: {error}", error);
        }
      },

      async sendCommand(commandJson) {
        const index = get().selectedCharacter;
        if (index === null) return;
        try {
          const id = await callCommand<number>("queue_command", { index, commandJson });
          addToast(fill(translate(language(), "Command queued (#{id})"), { id }), "info");
          await get().refreshQueueLength();
        } catch (error) {
          failed("Command failed: {error}", error);
        }
      },

      async requestCityGuard() {
        const index = get().selectedCharacter;
        if (index === null) return null;
        try {
          const hours = get().botConfig.cityguard_hours;
          const outcome = await callCommand<unknown>("request_city_guard", { index, hours });
          return typeof outcome === "string" ? outcome : null;
        } catch (error) {
          failed("City Guard failed: {error}", error);
          return null;
        }
      },

      async redeemCoupon(code) {
        const index = get().selectedCharacter;
        if (index === null) return addToast(translate(language(), "Select an account first"), "error");
        try {
          const reply = await callCommand<string>("redeem_coupon_code", { index, code: code.trim() });
          addToast(typeof reply === "string" ? reply : "", "success");
        } catch (error) {
          addToast(errorText(error), "error");
        }
      },
      async refreshBotStatus() {
        try {
          const statuses = await callCommand<Record<number, BotStatus>>("get_all_bot_statuses");
          if (statuses && typeof statuses === "object") set({ botStatuses: statuses });
        } catch {
          // Shown again on the next refresh.
        }
      },
      async refreshCurrentTask() {
        const index = get().selectedCharacter;
        if (index === null) return;
        try {
          const task = await callCommand<string>("get_current_task", { index });
          if (typeof task === "string") set((s) => ({ currentTasks: { ...s.currentTasks, [index]: task } }));
        } catch {
          // Shown again on the next refresh.
        }
      },
      async refreshAllCurrentTasks() {
        try {
          const tasks = await callCommand<Record<number, string>>("get_all_current_tasks");
          if (tasks && typeof tasks === "object") set({ currentTasks: tasks });
        } catch {
          // Shown again on the next refresh.
        }
      },
      async refreshQueueLength() {
        try {
          set({ queueLength: (await callCommand<number | null>("get_queue_status")) ?? 0 });
        } catch {
          // Shown again on the next refresh.
        }
      },

      async refreshAccountOverviews() {
        let rows: OverviewRow[];
        try {
          rows = await callCommandList("get_account_overviews");
        } catch {
          return;
        }
        const made: ActivityEntry[] = [];
        const seen = new Set<number>();
        for (const row of rows) {
          const index = row.index ?? 0;
          seen.add(index);
          if (row.logged_in === false) {
            memory.delete(index);
            continue;
          }
          const now = overviewMemory(row);
          const before = memory.get(index);
          memory.set(index, now);
          if (row.running === true && before) {
            const username = typeof row.username === "string" ? row.username : "";
            const name = typeof row.name === "string" && row.name ? row.name : username;
            made.push(...overviewEntries(before, now, { char: name, color: nameColour(username || String(index)) }));
          }
        }
        for (const index of [...memory.keys()]) if (!seen.has(index)) memory.delete(index);
        try {
          // The program's rows: {"server_url","username","key","kind","params","ts"}, ts in milliseconds.
          const events = await callCommandList<{
            server_url?: string;
            username?: string;
            key?: string;
            kind?: string;
            params?: unknown;
            ts?: number;
          }>("drain_activity_events");
          for (const event of events) {
            const username = typeof event.username === "string" ? event.username : "";
            const row =
              rows.find((r) => r.username === username && r.server_url === event.server_url) ??
              rows.find((r) => r.username === username);
            const shown = (row && typeof row.name === "string" && row.name) || username;
            made.push({
              id: entryId(),
              message: String(event.key ?? ""),
              type: String(event.kind ?? "info"),
              time: event.ts ?? 0,
              params: activityParams(event.params),
              char: shown,
              color: nameColour(username),
            });
          }
        } catch {
          // The events stay for the next drain.
        }
        set({ accountOverviews: rows });
        parts.feed.getState().addEntries(made, FEED_CAP_OVERVIEWS);
      },

      async loadAnalytics() {
        const index = get().selectedCharacter;
        if (index === null) return;
        set({ analyticsLoading: true });
        try {
          const reply = await callCommand("get_analytics", { index });
          if (get().selectedCharacter === index) set({ analytics: reply && typeof reply === "object" ? reply : null });
        } catch {
          // The last statistics stay.
        } finally {
          set({ analyticsLoading: false });
        }
      },
      async clearAnalytics() {
        const index = get().selectedCharacter;
        if (index === null) return;
        try {
          await callCommand("clear_analytics", { index });
          set({ analytics: null });
          addToast(translate(language(), "Analytics cleared"), "success");
        } catch (error) {
          failed("Failed to clear analytics: {error}", error);
        }
      },
      async loadBotConfig() {
        if (get().selectedCharacter !== null) return;
        try {
          const reply = await callCommand<BotConfig>("get_bot_config", { index: 0 });
          set({ botConfig: { ...defaultBotConfig(), ...(reply ?? {}) } });
        } catch {
          // The built-in defaults stay.
        }
      },
      async loadAppSettings() {
        try {
          const reply = await callCommand<Record<string, unknown>>("get_app_settings");
          if (reply && typeof reply === "object") set({ appSettings: reply });
        } catch {
          // The initial settings stay until the program answers.
        }
      },
      async sendErrorReport(username, description, logs) {
        try {
          const reply = await callCommand<unknown>("send_error_report", { username, description, logs });
          const text = typeof reply === "string" ? reply : "";
          addToast(text, "success");
          return text;
        } catch (error) {
          failed("Failed to send report: {error}", error);
          throw error;
        }
      },
    };
  });
}

export const serverDataStore = createServerData({ preferences: preferencesStore, toasts: toastStore, feed: feedStore });

export function useServerData<T>(selector: (state: ServerDataState) => T): T {
  return useStore(serverDataStore, selector);
}

// A bot that only waits while its character is busy with an action of its own (a quest, the city
// guard) is shown by that action, as the Overview shows it.
const RESTING_TASK = /idle|waiting|no tasks|all tasks done/i;

export function taskLine(task: string | undefined, tavernAction: unknown): string | undefined {
  if (!task) return undefined;
  if (RESTING_TASK.test(task) && typeof tavernAction === "string" && tavernAction !== "" && tavernAction !== "Idle")
    return tavernAction;
  return task;
}

/** The one text of a character's current task while its bot runs: the header, the bot panel and the account list all show it. */
export function selectTask(state: ServerDataFields, index: number | null): string | undefined {
  if (index === null || state.botStatuses[index] !== "Running") return undefined;
  return taskLine(state.currentTasks[index], state.accountOverviews.find((row) => row.index === index)?.tavern_action);
}
