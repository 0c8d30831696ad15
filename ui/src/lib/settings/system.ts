// The rules behind the Performance and System tabs: the application-settings number fields, the
// login list's server label, the link server's state and the update check's answer.

import fields from "./systemFields.json";

/** A number field of the application settings. */
export interface AppNumberField {
  app: string;
  label: string;
  unit?: string;
  min: number;
  max: number;
  step?: number;
  /** What an unreadable text stands for. */
  fallback: number;
  /** Saved on every keystroke (at least the minimum) instead of when the field is left. */
  live?: boolean;
}

export const SYSTEM_FIELDS = fields as {
  performance: AppNumberField[];
  logToDisk: { app: string; label: string };
  dataStorage: AppNumberField[];
  proxyCheck: { app: string };
  autoStart: { app: string };
};

/** A typed number as it is saved: an integer, the fallback when unreadable, within the range. */
export function committedNumber(text: string, field: AppNumberField): number {
  const read = Number.parseInt(text.trim(), 10);
  if (!Number.isFinite(read)) return field.fallback;
  if (field.live === true) return Math.max(field.min, read);
  return Math.min(field.max, Math.max(field.min, read));
}

/** The settings with the field's typed value, or null when the stored value already is that. */
export function withNumber(settings: Readonly<Record<string, unknown>>, field: AppNumberField, text: string) {
  const value = committedNumber(text, field);
  return settings[field.app] === value ? null : { ...settings, [field.app]: value };
}

/** A server address's first host label: without the scheme, up to the first dot. */
export function serverLabel(serverUrl: string): string {
  return serverUrl.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").split(/[./]/)[0];
}

export interface KnownCharacter {
  username: string;
  server_url: string;
  logged_in: boolean;
  skipped: boolean;
  key: string;
}

/** The entries of a `known_characters` reply that are whole; the rest are left out. */
export function knownCharacters(reply: unknown): KnownCharacter[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter(
    (c): c is KnownCharacter =>
      typeof c === "object" && c !== null && typeof c.username === "string" && typeof c.server_url === "string" &&
      typeof c.key === "string" && typeof c.skipped === "boolean",
  ).map((c) => ({ ...c, logged_in: c.logged_in === true }));
}

export interface LinkState {
  running: boolean;
  address: string | null;
  code: string;
  port: number | null;
}

/** A link command's reply, or null when it is not one. */
export function linkState(reply: unknown): LinkState | null {
  if (typeof reply !== "object" || reply === null) return null;
  const r = reply as Record<string, unknown>;
  if (typeof r.running !== "boolean") return null;
  return {
    running: r.running,
    address: typeof r.address === "string" && r.address !== "" ? r.address : null,
    code: typeof r.code === "string" ? r.code : "",
    port: typeof r.port === "number" ? r.port : null,
  };
}

/** What the version line shows for an update check's answer; null keeps "Checking…" shown. */
export function updateCheckLine(detail: unknown): { text: string; error: boolean } | "done" | null {
  const d = (typeof detail === "object" && detail !== null ? detail : {}) as Record<string, unknown>;
  switch (d.status) {
    case "checking":
      return null;
    case "uptodate":
      return { text: "You're on the latest version.", error: false };
    case "error":
      return { text: typeof d.message === "string" ? d.message : "", error: true };
    default:
      // An offered update opens its own prompt.
      return "done";
  }
}
