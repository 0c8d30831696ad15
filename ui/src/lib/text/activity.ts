// The feed's lines: an entry's key translated, "{n}" filled with its count and every other
// placeholder with its parameter. Names are masked in anonymous mode, other values translated.

import { FORTRESS_BUILDINGS, UNDERWORLD_BUILDINGS } from "../game/buildings";
import { anonymousName, type NameKind } from "./anonymous";
import { compactCount } from "./format";
import { translate } from "./i18n";
import { readableName } from "./names";

/** What the formatter reads of a feed entry. */
export interface ActivityText {
  message: string;
  count?: number;
  params?: Readonly<Record<string, unknown>>;
}

const NAME_PARAMS: Readonly<Record<string, NameKind>> = {
  opponent: "player",
  player: "player",
  target: "player",
  character: "player",
  account: "account",
  guild: "guild",
};

// The program names a building by its identifier; the line shows the name its page shows.
const BUILDING_NAMES: ReadonlyMap<string, string> = new Map(
  [...FORTRESS_BUILDINGS, ...UNDERWORLD_BUILDINGS].map((row) => [row.id, row.label]),
);

// Parameters travel as the program writes them, a list of [name, value] pairs; an object (the
// remote server's form) is taken as it is. Anything else carries none.
export function activityParams(raw: unknown): Record<string, string> | undefined {
  const out: Record<string, string> = {};
  if (Array.isArray(raw)) {
    for (const pair of raw) {
      if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== "string") continue;
      out[pair[0]] = valueText(pair[1]);
    }
  } else if (raw !== null && typeof raw === "object") {
    for (const [name, value] of Object.entries(raw)) out[name] = valueText(value);
  } else {
    return undefined;
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

function valueText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return value === null || value === undefined ? "" : JSON.stringify(value);
}

// "{name}" and the program's sign format "{name:+}" (a plus before a value that has no sign).
const PLACEHOLDER = /\{([A-Za-z0-9_]+)(:\+)?\}/g;

export function activityLine(entry: ActivityText, language: string, anonymous: boolean): string {
  const params = entry.params ?? {};
  return translate(language, entry.message).replace(PLACEHOLDER, (whole, name: string, sign?: string) => {
    if (name === "n" && !Object.hasOwn(params, "n")) return entry.count === undefined ? whole : compactCount(entry.count);
    if (!Object.hasOwn(params, name)) return whole;
    const value = String(params[name]);
    if (sign) return /^[+-]/.test(value) || !/^\d/.test(value) ? value : `+${value}`;
    const kind = NAME_PARAMS[name];
    if (kind) return anonymousName(value, kind, anonymous);
    if (name === "building") return translate(language, BUILDING_NAMES.get(value) ?? readableName(value));
    return translate(language, value);
  });
}
