// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setLocale } from "../text/i18n";
import { createPreferences, type PreferencesState } from "./preferences";

beforeEach(() => localStorage.clear());
afterEach(() => {
  localStorage.clear();
  setLocale("en");
});

describe("the interface's preferences", () => {
  it("start from the built-in choices with nothing stored", () => {
    expect(createPreferences().getState()).toMatchObject({
      theme: "dark",
      perfMode: "on",
      density: "comfortable",
      language: "en",
      anonymousMode: false,
    });
  });

  // The keys are what earlier versions stored: another key would lose every user's choices.
  it.each<[string, (s: PreferencesState) => void, string, string, string | null, Partial<PreferencesState>]>([
    ["the theme", (s) => s.setTheme("light"), "tovik-sf-theme", "light", "data-theme", { theme: "light" }],
    ["the theme, toggled", (s) => s.toggleTheme(), "tovik-sf-theme", "light", "data-theme", { theme: "light" }],
    ["the visuals", (s) => s.setPerfMode("off"), "tovik-sf-perf", "off", "data-perf", { perfMode: "off" }],
    ["the density", (s) => s.setDensity("compact"), "tovik-sf-density", "compact", "data-density", { density: "compact" }],
    ["the language", (s) => s.setLanguage("de"), "tovik-sf-lang", "de", null, { language: "de" }],
    ["the anonymous mode", (s) => s.setAnonymousMode(true), "tovik-sf-anon", "1", null, { anonymousMode: true }],
  ])("keep %s under its key, on the page's root where styled, and for the next start", (_, change, key, text, attribute, read) => {
    change(createPreferences().getState());
    expect(localStorage.getItem(key)).toBe(text);
    if (attribute) expect(document.documentElement.getAttribute(attribute)).toBe(text);
    expect(createPreferences().getState()).toMatchObject(read);
  });
});
