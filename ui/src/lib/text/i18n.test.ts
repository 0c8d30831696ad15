import { afterEach, describe, expect, it, vi } from "vitest";
import {
  currentLocaleName,
  fill,
  formatDate,
  formatNumber,
  isLoaded,
  LANGUAGES,
  loadLanguage,
  resetTranslations,
  setLocale,
  translate,
  type TableImporter,
} from "./i18n";

// A test table: no translation ships.
const FRENCH = { "Logged in with {n} character(s)": "{n} personnage(s) connecté(s)", Start: "Démarrer" };

afterEach(() => resetTranslations());

describe("translations", () => {
  it("list 36 languages, English first", () => {
    expect(LANGUAGES).toHaveLength(36);
    expect(new Set(LANGUAGES.map((l) => l.code)).size).toBe(36);
    expect(LANGUAGES[0].code).toBe("en");
  });

  it("translate from a loaded table and keep English for missing entries", async () => {
    const importer = vi.fn<TableImporter>(async () => ({ default: FRENCH }));
    const loads = [loadLanguage("fr", { fr: importer }), loadLanguage("fr", { fr: importer })];
    expect(translate("fr", "Start")).toBe("Start");
    await Promise.all(loads);
    expect(importer).toHaveBeenCalledTimes(1);
    expect(isLoaded("fr")).toBe(true);
    expect(translate("fr", "Start")).toBe("Démarrer");
    expect(translate("fr", "Stop")).toBe("Stop");
    expect(fill(translate("fr", "Logged in with {n} character(s)"), { n: 3 })).toBe("3 personnage(s) connecté(s)");
    expect(translate("en", "Start")).toBe("Start");
  });

  it("retry a failed load and answer at once for a code without a table", async () => {
    const importer = vi
      .fn<TableImporter>()
      .mockRejectedValueOnce(new Error("offline"))
      .mockResolvedValue({ default: FRENCH });
    await loadLanguage("fr", { fr: importer });
    expect(isLoaded("fr")).toBe(false);
    await loadLanguage("fr", { fr: importer });
    expect(isLoaded("fr")).toBe(true);
    await loadLanguage("da");
    expect(isLoaded("da")).toBe(false);
    expect(translate("da", "Start")).toBe("Start");
  });

  it("leave unknown placeholders as they are", () => {
    expect(fill("{error} after {n} tries", { n: 2 })).toBe("{error} after 2 tries");
    expect(fill("{toString}", {})).toBe("{toString}");
  });

  it("format with the language's locale, English for unknown codes", () => {
    setLocale("de");
    expect(currentLocaleName()).toBe("de");
    expect(formatNumber(1234.5)).toBe("1.234,5");
    setLocale("xx");
    expect(currentLocaleName()).toBe("en");
    expect(formatNumber("x")).toBe("0");
    expect(formatDate("not a date")).toBe("-");
  });
});
