// Anonymous mode: names become stable pseudonyms ("Player-1a2b"), so screenshots can be shared.
// The salt makes the pseudonyms differ between installations.

export type NameKind = "player" | "guild" | "account";

const LABELS: Record<NameKind, string> = { player: "Player", guild: "Guild", account: "Account" };
export const ANON_SALT_KEY = "tovik-sf-anon-salt";
// Used when the page has no storage to keep a salt in.
const FALLBACK_SALT = "tsf-anon";

function randomSalt(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** The stored salt, made on first use. */
export function anonymousSalt(storage: Storage | undefined = globalThis.localStorage): string {
  try {
    if (!storage) return FALLBACK_SALT;
    const held = storage.getItem(ANON_SALT_KEY);
    if (held && /^[0-9a-f]{32}$/.test(held)) return held;
    const made = randomSalt();
    storage.setItem(ANON_SALT_KEY, made);
    return made;
  } catch {
    return FALLBACK_SALT;
  }
}

function fnv1a(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; ++i) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

/** The name to show: itself when the mode is off, else its pseudonym. */
export function anonymousName(
  text: string | null | undefined,
  kind: NameKind,
  enabled: boolean,
  salt: string = anonymousSalt(),
): string {
  if (text == null) return "";
  const trimmed = text.trim();
  if (!enabled || trimmed === "" || trimmed === "-" || trimmed === "?") return text;
  const normalised = trimmed.toLowerCase().replace(/\s+/g, "");
  const code = fnv1a(`${salt}:${kind}:${normalised}`).toString(36).slice(0, 4).padStart(4, "0");
  return `${LABELS[kind]}-${code}`;
}

const PSEUDONYM = /^(Player|Guild|Account)-[a-z0-9]{4}$/;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** Replaces known names, and the names a few log patterns carry, by their player pseudonyms. */
export function anonymousText(
  text: string,
  knownNames: readonly string[],
  enabled: boolean,
  salt: string = anonymousSalt(),
): string {
  if (!enabled) return text;
  const pseudonym = (name: string) => (PSEUDONYM.test(name) ? name : anonymousName(name, "player", true, salt));
  let out = text;
  const names = [...new Set(knownNames.filter((n) => n.length >= 3))].sort((a, b) => b.length - a.length);
  for (const name of names) out = out.replace(new RegExp(escapeRegExp(name), "gi"), () => pseudonym(name));
  out = out.replace(
    /((?:Won|Lost) (?:a|an) (?:Arena|Scrapbook) fight against )(.+?)(?= \(|: | -|$)/g,
    (_whole, lead: string, name: string) => lead + pseudonym(name),
  );
  out = out.replace(/(name: ")([^"]*)(")/g, (_w, a: string, name: string, b: string) => a + pseudonym(name) + b);
  out = out.replace(
    /(^|[^A-Za-z_])(ident: ")([^"]*)(")/gi,
    (_w, before: string, a: string, name: string, b: string) => before + a + pseudonym(name) + b,
  );
  out = out.replace(/(player_name: ")([^"]*)(")/g, (_w, a: string, name: string, b: string) => a + pseudonym(name) + b);
  return out;
}
