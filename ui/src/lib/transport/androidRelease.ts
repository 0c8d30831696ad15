// The Android app's update offer, read from the maker's release list: among the assets that are
// the phone app, the highest version wins. The list comes from outside: it is read within a size
// and nesting budget, every field is checked, and only an https address is ever offered.

import { MAKER_SERVICE_HOST } from "../settings/botDefaults";
import { compareVersions } from "./releaseNotes";
import type { OfferedUpdate } from "./updateChecker";
import { readBoundedJson } from "./boundedJson";

export { withinDepth } from "./boundedJson";

export const RELEASE_LIST_URL = `https://${MAKER_SERVICE_HOST}/release.json`;
// A release list names a handful of files; far larger is not one.
export const MAX_RELEASE_LIST_BYTES = 256 * 1024;
export const MAX_RELEASE_LIST_DEPTH = 16;
const MAX_ASSETS = 500;
const ANDROID_LABEL = "Android phone app (beta)";

export interface AndroidRelease {
  version: string;
  url: string;
  /** Bytes, when the list gives a usable size. */
  size: number | null;
}

/** A refused release list; the message says why. */
export class ReleaseListError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ReleaseListError";
  }
}

function httpsUrl(value: unknown): string | null {
  if (typeof value !== "string" || value.length > 2048) return null;
  try {
    return new URL(value).protocol === "https:" ? value : null;
  } catch {
    return null;
  }
}

/** The newest phone app in a parsed release list, or null when it names none. */
export function androidRelease(list: unknown): AndroidRelease | null {
  const assets = (list as { assets?: unknown } | null)?.assets;
  if (!Array.isArray(assets)) return null;
  let best: AndroidRelease | null = null;
  for (const asset of assets.slice(0, MAX_ASSETS)) {
    if (asset === null || typeof asset !== "object" || Array.isArray(asset)) continue;
    const { name, label, url, size } = asset as Record<string, unknown>;
    const isApp =
      (typeof name === "string" && name.endsWith(".apk")) || (typeof label === "string" && label.startsWith(ANDROID_LABEL));
    const address = httpsUrl(url);
    if (!isApp || address === null || typeof name !== "string") continue;
    const version = /(\d+)\.(\d+)\.(\d+)/.exec(name)?.slice(1).join(".");
    if (version === undefined) continue;
    if (best === null || compareVersions(version, best.version) > 0)
      best = { version, url: address, size: typeof size === "number" && Number.isFinite(size) && size > 0 ? size : null };
  }
  return best;
}

/** Reads the release list; fails with a plain sentence when it cannot be read or is refused. */
export async function fetchAndroidRelease(fetchImpl: typeof fetch = globalThis.fetch): Promise<AndroidRelease | null> {
  const response = await fetchImpl(RELEASE_LIST_URL, { cache: "no-store" });
  if (!response.ok) throw new ReleaseListError(`the release list answered ${response.status}`);
  const list = await readBoundedJson(response, {
    maxBytes: MAX_RELEASE_LIST_BYTES,
    maxDepth: MAX_RELEASE_LIST_DEPTH,
    what: "the release list",
    fail: (message) => new ReleaseListError(message),
  });
  return androidRelease(list);
}

/** The offer for the update prompt: the newest phone app when it is newer than the installed one. */
export async function androidOffer(
  installed: () => Promise<string>,
  fetchImpl: typeof fetch = globalThis.fetch,
): Promise<OfferedUpdate | null> {
  const release = await fetchAndroidRelease(fetchImpl);
  if (release === null) return null;
  const current = await installed();
  if (compareVersions(release.version, current) <= 0) return null;
  return { version: release.version, current_version: current, download: { url: release.url, size: release.size } };
}
