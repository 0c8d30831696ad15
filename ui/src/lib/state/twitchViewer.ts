import { createStore } from "zustand/vanilla";

// The floating Twitch viewer's geometry: 336 x 217 px (a 28 px title bar over a 189 px
// placeholder), kept 8 px inside the page; a stored negative coordinate means the default place,
// 24 px from the bottom-right corner.

export const MINI_WIDTH = 336;
export const MINI_HEIGHT = 28 + 189;
export const MINI_POSITION_KEY = "tovik.twitch.miniPos";
const MARGIN = 8;
const DEFAULT_GAP = 24;
const MIN_SYNC_SIZE = 40;

export interface Point {
  x: number;
  y: number;
}

export function clampMiniPosition(stored: Point, pageWidth: number, pageHeight: number): Point {
  const wanted =
    stored.x < 0 || stored.y < 0
      ? { x: pageWidth - MINI_WIDTH - DEFAULT_GAP, y: pageHeight - MINI_HEIGHT - DEFAULT_GAP }
      : stored;
  const clamp = (v: number, max: number) => Math.max(MARGIN, Math.min(v, max));
  return {
    x: clamp(wanted.x, pageWidth - MINI_WIDTH - MARGIN),
    y: clamp(wanted.y, pageHeight - MINI_HEIGHT - MARGIN),
  };
}

/** The stored position, {-1, -1} when none or unreadable. */
export function storedMiniPosition(storage: Storage | undefined = globalThis.localStorage): Point {
  try {
    const parsed = JSON.parse(storage?.getItem(MINI_POSITION_KEY) ?? "null") as Partial<Point> | null;
    if (parsed && Number.isFinite(parsed.x) && Number.isFinite(parsed.y)) return { x: parsed.x!, y: parsed.y! };
  } catch {
    // Unreadable: the default place.
  }
  return { x: -1, y: -1 };
}

/** Rectangles smaller than 40 x 40 px are not sent to the native viewer. */
export function worthSyncing(rect: { width: number; height: number }): boolean {
  return rect.width >= MIN_SYNC_SIZE && rect.height >= MIN_SYNC_SIZE;
}

/** A native view's rectangle in whole pixels, as the program places it. */
export function viewBounds(rect: DOMRect): { x: number; y: number; width: number; height: number } {
  return { x: Math.round(rect.x), y: Math.round(rect.y), width: Math.round(rect.width), height: Math.round(rect.height) };
}

const RESYNC_MS = 1_000;

/**
 * Calls `sync` at most once per animation frame whenever one of `elements` changes size, the window
 * resizes or anything scrolls, and every second besides (a move the page cannot observe); the
 * answer stops it all.
 */
export function followPlacement(elements: ReadonlyArray<Element | null | undefined>, sync: () => void): () => void {
  let frame = 0;
  const run = () => {
    frame = 0;
    sync();
  };
  const schedule = () => {
    if (frame === 0) frame = requestAnimationFrame(run);
  };
  const observer = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
  for (const element of elements) if (element) observer?.observe(element);
  window.addEventListener("resize", schedule);
  window.addEventListener("scroll", schedule, true);
  const timer = setInterval(schedule, RESYNC_MS);
  schedule();
  return () => {
    observer?.disconnect();
    window.removeEventListener("resize", schedule);
    window.removeEventListener("scroll", schedule, true);
    clearInterval(timer);
    if (frame !== 0) cancelAnimationFrame(frame);
  };
}

/** The viewer's small store: on, and the Twitch page's full area while that page shows it. */
export interface TwitchViewerState {
  on: boolean;
  area: HTMLElement | null;
  setOn(on: boolean): void;
  setArea(area: HTMLElement | null): void;
}

export const twitchViewerStore = createStore<TwitchViewerState>()((set) => ({
  on: false,
  area: null,
  setOn: (on) => set({ on }),
  setArea: (area) => set({ area }),
}));
