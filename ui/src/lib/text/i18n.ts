// Interface translations: the English text is the key; a text without an entry stays English.
// No translation table ships yet, so every language but English shows English; the machinery
// below registers a table when one is there.

export type TranslationTable = Readonly<Record<string, string>>;

/** The language chooser's list: code, name shown, flag as its region letters (the default fonts draw no flag emoji). */
export const LANGUAGES: ReadonlyArray<{ code: string; name: string; flag: string }> = [
  { code: "en", name: "English", flag: "GB" },
  { code: "de", name: "Deutsch", flag: "DE" },
  { code: "pl", name: "Polski", flag: "PL" },
  { code: "cs", name: "Čeština", flag: "CZ" },
  { code: "ru", name: "Русский", flag: "RU" },
  { code: "es", name: "Español", flag: "ES" },
  { code: "fr", name: "Français", flag: "FR" },
  { code: "it", name: "Italiano", flag: "IT" },
  { code: "pt", name: "Português", flag: "PT" },
  { code: "hu", name: "Magyar", flag: "HU" },
  { code: "zh", name: "中文", flag: "CN" },
  { code: "ja", name: "日本語", flag: "JP" },
  { code: "sk", name: "Slovenčina", flag: "SK" },
  { code: "nl", name: "Nederlands", flag: "NL" },
  { code: "da", name: "Dansk", flag: "DK" },
  { code: "sv", name: "Svenska", flag: "SE" },
  { code: "nb", name: "Norsk", flag: "NO" },
  { code: "fi", name: "Suomi", flag: "FI" },
  { code: "ro", name: "Română", flag: "RO" },
  { code: "tr", name: "Türkçe", flag: "TR" },
  { code: "el", name: "Ελληνικά", flag: "GR" },
  { code: "hr", name: "Hrvatski", flag: "HR" },
  { code: "sl", name: "Slovenščina", flag: "SI" },
  { code: "sr", name: "Srpski", flag: "RS" },
  { code: "uk", name: "Українська", flag: "UA" },
  { code: "lt", name: "Lietuvių", flag: "LT" },
  { code: "et", name: "Eesti", flag: "EE" },
  { code: "bg", name: "Български", flag: "BG" },
  { code: "lv", name: "Latviešu", flag: "LV" },
  { code: "ko", name: "한국어", flag: "KR" },
  { code: "th", name: "ไทย", flag: "TH" },
  { code: "id", name: "Bahasa Indonesia", flag: "ID" },
  { code: "hi", name: "हिन्दी", flag: "IN" },
  { code: "zh-tw", name: "繁體中文", flag: "TW" },
  { code: "tl", name: "Filipino", flag: "PH" },
  { code: "vi", name: "Tiếng Việt", flag: "VN" },
];

const LOCALES: Readonly<Record<string, string>> = {
  en: "en", de: "de", pl: "pl", cs: "cs", ru: "ru", zh: "zh-CN", ja: "ja-JP", it: "it", fr: "fr", es: "es",
  pt: "pt-PT", et: "et-EE", bg: "bg-BG", lv: "lv-LV", vi: "vi-VN", tl: "fil-PH", "zh-tw": "zh-TW",
  ko: "ko-KR", th: "th-TH", id: "id-ID", hi: "hi-IN", sk: "sk-SK", nl: "nl-NL", da: "da-DK", sv: "sv-SE",
  nb: "nb-NO", fi: "fi-FI", ro: "ro-RO", tr: "tr-TR", el: "el-GR", hr: "hr-HR", sl: "sl-SI",
  sr: "sr-Latn-RS", uk: "uk-UA", lt: "lt-LT", hu: "hu-HU",
};

export const LANGUAGE_STORAGE_KEY = "tovik-sf-lang";

/** Loads one language's table (a chunk whose default export is the table). */
export type TableImporter = () => Promise<{ default: TranslationTable }>;

// None ships: a language gets an importer here once its table exists.
const SHIPPED_TABLES: Readonly<Record<string, TableImporter>> = {};

const registry = new Map<string, TranslationTable>([["en", {}]]);
const inFlight = new Map<string, Promise<void>>();
let currentLocale = "en";

export function registerTable(code: string, table: TranslationTable): void {
  registry.set(code, table);
}

export function isLoaded(code: string): boolean {
  return registry.has(code);
}

/** Whether choosing the language shows it: English, or a language whose table ships or is registered. */
export function languageIncluded(code: string, importers: Readonly<Record<string, TableImporter>> = SHIPPED_TABLES): boolean {
  return registry.has(code) || code in importers;
}

/** Answers once the code's table is registered; a code without a table answers at once. */
export function loadLanguage(code: string, importers: Readonly<Record<string, TableImporter>> = SHIPPED_TABLES) {
  if (registry.has(code)) return Promise.resolve();
  const running = inFlight.get(code);
  if (running) return running;
  const importer = importers[code];
  if (!importer) return Promise.resolve();
  const load = importer()
    .then((module) => registerTable(code, module.default))
    .catch(() => {
      // Shown in English meanwhile; the next request tries again.
    })
    .finally(() => inFlight.delete(code));
  inFlight.set(code, load);
  return load;
}

export function translate(code: string, key: string): string {
  if (code === "en") return key;
  const entry = registry.get(code)?.[key];
  return typeof entry === "string" ? entry : key;
}

/** Replaces each "{name}" whose name is a key of `values`; other placeholders stay. */
export function fill(text: string, values: Readonly<Record<string, unknown>>): string {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole,
  );
}

export function localeFor(code: string): string {
  return LOCALES[code] ?? "en";
}

export function setLocale(code: string): void {
  currentLocale = localeFor(code);
}

export function currentLocaleName(): string {
  return currentLocale;
}

export function formatNumber(value: unknown, options?: Intl.NumberFormatOptions): string {
  const n = typeof value === "number" && Number.isFinite(value) ? value : 0;
  return n.toLocaleString(currentLocale, options);
}

function toDate(value: unknown): Date {
  return value instanceof Date ? value : new Date(value as string | number);
}

export function formatDate(value: unknown, options?: Intl.DateTimeFormatOptions): string {
  const date = toDate(value);
  return Number.isNaN(date.getTime()) ? "-" : date.toLocaleDateString(currentLocale, options);
}

export function formatDateTime(value: unknown, options?: Intl.DateTimeFormatOptions): string {
  const date = toDate(value);
  return Number.isNaN(date.getTime()) ? "-" : date.toLocaleString(currentLocale, options);
}

/** Forgets every table but English (tests). */
export function resetTranslations(): void {
  registry.clear();
  registry.set("en", {});
  inFlight.clear();
  currentLocale = "en";
}
