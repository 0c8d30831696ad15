// Where the phone and browser run their bots: the chosen mode and whether the maker's service
// has signed the user in, shared by the frame's screen choice and the connection screens.

import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { MOBILE_MODE_KEY, type MobileMode } from "./connection";

function storedMode(): MobileMode {
  try {
    const mode = globalThis.localStorage?.getItem(MOBILE_MODE_KEY);
    return mode === "local" || mode === "link" || mode === "remote" ? mode : null;
  } catch {
    return null;
  }
}

export interface ConnectionState {
  mobileMode: MobileMode;
  webSignedIn: boolean;
  connecting: boolean;
  setMobileMode(mode: MobileMode): void;
  setWebSignedIn(on: boolean): void;
  setConnecting(on: boolean): void;
}

export const connectionStore = createStore<ConnectionState>()((set) => ({
  mobileMode: storedMode(),
  webSignedIn: false,
  connecting: false,
  setMobileMode(mode) {
    try {
      if (mode === null) globalThis.localStorage?.removeItem(MOBILE_MODE_KEY);
      else globalThis.localStorage?.setItem(MOBILE_MODE_KEY, mode);
    } catch {
      // The choice lasts for this page only.
    }
    set({ mobileMode: mode });
  },
  setWebSignedIn(on) {
    set({ webSignedIn: on });
  },
  setConnecting(on) {
    set({ connecting: on });
  },
}));

export function useConnection<T>(selector: (s: ConnectionState) => T): T {
  return useStore(connectionStore, selector);
}
