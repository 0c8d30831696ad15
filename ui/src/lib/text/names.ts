// Game names as a user reads them. The program writes enumerations by their identifiers
// (SprawlingJungle, BattleMage, City_of_Intrigues); a page shows the table's label where one
// exists and otherwise the identifier parted into words, never the identifier itself.

import { variantName } from "../game/common";
import { itemKindLabel, runeLabel } from "./items";

// Joining words stay lower-case inside a name ("City of Intrigues").
const SMALL_WORDS = new Set(["of", "the", "and", "in", "on", "at", "to", "for", "a", "an"]);

const IDENTIFIER = /^[A-Za-z][A-Za-z0-9_]*$/;

/** An identifier parted into words; a text that already holds blanks is left as it is. */
export function readableName(text: string): string {
  if (!IDENTIFIER.test(text)) return text;
  const words = text
    .replace(/_/g, " ")
    .replace(/([a-z])([A-Z])/g, "$1 $2")
    .replace(/([A-Z]+)([A-Z][a-z])/g, "$1 $2")
    .replace(/([A-Za-z])(\d)/g, "$1 $2")
    .replace(/(\d)([A-Z])/g, "$1 $2")
    .split(" ")
    .filter((w) => w !== "");
  return words
    .map((w, i) => {
      const lower = w.toLowerCase();
      if (i > 0 && SMALL_WORDS.has(lower)) return lower;
      return w.charAt(0).toUpperCase() + w.slice(1);
    })
    .join(" ");
}

/** A game value (an enumeration's text, or the object form of a variant with fields) as shown. */
export function gameName(value: unknown, fallback = ""): string {
  const name = variantName(value);
  if (name === "") return fallback;
  const label = itemKindLabel(name);
  if (label !== name) return label;
  const rune = runeLabel(name);
  if (rune !== name) return rune;
  return readableName(name);
}

/** A current-task text: module identifiers read as words, the program's own sentences unchanged. */
export const taskName = (text: string): string => readableName(text);
