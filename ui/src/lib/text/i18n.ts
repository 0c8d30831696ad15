// Interface translations: the English text is the key; a text without an entry stays English.
// No translation table ships yet, so every language but English shows English; the machinery
// below registers a table when one is there.

export type TranslationTable = Readonly<Record<string, string>>;

/** The language chooser's list: code, name shown, flag. */
export const LANGUAGES: ReadonlyArray<{ code: string; name: string; flag: string }> = [
  { code: "en", name: "English", flag: "🇬🇧" },
  { code: "de", name: "Deutsch", flag: "🇩🇪" },
  { code: "pl", name: "Polski", flag: "🇵🇱" },
  { code: "cs", name: "Čeština", flag: "🇨🇿" },
  { code: "ru", name: "Русский", flag: "🇷🇺" },
  { code: "es", name: "Español", flag: "🇪🇸" },
  { code: "fr", name: "Français", flag: "🇫🇷" },
  { code: "it", name: "Italiano", flag: "🇮🇹" },
  { code: "pt", name: "Português", flag: "🇵🇹" },
  { code: "hu", name: "Magyar", flag: "🇭🇺" },
  { code: "zh", name: "中文", flag: "🇨🇳" },
  { code: "ja", name: "日本語", flag: "🇯🇵" },
  { code: "sk", name: "Slovenčina", flag: "🇸🇰" },
  { code: "nl", name: "Nederlands", flag: "🇳🇱" },
  { code: "da", name: "Dansk", flag: "🇩🇰" },
  { code: "sv", name: "Svenska", flag: "🇸🇪" },
  { code: "nb", name: "Norsk", flag: "🇳🇴" },
  { code: "fi", name: "Suomi", flag: "🇫🇮" },
  { code: "ro", name: "Română", flag: "🇷🇴" },
  { code: "tr", name: "Türkçe", flag: "🇹🇷" },
  { code: "el", name: "Ελληνικά", flag: "🇬🇷" },
  { code: "hr", name: "Hrvatski", flag: "🇭🇷" },
  { code: "sl", name: "Slovenščina", flag: "🇸🇮" },
  { code: "sr", name: "Srpski", flag: "🇷🇸" },
  { code: "uk", name: "Українська", flag: "🇺🇦" },
  { code: "lt", name: "Lietuvių", flag: "🇱🇹" },
  { code: "et", name: "Eesti", flag: "🇪🇪" },
  { code: "bg", name: "Български", flag: "🇧🇬" },
  { code: "lv", name: "Latviešu", flag: "🇱🇻" },
  { code: "ko", name: "한국어", flag: "🇰🇷" },
  { code: "th", name: "ไทย", flag: "🇹🇭" },
  { code: "id", name: "Bahasa Indonesia", flag: "🇮🇩" },
  { code: "hi", name: "हिन्दी", flag: "🇮🇳" },
  { code: "zh-tw", name: "繁體中文", flag: "🀄" },
  { code: "tl", name: "Filipino", flag: "🇵🇭" },
  { code: "vi", name: "Tiếng Việt", flag: "🇻🇳" },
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
