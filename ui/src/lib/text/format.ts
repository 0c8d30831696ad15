// Number, money and time formats every page shows the same way.

import { formatNumber } from "./i18n";

// The chosen language's grouping, not the browser's.
const grouped = (value: number) => formatNumber(value);
const oneDecimal = (value: number) => fixedNumber(value, 1);

/** The word for a count: `one` for exactly 1, else `many` ("1 warning", "0 warnings", "2 warnings"). */
export const countWord = (count: unknown, one: string, many: string): string => (count === 1 ? one : many);

/** A number with exactly `digits` decimals in the chosen language (a non-number counts as 0). */
export function fixedNumber(value: unknown, digits: number): string {
  return formatNumber(value, { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

/** The values to fill into a text, each number in the chosen language's format. */
export function withNumbersFormatted(values: Readonly<Record<string, unknown>>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(values).map(([key, value]) => [key, typeof value === "number" ? formatNumber(value) : value]));
}

/** One decimal and "M" from a million, "K" from a thousand, else the locale's grouping. */
export function compactNumber(value: number): string {
  if (!Number.isFinite(value)) return "0";
  const sign = value < 0 ? "-" : "";
  const abs = Math.round(Math.abs(value));
  if (abs >= 1_000_000) return `${sign}${oneDecimal(abs / 1_000_000)}M`;
  if (abs >= 1_000) return `${sign}${oneDecimal(abs / 1_000)}K`;
  return `${sign}${grouped(abs)}`;
}

/** Feeds and stat tiles: like the compact number, small counts without grouping. */
export function compactCount(value: number): string {
  if (Math.abs(value) >= 1_000_000) return `${oneDecimal(value / 1_000_000)}M`;
  if (Math.abs(value) >= 1_000) return `${oneDecimal(value / 1_000)}K`;
  return formatNumber(value, { useGrouping: false });
}

/** A game money count in silver (100 silver to a gold). */
export function goldAmount(silverCount: number): string {
  const abs = Math.abs(silverCount);
  const gold = Math.floor(abs / 100);
  const silver = Math.round(abs % 100);
  const sign = silverCount < 0 ? "-" : "";
  if (gold === 0) return `${sign}${silver}s`;
  if (gold >= 1_000) return `${sign}${compactNumber(gold)}`;
  return silver === 0 ? `${sign}${grouped(gold)}g` : `${sign}${grouped(gold)}g ${silver}s`;
}

/** Time left until `targetMs`, from `nowMs`. */
export function countdown(targetMs: number, nowMs: number = Date.now()): string {
  const left = Math.ceil((targetMs - nowMs) / 1000);
  if (!(left > 0)) return "Ready";
  const h = Math.floor(left / 3600);
  const m = Math.floor((left % 3600) / 60);
  const s = left % 60;
  if (h > 0) return `${h}h ${m}m ${s}s`;
  if (m > 0) return `${m}m ${s}s`;
  return `${s}s`;
}

/** A colour of its own for each character name. */
export function nameColour(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; ++i) h = (h * 31 + text.charCodeAt(i)) % 360;
  return `hsl(${h}, 70%, 62%)`;
}

/** The points of a small line chart (an SVG polyline's points). */
export function linePoints(values: readonly number[], width: number, height: number, padding = 2): string {
  if (values.length === 0) return "";
  const fixed = (n: number) => n.toFixed(1);
  if (values.length === 1) {
    const y = fixed(height / 2);
    return `${fixed(padding)},${y} ${fixed(width - padding)},${y}`;
  }
  const min = Math.min(...values);
  const range = Math.max(...values) - min || 1;
  return values
    .map((value, i) => {
      const x = padding + (i * (width - 2 * padding)) / (values.length - 1);
      const y = height - padding - ((value - min) / range) * (height - 2 * padding);
      return `${fixed(x)},${fixed(y)}`;
    })
    .join(" ");
}
