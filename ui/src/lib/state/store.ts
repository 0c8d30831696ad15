// The application store: one observable record of shared fields and the actions that change
// them. Actions call the program through callCommand, update their own fields when the answer
// arrives, and report outcomes as toasts; they never throw to their callers.

import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { APP_SETTINGS_DEFAULTS } from "@generated/bot_defaults";
import { defaultBotConfig, MAKER_SERVICE_HOST, type BotConfig } from "../settings/botDefaults";
import { callCommand, callCommandList, errorText, setTransport, setTransportMode, shellKind, type Reply, type ReplyRow, type TransportMode } from "../transport/commands";
import { pairLink, type LinkOptions } from "../transport/link";
import type { MobileMode } from "../transport/connection";
import { isMakerAddress, RemoteTransport, type RemoteOptions } from "../transport/remote";
import { nameColour } from "../text/format";
import { anonymousName } from "../text/anonymous";
import { activityParams } from "../text/activity";
import { fill, formatNumber, setLocale, translate } from "../text/i18n";
import { num } from "../transport/json";
import { storedText, storeText as store } from "./storage";
import { connectionStore } from "./connectionStore";
import type { GameStateView } from "./gameStateView.generated";

export type BotStatus = "Running" | "Stopped" | { Error: string };
export type ToastType = "success" | "error" | "info";

export interface Character {
  index: number;
  username: string;
  server_url: string;
}

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}

export interface ActivityEntry {
  id: number;
  message: string;
  type: string;
  time: number;
  char?: string;
  color?: string;
  count?: number;
  params?: Record<string, unknown>;
}

/** The game-state view as the program writes it (its keys generated from the program's writers). */
export type GameState = GameStateView;
/** One character's row of the account overviews, keyed as the program writes it. */
export type OverviewRow = ReplyRow<"get_account_overviews">;

export interface AppFields {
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
  activityLog: ActivityEntry[];
  toasts: Toast[];
  botConfig: BotConfig;
  appSettings: Record<string, unknown>;
  theme: string;
  perfMode: string;
  density: string;
  language: string;
  anonymousMode: boolean;
  transportMode: TransportMode;
  fleetUrl: string;
  lastConnectError: string | null;
  loginError: string | null;
  loggingIn: boolean;
  bulkLogin: { done: number; total: number } | null;
  savedAccounts: SavedAccount[];
  analytics: Reply<"get_analytics"> | null;
  analyticsLoading: boolean;
}

export interface AppActions {
  addToast(message: string, type?: ToastType): void;
  removeToast(id: number): void;
  setTheme(name: string): void;
  toggleTheme(): void;
  setPerfMode(mode: string): void;
  setDensity(density: string): void;
  setLanguage(code: string): void;
  setAnonymousMode(on: boolean): void;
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
  connectFleet(address: string, token?: string): Promise<void>;
  /** Phone shell only: pairs with a desktop's link server and drives it through the link. */
  connectLink(address: string, code: string): Promise<void>;
  /** The phone's run mode: leaving "local" stops the local bots; any link or remote is torn down. */
  setMobileMode(mode: MobileMode): Promise<void>;
  autoLoginAll(): Promise<void>;
  catchUpOnAccountsStillOut(): Promise<number>;
  restoreFleetConnection(): Promise<void>;
  /** With connection options typed, every character of the account is logged in through them (`servers` is not used). */
  login(username: string, password: string, remember: boolean, servers: string[] | null, options?: ConnectionOptions): Promise<void>;
  loginDirect(username: string, password: string, serverUrl: string): Promise<void>;
  logout(index: number): Promise<void>;
  quickLogin(username: string, server: string | null): Promise<void>;
  loginAllSaved(): Promise<void>;
  /** Answers whether the try added the account (or found it logged in already). */
  addAccount(username: string, password: string, world: string): Promise<boolean>;
  reconnectCharacter(index: number): Promise<void>;
  loadSavedCredentials(): Promise<void>;
  deleteCredentials(username: string): Promise<void>;
  /** Sends a report to the maker; answers the program's reply text, and passes a failure on. */
  sendErrorReport(username: string, description: string, logs: string): Promise<string>;
}

export type AppState = AppFields & AppActions;

export const TOAST_LIFETIME_MS = 4_000;
const FEED_CAP_TOASTS = 60;
const FEED_CAP_OVERVIEWS = 80;

// The program's own defaults, generated from app/accounts/app_settings.def; never typed here.
export const INITIAL_APP_SETTINGS: Readonly<Record<string, unknown>> = APP_SETTINGS_DEFAULTS;

const stored = (key: string, fallback: string): string => storedText(key) ?? fallback;

function rootAttribute(name: string, value: string): void {
  globalThis.document?.documentElement.setAttribute(name, value);
}

let lastEntryId = 0;
// Unique within the page: the time in milliseconds plus a fraction.
function entryId(): number {
  const id = Math.max(Date.now() + Math.random(), lastEntryId + 0.001);
  lastEntryId = id;
  return id;
}

// The numbers of the last overview row seen per index, turned into feed entries when they change.
interface OverviewMemory {
  level: number;
  souls: number;
  honor: number;
  stats: number;
  backpack: number;
  mushrooms: number;
  silver: number;
  xp: number;
  xpNext: number;
}


function overviewMemory(row: OverviewRow): OverviewMemory {
  return {
    level: num(row.level),
    souls: num(row.souls),
    honor: num(row.honor),
    stats: num(row.stats_bought),
    backpack: num(row.backpack_used),
    mushrooms: num(row.mushrooms),
    silver: num(row.silver),
    xp: num(row.experience),
    xpNext: num(row.next_level_xp),
  };
}

/** The feed entries for one running character between two overview rows. */
export function overviewEntries(
  before: OverviewMemory,
  after: OverviewMemory,
  who: { char: string; color: string },
  now: number = Date.now(),
): ActivityEntry[] {
  const entries: ActivityEntry[] = [];
  const add = (message: string, count: number) =>
    entries.push({ id: entryId(), message, type: "success", time: now, count, ...who });
  if (after.level > before.level) add("Reached level {n}", after.level);
  const rises: Array<[keyof OverviewMemory, string]> = [
    ["souls", "+{n} souls harvested"],
    ["honor", "+{n} honor won"],
    ["stats", "+{n} attributes skilled"],
    ["backpack", "+{n} items gained"],
    ["mushrooms", "+{n} mushrooms found"],
  ];
  for (const [field, message] of rises) if (after[field] > before[field]) add(message, after[field] - before[field]);
  const gold = Math.floor((after.silver - before.silver) / 100);
  if (after.silver > before.silver && gold > 0) add("+{n} gold earned", gold);
  const xp =
    after.level > before.level ? Math.max(0, before.xpNext - before.xp) + after.xp : after.xp - before.xp;
  if (xp > 0) add("+{n} XP gained", xp);
  return entries;
}

/** A typed server address as the direct login sends it: trimmed, with a scheme and a trailing "/". */
export function normaliseServerUrl(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  return withScheme.endsWith("/") ? withScheme : `${withScheme}/`;
}

export interface SavedAccount {
  username: string;
  server_url?: string | null;
  has_password?: boolean;
  proxy_host?: string | null;
  label?: string | null;
}

/** The saved accounts as `get_saved_credentials` lists them; none when the answer is not a list. */
export async function savedAccounts(): Promise<SavedAccount[]> {
  const reply = await callCommand<{ accounts?: unknown }>("get_saved_credentials");
  return Array.isArray(reply?.accounts) ? (reply.accounts as SavedAccount[]) : [];
}

/** A single-sign-on login's own user agent and proxy, as typed; an empty text was not typed. */
export interface ConnectionOptions {
  userAgent?: string;
  proxyUrl?: string;
}

interface LoginReply {
  success?: boolean;
  error?: string | null;
  characters?: Character[];
}

export const FLEET_URL_KEY = "toviksf_fleet_url";
// The link server is how a phone drives this PC; the remote transport carries the account's token.
export const FLEET_HOST_REFUSED =
  "Only the Tovik SF service can run your accounts remotely; to drive this PC from a phone, use the link server below.";

// A failed connection whose text says the maker's service no longer takes the sign-in.
const SIGN_IN_EXPIRED = /invalid or expired token|token expired|\bunauthori[sz]ed\b|\b401\b/i;

export function createAppStore(
  remoteOptions: RemoteOptions = {},
  linkOptions: LinkOptions = {},
  shell: () => ReturnType<typeof shellKind> = () => shellKind(),
) {
  let remote: RemoteTransport | null = null;
  let stopConfigListener: (() => void) | null = null;
  const tearDown = () => {
    stopConfigListener?.();
    stopConfigListener = null;
    remote?.close();
    remote = null;
    setTransport("remote", undefined);
    setTransport("link", undefined);
    setTransportMode("local");
  };
  const memory = new Map<number, OverviewMemory>();
  const stateCache = new Map<string, GameState>();
  const toastTimers = new Set<ReturnType<typeof setTimeout>>();

  return createStore<AppState>()((set, get) => {
    const cacheKey = (index: number | null) => {
      const c = get().characters.find((ch) => ch.index === index);
      return c ? `${c.server_url}|${c.username}` : undefined;
    };
    const remember = (index: number | null, state: GameState) => {
      const key = cacheKey(index);
      if (key === undefined) return;
      if (get().perfMode !== "off") stateCache.clear();
      stateCache.set(key, state);
    };
    // A view without looked-up players keeps the ones already shown.
    const withLookup = (view: GameState, previous: GameState | null) =>
      view.lookup === undefined && previous?.lookup !== undefined ? { ...view, lookup: previous.lookup } : view;
    const toastFailure = (template: string, error: unknown) =>
      get().addToast(fill(translate(get().language, template), { error: errorText(error) }), "error");
    const saveCredentials = (username: string, password: string, serverUrl: string | null) =>
      callCommand("save_credentials", { username, password, label: null, serverUrl }).then(
        () => get().loadSavedCredentials(),
        // The login itself went through: a credentials file that cannot be written is no reason
        // to interrupt it with an error.
        (error: unknown) => console.warn(`Failed to save credentials: ${errorText(error)}`),
      );
    // One login at a time: the reply's characters go to `loggedIn`, anything else ends in loginError.
    const loginWith = async (
      command: string,
      args: Record<string, unknown>,
      noCharacters: string,
      loggedIn: (live: Character[]) => Promise<void>,
    ) => {
      if (get().loggingIn) return;
      set({ loggingIn: true, loginError: null });
      try {
        const reply = await callCommand<LoginReply>(command, args);
        const live = reply?.characters ?? [];
        if (reply?.success !== true || live.length === 0) {
          set({ loginError: reply?.error || translate(get().language, noCharacters) });
          return;
        }
        await get().syncCharacters();
        await loggedIn(live);
      } catch (error) {
        set({ loginError: errorText(error) });
        toastFailure("Login failed: {error}", error);
      } finally {
        set({ loggingIn: false });
      }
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
      activityLog: [],
      toasts: [],
      botConfig: defaultBotConfig(),
      appSettings: { ...INITIAL_APP_SETTINGS },
      theme: stored("tovik-sf-theme", "dark"),
      perfMode: stored("tovik-sf-perf", "on"),
      density: stored("tovik-sf-density", "comfortable"),
      language: stored("tovik-sf-lang", "en"),
      anonymousMode: stored("tovik-sf-anon", "0") === "1",
      transportMode: "local",
      fleetUrl: "",
      lastConnectError: null,
      loginError: null,
      loggingIn: false,
      bulkLogin: null,
      savedAccounts: [],
      analytics: null,
      analyticsLoading: false,

      addToast(message, type = "info") {
        const id = entryId();
        set((s) => ({
          toasts: [...s.toasts, { id, message, type }],
          activityLog: [{ id, message, type, time: Date.now() }, ...s.activityLog].slice(0, FEED_CAP_TOASTS),
        }));
        const timer = setTimeout(() => {
          toastTimers.delete(timer);
          get().removeToast(id);
        }, TOAST_LIFETIME_MS);
        toastTimers.add(timer);
      },
      removeToast(id) {
        set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
      },

      setTheme(name) {
        store("tovik-sf-theme", name);
        rootAttribute("data-theme", name);
        set({ theme: name });
      },
      toggleTheme() {
        get().setTheme(get().theme === "dark" ? "light" : "dark");
      },
      setPerfMode(mode) {
        store("tovik-sf-perf", mode);
        rootAttribute("data-perf", mode);
        set({ perfMode: mode });
      },
      setDensity(density) {
        store("tovik-sf-density", density);
        rootAttribute("data-density", density);
        set({ density });
      },
      setLanguage(code) {
        setLocale(code);
        store("tovik-sf-lang", code);
        set({ language: code });
      },
      setAnonymousMode(on) {
        store("tovik-sf-anon", on ? "1" : "0");
        set({ anonymousMode: on });
      },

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
        const key = (() => {
          const c = get().characters.find((ch) => ch.index === index);
          return c ? `${c.server_url}|${c.username}` : undefined;
        })();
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
            queueLength: num(reply?.queue_len),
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
          get().addToast(translate(get().language, "Bot started"), "success");
        } catch (error) {
          set((s) => ({ botStatuses: { ...s.botStatuses, [index]: { Error: errorText(error) } } }));
          toastFailure("Failed to start bot: {error}", error);
        }
      },
      async stopBot(index) {
        set((s) => ({ botStatuses: { ...s.botStatuses, [index]: "Stopped" } }));
        try {
          await callCommand("stop_bot", { index });
          get().addToast(translate(get().language, "Bot stopped"), "info");
        } catch (error) {
          toastFailure("Failed to stop bot: {error}", error);
        }
      },
      async startAllBots() {
        try {
          const started = await callCommand<number>("start_all_bots", { config: get().botConfig });
          const statuses: Record<number, BotStatus> = {};
          for (const c of get().characters) statuses[c.index] = "Running";
          set({ botStatuses: statuses });
          get().addToast(fill(translate(get().language, "Started {n} bot(s) in parallel"), { n: formatNumber(started) }), "success");
        } catch (error) {
          toastFailure("Failed to start all bots: {error}", error);
        }
      },
      async stopAllBots() {
        try {
          await callCommand("stop_all_bots");
          set({ botStatuses: {} });
          get().addToast(translate(get().language, "All bots stopped"), "info");
        } catch (error) {
          toastFailure("Failed to stop all bots: {error}", error);
        }
      },

      async sendCommand(commandJson) {
        const index = get().selectedCharacter;
        if (index === null) return;
        try {
          const id = await callCommand<number>("queue_command", { index, commandJson });
          get().addToast(fill(translate(get().language, "Command queued (#{id})"), { id }), "info");
          await get().refreshQueueLength();
        } catch (error) {
          toastFailure("Command failed: {error}", error);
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
          toastFailure("City Guard failed: {error}", error);
          return null;
        }
      },

      async redeemCoupon(code) {
        const index = get().selectedCharacter;
        if (index === null) return get().addToast(translate(get().language, "Select an account first"), "error");
        try {
          const reply = await callCommand<string>("redeem_coupon_code", { index, code: code.trim() });
          get().addToast(typeof reply === "string" ? reply : "", "success");
        } catch (error) {
          get().addToast(errorText(error), "error");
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
          set({ queueLength: num(await callCommand<number>("get_queue_status")) });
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
          const index = num(row.index);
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
          const events = await callCommandList<Record<string, unknown>>("drain_activity_events");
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
              time: num(event.ts),
              params: activityParams(event.params),
              char: shown,
              color: nameColour(username),
            });
          }
        } catch {
          // The events stay for the next drain.
        }
        set((s) => ({
          accountOverviews: rows,
          activityLog: made.length > 0 ? [...made, ...s.activityLog].slice(0, FEED_CAP_OVERVIEWS) : s.activityLog,
        }));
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
          get().addToast(translate(get().language, "Analytics cleared"), "success");
        } catch (error) {
          toastFailure("Failed to clear analytics: {error}", error);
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
      async connectFleet(address, token) {
        const url = address.trim().replace(/\/+$/, "");
        set({ lastConnectError: null });
        if (!url) {
          tearDown();
          try {
            globalThis.localStorage?.removeItem(FLEET_URL_KEY);
          } catch {
            // Nothing stored to forget.
          }
          set({ transportMode: "local", fleetUrl: "", characters: [], selectedCharacter: null, isLoggedIn: false });
          get().addToast(translate(get().language, "Disconnected from server: running locally"), "info");
          return;
        }
        // Our own token goes to our own service only, and never in the clear.
        if (!isMakerAddress(url, MAKER_SERVICE_HOST)) {
          set({ lastConnectError: FLEET_HOST_REFUSED });
          get().addToast(translate(get().language, FLEET_HOST_REFUSED), "error");
          return;
        }
        const held = token || (await callCommand<string | null>("get_account_token").catch(() => null));
        if (!held) {
          const text = translate(get().language, "Sign in to your Tovik SF account first");
          set({ lastConnectError: text });
          get().addToast(text, "error");
          return;
        }
        tearDown();
        const transport = new RemoteTransport(url, held, remoteOptions);
        try {
          const characters = await transport.characterList();
          remote = transport;
          setTransport("remote", transport.call);
          setTransportMode("remote");
          store(FLEET_URL_KEY, url);
          const selected = characters[0]?.index ?? null;
          set({ transportMode: "remote", fleetUrl: url, characters, isLoggedIn: characters.length > 0, selectedCharacter: selected });
          transport.openPush();
          transport.setInterest(selected);
          stopConfigListener = transport.onMessage((message) => {
            if (message.type === "config" && message.index === get().selectedCharacter)
              set({ botConfig: { ...defaultBotConfig(), ...((message.config as BotConfig) ?? {}) } });
          });
          get().addToast(
            fill(translate(get().language, "Connected to {url}: {n} character(s)"), { url, n: formatNumber(characters.length) }),
            "success",
          );
        } catch (error) {
          transport.close();
          tearDown();
          set({ transportMode: "local" });
          if (shell() === "mobile" && SIGN_IN_EXPIRED.test(errorText(error))) {
            await callCommand("account_sign_out").catch(() => {});
            connectionStore.getState().setWebSignedIn(false);
            get().addToast(translate(get().language, "Your sign-in has expired. Please sign in again."), "info");
            return;
          }
          set({ lastConnectError: errorText(error) });
          toastFailure("Could not connect: {error}", error);
        }
      },
      async setMobileMode(mode) {
        const before = connectionStore.getState().mobileMode;
        if (mode === before) return;
        const anyRunning = Object.values(get().botStatuses).some((status) => status === "Running");
        if (before === "local" && get().transportMode === "local" && anyRunning) await get().stopAllBots();
        tearDown();
        connectionStore.getState().rememberMobileMode(mode);
        set({
          transportMode: "local",
          fleetUrl: "",
          lastConnectError: null,
          characters: [],
          selectedCharacter: null,
          isLoggedIn: false,
          botStatuses: {},
        });
        if (mode === "local") {
          await get().syncCharacters().catch(() => []);
          await get().refreshBotStatus().catch(() => {});
        }
      },
      async connectLink(address, code) {
        const url = address.trim().replace(/\/+$/, "");
        set({ lastConnectError: null });
        tearDown();
        try {
          const session = await pairLink(url, code, linkOptions);
          setTransport("link", session.call);
          setTransportMode("link");
          const characters = await callCommandList<Character>("get_characters");
          // The address only: the pairing code is a secret and is typed again after a restart.
          store(FLEET_URL_KEY, url);
          set({
            transportMode: "link",
            fleetUrl: url,
            characters,
            isLoggedIn: characters.length > 0,
            selectedCharacter: characters[0]?.index ?? null,
          });
          get().addToast(fill(translate(get().language, "{url}: {n} character(s)"), { url, n: formatNumber(characters.length) }), "success");
        } catch (error) {
          tearDown();
          const text = errorText(error);
          set({ lastConnectError: text, transportMode: "local", fleetUrl: "" });
          get().addToast(text, "error");
        }
      },
      async autoLoginAll() {
        try {
          const started = await callCommandList<Character>("auto_login_all");
          if (started.length === 0) return;
          const characters = await get().syncCharacters();
          set({ selectedCharacter: characters[0]?.index ?? 0 });
          get().addToast(
            fill(translate(get().language, "Auto-logged in with {n} character(s)"), { n: formatNumber(characters.length) }),
            "success",
          );
          if (get().appSettings.auto_start_bot_on_startup === true) await get().startAllBots();
        } catch (error) {
          set({ loginError: errorText(error) });
          toastFailure("Auto-login failed: {error}", error);
        }
      },
      async catchUpOnAccountsStillOut() {
        try {
          const reply = await callCommand<{ added?: Array<{ username?: string }>; still_out?: number }>(
            "retry_the_accounts_still_out",
          );
          const added = reply?.added ?? [];
          if (added.length > 0) {
            const characters = await get().syncCharacters();
            if (get().selectedCharacter === null) set({ selectedCharacter: characters[0]?.index ?? 0 });
            const names = added.map((c) => c.username ?? "").join(", ");
            get().addToast(fill(translate(get().language, "Back online: {names}"), { names }), "success");
            if (get().appSettings.auto_start_bot_on_startup === true) await get().startAllBots();
          }
          return num(reply?.still_out);
        } catch {
          return 0;
        }
      },
      async login(username, password, remember, servers, options = {}) {
        // Sent as typed: the program trims them and reads blanks as its default (no proxy, its user agent).
        const { userAgent, proxyUrl } = options;
        const [command, args] =
          userAgent || proxyUrl
            ? ["login_sso_with_options", { username, password, ...(userAgent ? { userAgent } : {}), ...(proxyUrl ? { proxyUrl } : {}) }]
            : ["login_sso", { username, password, servers }];
        await loginWith(command, args, "No characters found", async (live) => {
          set({ selectedCharacter: live[0].index });
          if (remember) await saveCredentials(username, password, null);
          get().addToast(fill(translate(get().language, "Logged in with {n} character(s)"), { n: formatNumber(live.length) }), "success");
          if (get().appSettings.auto_start_bot_on_startup === true) await get().startAllBots();
        });
      },
      async quickLogin(username, server) {
        await loginWith("quick_login", { username, server }, "No characters found", async (live) => {
          set({ selectedCharacter: live[0].index });
          get().addToast(fill(translate(get().language, "Logged in with {n} character(s)"), { n: formatNumber(live.length) }), "success");
          if (get().appSettings.auto_start_bot_on_startup === true) await get().startAllBots();
        });
      },
      async loginAllSaved() {
        if (get().loggingIn) return;
        const accounts = await savedAccounts().catch(() => [] as SavedAccount[]);
        if (accounts.length === 0) return;
        set({ loggingIn: true, loginError: null, bulkLogin: { done: 0, total: accounts.length } });
        const failed: string[] = [];
        for (const account of accounts) {
          try {
            const reply = await callCommand<LoginReply>("quick_login", { username: account.username, server: null });
            if (reply?.success !== true) failed.push(`${account.username}: ${reply?.error || "failed"}`);
          } catch (error) {
            failed.push(`${account.username}: ${errorText(error)}`);
          }
          set((st) => ({ bulkLogin: st.bulkLogin && { ...st.bulkLogin, done: st.bulkLogin.done + 1 } }));
        }
        const characters = await get().syncCharacters();
        set({ loggingIn: false, bulkLogin: null });
        const language = get().language;
        if (characters.length > 0) {
          const ok = accounts.length - failed.length;
          get().addToast(
            fill(translate(language, "Logged in {n} character(s) from {ok}/{total} accounts"), {
              n: formatNumber(characters.length),
              ok: formatNumber(ok),
              total: formatNumber(accounts.length),
            }),
            failed.length > 0 ? "info" : "success",
          );
          if (get().appSettings.auto_start_bot_on_startup === true) await get().startAllBots();
        }
        if (failed.length > 0) {
          set({ loginError: failed.join("\n") });
          get().addToast(fill(translate(language, "{n} account(s) failed to log in"), { n: formatNumber(failed.length) }), "error");
        }
      },
      async loginDirect(username, password, serverUrl) {
        await loginWith("login_direct", { username, password, serverUrl }, "Login failed", async (live) => {
          get().addToast(fill(translate(get().language, "Logged in as {name}"), { name: live[0].username }), "success");
          await saveCredentials(username, password, serverUrl);
        });
      },
      async addAccount(username, password, world) {
        if (get().loggingIn) return false;
        const serverUrl = world.trim();
        const direct = serverUrl !== "";
        const language = get().language;
        set({ loggingIn: true, loginError: null });
        try {
          const reply = direct
            ? await callCommand<LoginReply>("login_direct", { username, password, serverUrl })
            : await callCommand<LoginReply>("login_sso", { username, password, servers: null });
          if (reply?.success !== true) {
            set({ loginError: reply?.error || translate(language, direct ? "Login failed" : "No characters found") });
            return false;
          }
          // Appended, not reloaded: the characters already shown keep their place.
          const known = get().characters;
          const added = (reply.characters ?? []).filter(
            (c) => !known.some((k) => k.username === c.username && k.server_url === c.server_url),
          );
          await saveCredentials(username, password, direct ? serverUrl : null);
          if (added.length === 0) {
            get().addToast(translate(language, direct ? "Character already logged in" : "All characters already logged in"), "info");
            return true;
          }
          const characters = [...known, ...added];
          set({ characters, isLoggedIn: true, selectedCharacter: get().selectedCharacter ?? characters[0].index });
          get().addToast(
            direct
              ? fill(translate(language, "Account added: {name}"), { name: added[0].username })
              : fill(translate(language, "Added {n} character(s)"), { n: formatNumber(added.length) }),
            "success",
          );
          return true;
        } catch (error) {
          set({ loginError: errorText(error) });
          toastFailure("Add account failed: {error}", error);
          return false;
        } finally {
          set({ loggingIn: false });
        }
      },
      async loadSavedCredentials() {
        try {
          set({ savedAccounts: await savedAccounts() });
        } catch {
          // The list shown stays.
        }
      },
      async deleteCredentials(username) {
        try {
          await callCommand("delete_credentials", { username });
          await get().loadSavedCredentials();
          get().addToast(translate(get().language, "Credentials deleted"), "info");
        } catch (error) {
          toastFailure("Failed to delete: {error}", error);
        }
      },
      async sendErrorReport(username, description, logs) {
        try {
          const reply = await callCommand<unknown>("send_error_report", { username, description, logs });
          const text = typeof reply === "string" ? reply : "";
          get().addToast(text, "success");
          return text;
        } catch (error) {
          toastFailure("Failed to send report: {error}", error);
          throw error;
        }
      },
      async logout(index) {
        try {
          await callCommand("logout", { index });
          const gone = get().characters.find((c) => c.index === index);
          const characters = get().characters.filter((c) => c.index !== index);
          set({ characters, isLoggedIn: characters.length > 0, selectedCharacter: characters[0]?.index ?? null });
          if (characters.length > 0) await get().selectCharacter(characters[0].index);
          // Says whom: with several characters the header's name has already moved on.
          const who = gone ? anonymousName(gone.username, "player", get().anonymousMode) : "";
          get().addToast(
            who ? fill(translate(get().language, "Character logged out: {name}"), { name: who }) : translate(get().language, "Character logged out"),
            "info",
          );
        } catch (error) {
          toastFailure("Logout failed: {error}", error);
        }
      },
      async reconnectCharacter(index) {
        try {
          await callCommand("reconnect_character", { index });
          get().addToast(translate(get().language, "Character reconnected"), "success");
          await get().refreshGameState();
        } catch (error) {
          toastFailure("Reconnect failed: {error}", error);
        }
      },
      async restoreFleetConnection() {
        const saved = stored(FLEET_URL_KEY, "");
        if (shellKind() === "desktop" && saved) {
          await get().connectFleet(saved);
          return;
        }
        set({ transportMode: get().transportMode });
      },

      async loadAppSettings() {
        try {
          const reply = await callCommand<Record<string, unknown>>("get_app_settings");
          if (reply && typeof reply === "object") set({ appSettings: reply });
        } catch {
          // The initial settings stay until the program answers.
        }
      },
    };
  });
}

export const appStore = createAppStore();

/** Switches the transport mode in the store and the transport module together. */
export function switchTransportMode(mode: TransportMode): void {
  setTransportMode(mode);
  appStore.setState({ transportMode: mode });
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
export function selectTask(state: AppState, index: number | null): string | undefined {
  if (index === null || state.botStatuses[index] !== "Running") return undefined;
  return taskLine(state.currentTasks[index], state.accountOverviews.find((row) => row.index === index)?.tavern_action);
}

export function useAppStore<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}
