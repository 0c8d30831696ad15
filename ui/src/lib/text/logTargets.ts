// Where a log line came from, as a user reads it: a bot module's line names the module as the
// settings and the whiteboard do; any other source keeps its path (the tooltip always holds it).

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
