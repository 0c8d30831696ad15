// How the settings controls read and write their values, and the sync-group keys: plain functions
// over the working copy, so the page and the store share one rule each.

import { isOfficialHost, type BotConfig } from "./botDefaults";
import type { Control } from "./inventory";
import { formatNumber } from "../text/i18n";

/** A switch flips only a boolean: anything else is left for the program to report. */
export function flipped(config: BotConfig, key: string): BotConfig | null {
  const value = config[key];
  return typeof value === "boolean" ? { ...config, [key]: !value } : null;
}

export function sliderValue(config: BotConfig, key: string): number {
  const value = config[key];
  return typeof value === "number" && Number.isFinite(value) ? Math.trunc(value) : 0;
}

/** What a slider shows beside it: the max label first, then the min label, else number and unit. */
export function sliderText(value: number, control: Control): string {
  const [min, max] = control.slider ?? [0, 0];
  if (control.maxLabel !== undefined && value >= max) return control.maxLabel;
  if (control.minLabel !== undefined && value <= min) return control.minLabel;
  if (control.unitFromOne === true && value === 0) return "0";
  return `${formatNumber(value)}${control.unit ?? ""}`;
}

export const parseList = (text: string): string[] =>
  text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];

/** The list field's text: the user's own typing while it still reads as the stored list. */
export function listFieldText(draft: string | null, stored: unknown): string {
  const list = textList(stored);
  if (draft !== null) {
    const typed = parseList(draft);
    if (typed.length === list.length && typed.every((part, i) => part === list[i])) return draft;
  }
  return list.join(", ");
}

const two = (n: number) => String(n).padStart(2, "0");

/** A stored date-time as the local input shows it; empty when missing or unreadable. */
export function dateTimeInput(stored: unknown): string {
  if (typeof stored !== "string" || stored.trim() === "") return "";
  const at = new Date(stored);
  if (Number.isNaN(at.getTime())) return "";
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}T${two(at.getHours())}:${two(at.getMinutes())}`;
}

/** A local input's value as stored: seconds 00 and the machine's offset at that very date. */
export function dateTimeStored(input: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(input);
  if (!match) return "";
  const [year, month, day, hour, minute] = match.slice(1).map(Number);
  const at = new Date(year, month - 1, day, hour, minute, 0);
  const offset = -at.getTimezoneOffset();
  const sign = offset < 0 ? "-" : "+";
  const abs = Math.abs(offset);
  return `${match[1]}-${match[2]}-${match[3]}T${match[4]}:${match[5]}:00${sign}${two(Math.floor(abs / 60))}:${two(abs % 60)}`;
}

/** A server address as sync keys hold it: trimmed, lower case, no web scheme, no trailing "/". */
export function normalisedServer(address: string): string {
  return address
    .trim()
    .toLowerCase()
    .replace(/^https?:\/\//, "")
    .replace(/\/+$/, "");
}

export const syncKey = (username: string, serverUrl: string) => `${username}|${normalisedServer(serverUrl)}`;

function normalisedKey(key: string): string {
  const bar = key.indexOf("|");
  return bar < 0 ? key : `${key.slice(0, bar)}|${normalisedServer(key.slice(bar + 1))}`;
}

/** The stored groups, each key normalised again; a group of fewer than two keys is dropped. */
export function readSyncGroups(text: string | null): string[][] {
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter(Array.isArray)
    .map((group) => [...new Set((group as unknown[]).filter((k): k is string => typeof k === "string").map(normalisedKey))])
    .filter((group) => group.length >= 2);
}

const hostOf = (address: string) => normalisedServer(address).split(/[/:]/)[0];

/** Two servers are one world when equal once normalised, or when both are the official game's. */
export function sameWorld(a: string, b: string): boolean {
  if (normalisedServer(a) === normalisedServer(b)) return true;
  return isOfficialHost(hostOf(a)) && isOfficialHost(hostOf(b));
}

/** The groups after linking `own` with `others`: the keys leave every other group first. */
export function regrouped(groups: readonly string[][], own: string, others: readonly string[]): string[][] {
  const members = [...new Set([own, ...others])];
  const next = groups
    .map((group) => group.filter((key) => !members.includes(key)))
    .filter((group) => group.length >= 2);
  if (members.length >= 2) next.push(members);
  return next;
}

// Key order must not make two equal values differ.
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value !== null && typeof value === "object") {
    const entries = Object.keys(value as object)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonical((value as Record<string, unknown>)[k])}`);
    return `{${entries.join(",")}}`;
  }
  return JSON.stringify(value) ?? "null";
}

export const sameValue = (a: unknown, b: unknown) => canonical(a) === canonical(b);

/** The keys whose working value differs from the loaded one; the version never counts. */
export function changedKeys(working: BotConfig, loaded: BotConfig): string[] {
  const keys = new Set([...Object.keys(working), ...Object.keys(loaded)]);
  keys.delete("config_version");
  return [...keys].filter((key) => !sameValue(working[key], loaded[key]));
}

/** A change never lowers the stored configuration version. */
export function keptVersion(next: BotConfig, stored: BotConfig): BotConfig {
  const a = next.config_version;
  const b = stored.config_version;
  return typeof a === "number" && typeof b === "number" && a < b ? { ...next, config_version: b } : next;
}

/**
 * Collects values written in quick succession and hands them on once per animation frame, the
 * last value of each key winning: a slider drag then sends one update a frame, not one per event.
 */
export function oncePerFrame(
  send: (values: Record<string, unknown>) => void,
  nextFrame: (run: () => void) => unknown = (run) => globalThis.requestAnimationFrame(run),
) {
  const pending = new Map<string, unknown>();
  let scheduled = false;
  return (key: string, value: unknown) => {
    pending.set(key, value);
    if (scheduled) return;
    scheduled = true;
    nextFrame(() => {
      scheduled = false;
      const values = Object.fromEntries(pending);
      pending.clear();
      send(values);
    });
  };
}
