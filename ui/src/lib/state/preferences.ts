// The interface's own preferences: look, language and the anonymous mode. Each is kept in the
// page's storage under its own key and, where the styles read it, set on the document's root.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { setLocale } from "../text/i18n";
import { storedText, storeText } from "./storage";

export interface PreferencesState {
  theme: string;
  perfMode: string;
  density: string;
  language: string;
  anonymousMode: boolean;
  setTheme(name: string): void;
  toggleTheme(): void;
  setPerfMode(mode: string): void;
  setDensity(density: string): void;
  setLanguage(code: string): void;
  setAnonymousMode(on: boolean): void;
}

export type PreferencesStore = StoreApi<PreferencesState>;

const stored = (key: string, fallback: string): string => storedText(key) ?? fallback;

function rootAttribute(name: string, value: string): void {
  globalThis.document?.documentElement.setAttribute(name, value);
}

export function createPreferences(): PreferencesStore {
  return createStore<PreferencesState>()((set, get) => ({
    theme: stored("tovik-sf-theme", "dark"),
    perfMode: stored("tovik-sf-perf", "on"),
    density: stored("tovik-sf-density", "comfortable"),
    language: stored("tovik-sf-lang", "en"),
    anonymousMode: stored("tovik-sf-anon", "0") === "1",

    setTheme(name) {
      storeText("tovik-sf-theme", name);
      rootAttribute("data-theme", name);
      set({ theme: name });
    },
    toggleTheme() {
      get().setTheme(get().theme === "dark" ? "light" : "dark");
    },
    setPerfMode(mode) {
      storeText("tovik-sf-perf", mode);
      rootAttribute("data-perf", mode);
      set({ perfMode: mode });
    },
    setDensity(density) {
      storeText("tovik-sf-density", density);
      rootAttribute("data-density", density);
      set({ density });
    },
    setLanguage(code) {
      setLocale(code);
      storeText("tovik-sf-lang", code);
      set({ language: code });
    },
    setAnonymousMode(on) {
      storeText("tovik-sf-anon", on ? "1" : "0");
      set({ anonymousMode: on });
    },
  }));
}

export const preferencesStore = createPreferences();

export function usePreferences<T>(selector: (state: PreferencesState) => T): T {
  return useStore(preferencesStore, selector);
}
