// Small readers and formats the game pages share: the view's values arrive as plain JSON, and a
// missing or wrong-typed field reads as 0, "" or empty.

import { fixedNumber } from "../text/format";
import { formatNumber } from "../text/i18n";
import { num } from "../transport/json";

export type Json = Record<string, unknown>;

export { num };
export const str = (value: unknown): string => (typeof value === "string" ? value : "");
/**
 * A typed value's object part, with its generated keys; a plain object when nothing is known of the
 * value's keys (unknown, or narrowed to `{}`).
 */
type KnownPart<T> = Exclude<Extract<T, object>, ReadonlyArray<unknown>>;
type ObjectPart<T> = unknown extends T ? Json : [keyof KnownPart<T>] extends [never] ? Json : KnownPart<T>;
export function obj<T>(value: T): ObjectPart<T> | null;
export function obj(value: unknown): Json | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Json) : null;
}
/** A list's rows, typed as the list is; a value of unknown shape reads as rows of `T`. */
export function list<T extends object>(value: ReadonlyArray<T> | null | undefined): T[];
export function list<T = Json>(value: unknown): T[];
export function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** A time field (RFC 3339 text or milliseconds) in milliseconds, or null. */
export function timeMs(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value !== "string" || value === "") return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

/** A game command's JSON form: a unit command is its name, one with fields an object of one key. */
export function gameCommand(name: string, fields?: Json): string {
  return JSON.stringify(fields === undefined ? name : { [name]: fields });
}

/** The variant's name: the text itself, or the one key of an object value. */
export function variantName(value: unknown): string {
  if (typeof value === "string") return value;
  const o = obj(value);
  const keys = o ? Object.keys(o) : [];
  return keys.length === 1 ? keys[0] : "";
}

/** The data a variant's form `name` carries in the union `T`: `{ name: data }`'s data. */
type FormData<T, K extends string> = T extends { [P in K]: infer D } ? D : never;
/** The data of `value` when it is the variant's form `name` (`{ name: data }`), else null. */
export function variantData<T, K extends string>(value: T, name: K): FormData<T, K> | null {
  const o = obj(value as unknown);
  return o !== null && name in o ? (o[name] as FormData<T, K>) : null;
}

/** Seconds as {h}h {m}m, {m}m {s}s or {s}s, rounded up; "" for none. */
export function spanText(seconds: number): string {
  const s = Math.ceil(seconds);
  if (!(s > 0)) return "";
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h > 0) return `${h}h ${m}m`;
  if (m > 0) return `${m}m ${s % 60}s`;
  return `${s}s`;
}

/** The dungeon page's large numbers: one decimal with B, M or K. */
export function compactLarge(value: number): string {
  const abs = Math.abs(value);
  if (abs >= 1e9) return `${fixedNumber(value / 1e9, 1)}B`;
  if (abs >= 1e6) return `${fixedNumber(value / 1e6, 1)}M`;
  if (abs >= 1e3) return `${fixedNumber(value / 1e3, 1)}K`;
  return formatNumber(value);
}

export const clampPercent = (value: number): number => Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0));

export const ATTRIBUTES = ["Strength", "Dexterity", "Intelligence", "Constitution", "Luck"] as const;

/** Item kinds in slot order, with their picture numbers (1-based position). */
export const ITEM_KINDS = [
  "Weapon", "Shield", "BreastPlate", "FootWear", "Gloves", "Hat", "Belt", "Amulet", "Ring", "Talisman",
] as const;

const CLASS_NUMBERS: Record<string, number> = { Warrior: 1, Mage: 2, Scout: 3 };
const JEWELLERY = new Set(["Amulet", "Ring", "Talisman"]);

/** The game picture path of an item of `kind`, or "" for kinds without a picture. */
export function itemPicturePath(kind: string, modelId: unknown, color: unknown, itemClass: unknown): string {
  const position = (ITEM_KINDS as readonly string[]).indexOf(kind);
  if (position < 0) return "";
  const classNumber = JEWELLERY.has(kind) ? 1 : (CLASS_NUMBERS[str(itemClass)] ?? 1);
  return `items/itm${position + 1}_${num(modelId)}_${num(color)}_${classNumber}`;
}

/** The view's duration: whole seconds and the nanoseconds past them. */
export type Duration = { secs?: number; nanos?: number };

/** A duration in seconds: a number, or the view's {secs, nanos}. */
export function seconds(value: number | Duration | null | undefined): number {
  if (typeof value === "number") return num(value);
  return value ? (value.secs ?? 0) + (value.nanos ?? 0) / 1e9 : 0;
}
