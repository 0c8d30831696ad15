import { formatNumber } from "../../lib/text/i18n";
// The Server-start page's rings, countdown and push bar.

export const ringColour = (percent: number): string => (percent >= 70 ? "#34d399" : percent >= 45 ? "#fbbf24" : "#f87171");

/** A win-chance ring from a fraction: the clamped, rounded percent and its colour. */
export function winRing(fraction: number): { percent: number; colour: string } {
  const p = Math.min(100, Math.max(0, fraction * 100));
  return { percent: Math.round(p), colour: ringColour(p) };
}

/** Time to the cooldown's end as m:ss, or null when it has passed. */
export function cooldownClock(untilSec: unknown, nowSec: number): string | null {
  if (typeof untilSec !== "number") return null;
  const left = Math.floor(untilSec - nowSec);
  if (!(left > 0)) return null;
  return `${Math.floor(left / 60)}:${String(left % 60).padStart(2, "0")}`;
}

/** "+n" for the album items beyond the pictures shown. */
export const morePictures = (missing: number, pictures: number): string => (missing > pictures ? `+${formatNumber(missing - pictures)}` : "");

export function pushBar(albumPercent: number, targetPct: number): { percent: number; reached: boolean } {
  if (!(targetPct > 0)) return { percent: 0, reached: false };
  return { percent: Math.min(100, (albumPercent / targetPct) * 100), reached: albumPercent >= targetPct };
}
