// The update prompt's release notes, read from the maker's change log: the entries between the
// installed and the offered version, newest first, at most three.

import { MAKER_SERVICE_BASE } from "@generated/bot_defaults";
import { readBoundedJson } from "./boundedJson";

export const MAX_NOTE_VERSIONS = 3;
// A change log is a few kilobytes; anything far larger is not one.
const MAX_CHANGELOG_BYTES = 512 * 1024;
const MAX_CHANGELOG_DEPTH = 16;

/** Versions compare part by part: a leading "v" dropped, parts split at ".", "+" and "-". */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) =>
    v
      .replace(/^v/i, "")
      .split(/[.+-]/)
      .map((p) => {
        const n = Number.parseInt(p, 10);
        return Number.isNaN(n) ? 0 : n;
      });
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

interface Entry {
  version: string;
  changes: string[];
}

function entries(changelog: unknown): Entry[] {
  const versions = (changelog as { versions?: unknown } | null)?.versions;
  if (!Array.isArray(versions)) return [];
  return versions.flatMap((v) => {
    const version = (v as { version?: unknown })?.version;
    const changes = (v as { changes?: unknown })?.changes;
    if (typeof version !== "string") return [];
    const lines = Array.isArray(changes) ? changes.filter((c): c is string => typeof c === "string") : [];
    return [{ version, changes: lines }];
  });
}

/** The notes text, or null when the offered version is not in the change log. */
export function releaseNotes(changelog: unknown, installed: string, offered: string): string | null {
  const between = entries(changelog)
    .filter((e) => compareVersions(e.version, installed) > 0 && compareVersions(e.version, offered) <= 0)
    .sort((a, b) => compareVersions(b.version, a.version));
  if (!between.some((e) => compareVersions(e.version, offered) === 0)) return null;
  const shown = between.slice(0, MAX_NOTE_VERSIONS);
  return shown
    .map((e) => {
      const lines = e.changes.filter((c) => c.trim() !== "").map((c) => `\u2022 ${c}`);
      return (shown.length > 1 ? [e.version, ...lines] : lines).join("\n");
    })
    .join("\n\n");
}

/** Asks the change log in the interface language; null when it cannot be read. */
export async function fetchReleaseNotes(
  language: string,
  installed: string,
  offered: string,
  fetchImpl: typeof fetch = globalThis.fetch,
): Promise<string | null> {
  try {
    const response = await fetchImpl(`${MAKER_SERVICE_BASE}/api/changelog?lang=${encodeURIComponent(language)}`);
    if (!response.ok) return null;
    const changelog = await readBoundedJson(response, { maxBytes: MAX_CHANGELOG_BYTES, maxDepth: MAX_CHANGELOG_DEPTH, what: "the change log" });
    return releaseNotes(changelog, installed, offered);
  } catch {
    return null;
  }
}
