// Logging characters in and out: the sign-on, direct and quick logins, the automatic login at
// start, the saved accounts, and the state a login form shows (running, its error, the bulk count).
// One login runs at a time; its characters go to the server data.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { callCommand, callCommandList, errorText } from "../transport/commands";
import { fill, formatNumber, translate } from "../text/i18n";
import { preferencesStore, type PreferencesStore } from "./preferences";
import { serverDataStore, type Character, type ServerDataStore } from "./serverData";
import { namedToast, toastFailure, toastStore, type ToastsStore, type ToastType } from "./toasts";

export interface SavedAccount {
  username: string;
  server_url?: string | null;
  has_password?: boolean;
  proxy_host?: string | null;
  label?: string | null;
}

/** A single-sign-on login's own user agent and proxy, as typed; an empty text was not typed. */
export interface ConnectionOptions {
  userAgent?: string;
  proxyUrl?: string;
}

export interface LoginFlowsState {
  loginError: string | null;
  loggingIn: boolean;
  bulkLogin: { done: number; total: number } | null;
  /** An auto-login of every saved account is under way. */
  autoLoggingIn: boolean;
  savedAccounts: SavedAccount[];
  autoLoginAll(): Promise<void>;
  catchUpOnAccountsStillOut(): Promise<number>;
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
}

export type LoginFlowsStore = StoreApi<LoginFlowsState>;

export interface LoginFlowsParts {
  preferences: PreferencesStore;
  toasts: ToastsStore;
  serverData: ServerDataStore;
}

interface LoginReply {
  success?: boolean;
  error?: string | null;
  characters?: Character[];
}

/** A typed server address as the direct login sends it: trimmed, with a scheme and a trailing "/". */
export function normaliseServerUrl(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  return withScheme.endsWith("/") ? withScheme : `${withScheme}/`;
}

/** The saved accounts as `get_saved_credentials` lists them; none when the answer is not a list. */
export async function savedAccounts(): Promise<SavedAccount[]> {
  const reply = await callCommand<{ accounts?: unknown }>("get_saved_credentials");
  return Array.isArray(reply?.accounts) ? (reply.accounts as SavedAccount[]) : [];
}

export function createLoginFlows(parts: LoginFlowsParts): LoginFlowsStore {
  const data = parts.serverData;
  const language = () => parts.preferences.getState().language;
  const addToast = (message: string, type?: ToastType) => parts.toasts.getState().addToast(message, type);
  const failed = (template: string, error: unknown) => toastFailure(parts.toasts, language(), template, error);
  // A character's name stays a parameter, so the feed masks it whenever anonymous mode is on.
  const named = (template: string, name: string, type: ToastType) =>
    namedToast(parts.toasts, parts.preferences, template, type, { name }, { name: "player" });
  const startAllOnStartup = async () => {
    if (data.getState().appSettings.auto_start_bot_on_startup === true) await data.getState().startAllBots();
  };

  return createStore<LoginFlowsState>()((set, get) => {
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
          set({ loginError: reply?.error || translate(language(), noCharacters) });
          return;
        }
        await data.getState().syncCharacters();
        await loggedIn(live);
      } catch (error) {
        set({ loginError: errorText(error) });
        failed("Login failed: {error}", error);
      } finally {
        set({ loggingIn: false });
      }
    };

    return {
      loginError: null,
      loggingIn: false,
      bulkLogin: null,
      autoLoggingIn: false,
      savedAccounts: [],

      async autoLoginAll() {
        // Beside another login, or a second run at once, every saved account would log in twice.
        if (get().loggingIn) return;
        set({ loggingIn: true, autoLoggingIn: true, loginError: null });
        try {
          const started = await callCommandList<Character>("auto_login_all");
          if (started.length === 0) return;
          const characters = await data.getState().syncCharacters();
          data.setState({ selectedCharacter: characters[0]?.index ?? 0 });
          addToast(fill(translate(language(), "Auto-logged in with {n} character(s)"), { n: formatNumber(characters.length) }), "success");
          await startAllOnStartup();
        } catch (error) {
          set({ loginError: errorText(error) });
          failed("Auto-login failed: {error}", error);
        } finally {
          set({ loggingIn: false, autoLoggingIn: false });
        }
      },
      async catchUpOnAccountsStillOut() {
        try {
          const reply = await callCommand<{ added?: Array<{ username?: string }>; still_out?: number }>(
            "retry_the_accounts_still_out",
          );
          const added = reply?.added ?? [];
          if (added.length > 0) {
            const characters = await data.getState().syncCharacters();
            if (data.getState().selectedCharacter === null) data.setState({ selectedCharacter: characters[0]?.index ?? 0 });
            const names = added.map((c) => c.username ?? "");
            namedToast(parts.toasts, parts.preferences, "Back online: {names}", "success", { names }, { names: "player" });
            await startAllOnStartup();
          }
          return reply?.still_out ?? 0;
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
          data.setState({ selectedCharacter: live[0].index });
          if (remember) await saveCredentials(username, password, null);
          addToast(fill(translate(language(), "Logged in with {n} character(s)"), { n: formatNumber(live.length) }), "success");
          await startAllOnStartup();
        });
      },
      async quickLogin(username, server) {
        await loginWith("quick_login", { username, server }, "No characters found", async (live) => {
          data.setState({ selectedCharacter: live[0].index });
          addToast(fill(translate(language(), "Logged in with {n} character(s)"), { n: formatNumber(live.length) }), "success");
          await startAllOnStartup();
        });
      },
      async loginAllSaved() {
        if (get().loggingIn) return;
        // Busy from the click on: a second click while the list is asked for would log each in twice.
        set({ loggingIn: true, loginError: null });
        const accounts = await savedAccounts().catch(() => [] as SavedAccount[]);
        if (accounts.length === 0) {
          set({ loggingIn: false });
          return;
        }
        set({ bulkLogin: { done: 0, total: accounts.length } });
        const failedAccounts: string[] = [];
        for (const account of accounts) {
          try {
            const reply = await callCommand<LoginReply>("quick_login", { username: account.username, server: null });
            if (reply?.success !== true) failedAccounts.push(`${account.username}: ${reply?.error || "failed"}`);
          } catch (error) {
            failedAccounts.push(`${account.username}: ${errorText(error)}`);
          }
          set((st) => ({ bulkLogin: st.bulkLogin && { ...st.bulkLogin, done: st.bulkLogin.done + 1 } }));
        }
        const characters = await data.getState().syncCharacters();
        set({ loggingIn: false, bulkLogin: null });
        const lang = language();
        if (characters.length > 0) {
          const ok = accounts.length - failedAccounts.length;
          addToast(
            fill(translate(lang, "Logged in {n} character(s) from {ok}/{total} accounts"), {
              n: formatNumber(characters.length),
              ok: formatNumber(ok),
              total: formatNumber(accounts.length),
            }),
            failedAccounts.length > 0 ? "info" : "success",
          );
          await startAllOnStartup();
        }
        if (failedAccounts.length > 0) {
          set({ loginError: failedAccounts.join("\n") });
          addToast(fill(translate(lang, "{n} account(s) failed to log in"), { n: formatNumber(failedAccounts.length) }), "error");
        }
      },
      async loginDirect(username, password, serverUrl) {
        await loginWith("login_direct", { username, password, serverUrl }, "Login failed", async (live) => {
          named("Logged in as {name}", live[0].username, "success");
          await saveCredentials(username, password, serverUrl);
        });
      },
      async addAccount(username, password, world) {
        if (get().loggingIn) return false;
        const serverUrl = world.trim();
        const direct = serverUrl !== "";
        const lang = language();
        set({ loggingIn: true, loginError: null });
        try {
          const reply = direct
            ? await callCommand<LoginReply>("login_direct", { username, password, serverUrl })
            : await callCommand<LoginReply>("login_sso", { username, password, servers: null });
          if (reply?.success !== true) {
            set({ loginError: reply?.error || translate(lang, direct ? "Login failed" : "No characters found") });
            return false;
          }
          // Appended, not reloaded: the characters already shown keep their place.
          const known = data.getState().characters;
          const added = (reply.characters ?? []).filter(
            (c) => !known.some((k) => k.username === c.username && k.server_url === c.server_url),
          );
          await saveCredentials(username, password, direct ? serverUrl : null);
          if (added.length === 0) {
            addToast(translate(lang, direct ? "Character already logged in" : "All characters already logged in"), "info");
            return true;
          }
          const characters = [...known, ...added];
          data.setState({ characters, isLoggedIn: true, selectedCharacter: data.getState().selectedCharacter ?? characters[0].index });
          if (direct) named("Account added: {name}", added[0].username, "success");
          else addToast(fill(translate(lang, "Added {n} character(s)"), { n: formatNumber(added.length) }), "success");
          return true;
        } catch (error) {
          set({ loginError: errorText(error) });
          failed("Add account failed: {error}", error);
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
          addToast(translate(language(), "Credentials deleted"), "info");
        } catch (error) {
          failed("Failed to delete: {error}", error);
        }
      },
      async logout(index) {
        try {
          await callCommand("logout", { index });
          const gone = data.getState().characters.find((c) => c.index === index);
          const characters = data.getState().characters.filter((c) => c.index !== index);
          data.setState({ characters, isLoggedIn: characters.length > 0, selectedCharacter: characters[0]?.index ?? null });
          if (characters.length > 0) await data.getState().selectCharacter(characters[0].index);
          // Says whom: with several characters the header's name has already moved on.
          if (gone?.username) named("Character logged out: {name}", gone.username, "info");
          else addToast(translate(language(), "Character logged out"), "info");
        } catch (error) {
          failed("Logout failed: {error}", error);
        }
      },
      async reconnectCharacter(index) {
        try {
          await callCommand("reconnect_character", { index });
          addToast(translate(language(), "Character reconnected"), "success");
          await data.getState().refreshGameState();
        } catch (error) {
          // The program's own message may already name the failure.
          failed("Reconnect failed: {error}", new Error(errorText(error).replace(/^Reconnect failed: /, "")));
        }
      },
    };
  });
}

export const loginStore = createLoginFlows({ preferences: preferencesStore, toasts: toastStore, serverData: serverDataStore });

export function useLoginFlows<T>(selector: (state: LoginFlowsState) => T): T {
  return useStore(loginStore, selector);
}
