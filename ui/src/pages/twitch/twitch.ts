// The Twitch page's rules: extra viewer slots, the typed channel, drop progress and where the
// embedded viewer opens when the page has no area for it yet.

export const MAX_VIEWERS = 8;

/** The lowest free slot, or null when all eight are open. */
export function nextSlot(open: readonly number[]): number | null {
  for (let slot = 0; slot < MAX_VIEWERS; slot++) if (!open.includes(slot)) return slot;
  return null;
}

/** A typed channel: its Twitch address, when pasted, gives way to the name; every "/" goes. */
export function typedChannel(text: string): string {
  return text
    .trim()
    .replace(/^(?:https?:\/\/)?(?:[a-z0-9-]+\.)?twitch\.tv\//i, "")
    .replace(/\//g, "");
}

/** The channel to store: a new non-empty name, else nothing (the field shows the stored one again). */
export function channelToSave(text: string, stored: string): string | null {
  const name = typedChannel(text);
  return name !== "" && name !== stored ? name : null;
}

export interface TimedDrop {
  name?: string;
  requiredMinutesWatched?: number;
  self?: { currentMinutesWatched?: number; isClaimed?: boolean };
  benefitEdges?: Array<{ benefit?: { name?: string; imageAssetURL?: string } }>;
}

export function dropProgress(drop: TimedDrop): { percent: number; claimed: boolean; watched: number; required: number } {
  const required = drop.requiredMinutesWatched ?? 0;
  const watched = drop.self?.currentMinutesWatched ?? 0;
  const claimed = drop.self?.isClaimed === true;
  const percent = required > 0 ? Math.min(100, Math.round((watched / required) * 100)) : claimed ? 100 : 0;
  return { percent, claimed, watched, required };
}

export const dropName = (drop: TimedDrop) => drop.name || drop.benefitEdges?.[0]?.benefit?.name || "Drop";

/** The picture of a drop's reward, or "" when Twitch gave none. */
export function benefitImage(drop: TimedDrop): string {
  const url = drop.benefitEdges?.[0]?.benefit?.imageAssetURL;
  return typeof url === "string" ? url : "";
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The viewer's rectangle: the page's area when it is big enough, else a default under the header. */
export function viewerBounds(area: Rect | null, windowWidth: number, windowHeight: number): Rect {
  if (area !== null && area.width >= 40 && area.height >= 40) return area;
  return { x: 24, y: 260, width: Math.max(320, windowWidth - 320), height: Math.max(240, windowHeight - 320) };
}
