// The bot's modules by the names the program gives them elsewhere, shown as the module table names
// them: a log line's source, and the kind names the server-start opening holds back.

import { BOT_MODULES } from "@generated/bot_defaults";

const squashed = (word: string) => word.replace(/_/g, "").toLowerCase();

// The modules' log targets take the module's name in snake case ("dice_game", "legendary_dungeon")
// or its JSON name ("cityguard").
const MODULE_BY_WORD: ReadonlyMap<string, string> = new Map(
  BOT_MODULES.flatMap((m) => [
    [squashed(m.id), m.label],
    [squashed(m.json), m.label],
  ]),
);

const BOT_PREFIX = "tovik_sf_lib::bot::";

/** The module's label for a bot module's target ("tovik_sf_lib::bot::quest" is "Quest"), else the target. */
export function logSource(target: string): string {
  if (!target.startsWith(BOT_PREFIX)) return target;
  const word = target.slice(BOT_PREFIX.length).split("::")[0] ?? "";
  // One module's folder is named in the singular ("item" for Items).
  return MODULE_BY_WORD.get(squashed(word)) ?? MODULE_BY_WORD.get(`${squashed(word)}s`) ?? target;
}

const MODULE_BY_KIND: ReadonlyMap<string, string> = new Map(BOT_MODULES.map((m) => [m.word, m.label]));

/** A module kind name ("pet", "class_world") as the module's label; an unknown one is kept. */
export const moduleKindLabel = (kind: string): string => MODULE_BY_KIND.get(kind) ?? kind;
