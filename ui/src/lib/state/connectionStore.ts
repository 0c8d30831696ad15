// Where the phone and browser run their bots: the chosen mode and whether the maker's service
// has signed the user in, shared by the frame's screen choice and the connection screens.

import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { MOBILE_MODE_KEY, type MobileMode } from "../transport/connection";
import { storedText, storeText } from "./storage";

function storedMode(): MobileMode {
  const mode = storedText(MOBILE_MODE_KEY);
  return mode === "local" || mode === "link" || mode === "remote" ? mode : null;
}

export interface ConnectionState {
  mobileMode: MobileMode;
  webSignedIn: boolean;
  connecting: boolean;
  /** Stores the mode only; the transport mode's `setMobileMode` also stops and resets what the change needs. */
  rememberMobileMode(mode: MobileMode): void;
  setWebSignedIn(on: boolean): void;
  setConnecting(on: boolean): void;
}

export const connectionStore = createStore<ConnectionState>()((set) => ({
  mobileMode: storedMode(),
  webSignedIn: false,
  connecting: false,
  rememberMobileMode(mode) {
    storeText(MOBILE_MODE_KEY, mode);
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
