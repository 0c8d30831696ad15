// Where the program's commands go: to this machine's program, to the maker's service (remote) or
// through a desktop's link server (the phone). Switching tears down the other ways and takes the
// characters from the new one.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { defaultBotConfig, MAKER_SERVICE_HOST, type BotConfig } from "../settings/botDefaults";
import { callCommand, callCommandList, errorText, setTransport, setTransportMode, shellKind, type TransportMode } from "../transport/commands";
import { isCodeRefused, normalizeCode, pairLink, type LinkOptions, type LinkRetry } from "../transport/link";
import type { MobileMode } from "../transport/connection";
import { isMakerAddress, RemoteTransport, type RemoteOptions } from "../transport/remote";
import { fill, formatNumber, translate } from "../text/i18n";
import { storedText, storeText } from "./storage";
import { connectionStore } from "./connectionStore";
import { preferencesStore, type PreferencesStore } from "./preferences";
import { serverDataStore, type Character, type ServerDataStore } from "./serverData";
import { toastFailure, toastStore, type ToastsStore, type ToastType } from "./toasts";

export interface TransportModeState {
  transportMode: TransportMode;
  fleetUrl: string;
  lastConnectError: string | null;
  connectFleet(address: string, token?: string): Promise<void>;
  /** Phone shell only: pairs with a desktop's link server and drives it through the link. */
  connectLink(address: string, code: string): Promise<void>;
  /** The phone's run mode: leaving "local" stops the local bots; any link or remote is torn down. */
  setMobileMode(mode: MobileMode): Promise<void>;
  restoreFleetConnection(): Promise<void>;
}

export type TransportModeStore = StoreApi<TransportModeState>;

export interface TransportModeParts {
  preferences: PreferencesStore;
  toasts: ToastsStore;
  serverData: ServerDataStore;
}

export const FLEET_URL_KEY = "toviksf_fleet_url";
// Kept in the phone's own page storage beside the address, so the phone links again at start.
export const LINK_CODE_KEY = "toviksf_link_code";
// The link server is how a phone drives this PC; the remote transport carries the account's token.
export const FLEET_HOST_REFUSED =
  "Only the Tovik SF service can run your accounts remotely; to drive this PC from a phone, use the link server below.";

// A failed connection whose text says the maker's service no longer takes the sign-in.
const SIGN_IN_EXPIRED = /invalid or expired token|token expired|\bunauthori[sz]ed\b|\b401\b/i;

export function createTransportMode(
  parts: TransportModeParts,
  remoteOptions: RemoteOptions = {},
  linkOptions: LinkOptions = {},
  shell: () => ReturnType<typeof shellKind> = () => shellKind(),
): TransportModeStore {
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
  const data = parts.serverData;
  const language = () => parts.preferences.getState().language;
  const addToast = (message: string, type?: ToastType) => parts.toasts.getState().addToast(message, type);
  const failed = (template: string, error: unknown) => toastFailure(parts.toasts, language(), template, error);
  // A busy PC is waited for a few times; the user sees each wait rather than a frozen screen.
  const linkWithRetries: LinkOptions = {
    ...linkOptions,
    onRetry: (retry: LinkRetry) => {
      linkOptions.onRetry?.(retry);
      addToast(
        fill(translate(language(), "The PC is busy: trying again in {n} s (try {attempt} of {of})"), {
          n: formatNumber(retry.seconds),
          attempt: formatNumber(retry.attempt),
          of: formatNumber(retry.of),
        }),
        "info",
      );
    },
  };

  return createStore<TransportModeState>()((set, get) => ({
    transportMode: "local",
    fleetUrl: "",
    lastConnectError: null,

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
        data.setState({ characters: [], selectedCharacter: null, isLoggedIn: false });
        set({ transportMode: "local", fleetUrl: "" });
        addToast(translate(language(), "Disconnected from server: running locally"), "info");
        return;
      }
      // Our own token goes to our own service only, and never in the clear.
      if (!isMakerAddress(url, MAKER_SERVICE_HOST)) {
        set({ lastConnectError: FLEET_HOST_REFUSED });
        addToast(translate(language(), FLEET_HOST_REFUSED), "error");
        return;
      }
      const held = token || (await callCommand<string | null>("get_account_token").catch(() => null));
      if (!held) {
        const text = translate(language(), "Sign in to your Tovik SF account first");
        set({ lastConnectError: text });
        addToast(text, "error");
        return;
      }
      tearDown();
      const transport = new RemoteTransport(url, held, remoteOptions);
      try {
        const characters = await transport.characterList();
        remote = transport;
        setTransport("remote", transport.call);
        setTransportMode("remote");
        storeText(FLEET_URL_KEY, url);
        const selected = characters[0]?.index ?? null;
        data.setState({ characters, isLoggedIn: characters.length > 0, selectedCharacter: selected });
        set({ transportMode: "remote", fleetUrl: url });
        transport.openPush();
        transport.setInterest(selected);
        stopConfigListener = transport.onMessage((message) => {
          if (message.type === "config" && message.index === data.getState().selectedCharacter)
            data.setState({ botConfig: { ...defaultBotConfig(), ...((message.config as BotConfig) ?? {}) } });
        });
        addToast(fill(translate(language(), "Connected to {url}: {n} character(s)"), { url, n: formatNumber(characters.length) }), "success");
      } catch (error) {
        transport.close();
        tearDown();
        set({ transportMode: "local" });
        if (shell() === "mobile" && SIGN_IN_EXPIRED.test(errorText(error))) {
          await callCommand("account_sign_out").catch(() => {});
          connectionStore.getState().setWebSignedIn(false);
          addToast(translate(language(), "Your sign-in has expired. Please sign in again."), "info");
          return;
        }
        set({ lastConnectError: errorText(error) });
        failed("Could not connect: {error}", error);
      }
    },
    async setMobileMode(mode) {
      const before = connectionStore.getState().mobileMode;
      if (mode === before) return;
      const anyRunning = Object.values(data.getState().botStatuses).some((status) => status === "Running");
      if (before === "local" && get().transportMode === "local" && anyRunning) await data.getState().stopAllBots();
      tearDown();
      connectionStore.getState().rememberMobileMode(mode);
      data.setState({ characters: [], selectedCharacter: null, isLoggedIn: false, botStatuses: {} });
      set({ transportMode: "local", fleetUrl: "", lastConnectError: null });
      if (mode === "local") {
        await data.getState().syncCharacters().catch(() => []);
        await data.getState().refreshBotStatus().catch(() => {});
      }
    },
    async connectLink(address, code) {
      const url = address.trim().replace(/\/+$/, "");
      set({ lastConnectError: null });
      tearDown();
      try {
        const session = await pairLink(url, code, linkWithRetries);
        setTransport("link", session.call);
        setTransportMode("link");
        const characters = await callCommandList<Character>("get_characters");
        storeText(FLEET_URL_KEY, url);
        storeText(LINK_CODE_KEY, code.trim());
        data.setState({ characters, isLoggedIn: characters.length > 0, selectedCharacter: characters[0]?.index ?? null });
        set({ transportMode: "link", fleetUrl: url });
        addToast(fill(translate(language(), "{url}: {n} character(s)"), { url, n: formatNumber(characters.length) }), "success");
      } catch (error) {
        tearDown();
        // A saved code the server no longer takes is forgotten, so no later start tries it again.
        const saved = storedText(LINK_CODE_KEY);
        if (isCodeRefused(error) && saved !== null && normalizeCode(saved) === normalizeCode(code)) storeText(LINK_CODE_KEY, null);
        const text = errorText(error);
        set({ lastConnectError: text, transportMode: "local", fleetUrl: "" });
        addToast(text, "error");
      }
    },
    async restoreFleetConnection() {
      const saved = storedText(FLEET_URL_KEY) ?? "";
      if (shellKind() === "desktop" && saved) {
        await get().connectFleet(saved);
        return;
      }
      set({ transportMode: get().transportMode });
    },
  }));
}

export const transportStore = createTransportMode({ preferences: preferencesStore, toasts: toastStore, serverData: serverDataStore });

export function useTransportMode<T>(selector: (state: TransportModeState) => T): T {
  return useStore(transportStore, selector);
}

/** Switches the transport mode in the store and the transport module together. */
export function switchTransportMode(mode: TransportMode): void {
  setTransportMode(mode);
  transportStore.setState({ transportMode: mode });
}
