// The modules the build generates (tools/ui_tables), resolved through the "@generated" alias.
declare module "@generated/bot_defaults" {
  export type SettingKind = string;
  export const SETTINGS_TABLE: ReadonlyArray<{ name: string; kind: SettingKind; value: unknown }>;
  export const APP_SETTINGS_DEFAULTS: Readonly<Record<string, unknown>>;
  export const OFFICIAL_DOMAIN_WORD: string;
  export const PRIVATE_FAMILY_DOMAIN: string;
  export const MAKER_SERVICE_HOST: string;
  export const MAKER_SERVICE_BASE: string;
  export const MAKER_SUPPORT_URL: string;
  export const MAKER_COMMUNITY_URL: string;
  export const DEFAULT_USER_AGENT: string;
  export const BOT_MODULES: ReadonlyArray<{ id: string; json: string; label: string; word: string }>;
}

declare module "@generated/public/data/*.json" {
  const table: unknown;
  export default table;
}
