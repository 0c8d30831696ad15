import { createStore } from "zustand/vanilla";

// The floating Twitch viewer's geometry: 336 x 217 px (a 28 px title bar over a 189 px
// placeholder), kept 8 px inside the page; a stored negative coordinate means the default place,
// 24 px from the bottom-right corner.

export const MINI_WIDTH = 336;
export const MINI_HEIGHT = 28 + 189;
export const MINI_POSITION_KEY = "tovik.twitch.miniPos";
const MARGIN = 8;
const DEFAULT_GAP = 24;
/**
 * The scroll room a page area reaching the window's foot keeps at its end for the viewer at
 * `place`: the height it covers, from its top edge down, so the page's end can be read above it.
 */
export const coveredFoot = (place: Point, pageHeight: number) => Math.max(0, Math.ceil(pageHeight - place.y));
export const atDefaultPlace = (stored: Point) => stored.x < 0 || stored.y < 0;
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

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * The part of `rect` that can be seen through every box of `clips` (the scrolling page area, the
 * window): a native view lies over the page and is never cut by it, so it gets only that part.
 */
export function visiblePart(rect: Box, clips: ReadonlyArray<Box>): Rect {
  let { left, top, right, bottom } = rect;
  for (const c of clips) {
    left = Math.max(left, c.left);
    top = Math.max(top, c.top);
    right = Math.min(right, c.right);
    bottom = Math.min(bottom, c.bottom);
  }
  return { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

/** The boxes that cut what `element` shows: the inner boxes of its scrolling ancestors and the window. */
export function clipsOf(element: Element): Box[] {
  const clips: Box[] = [{ left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }];
  for (let up = element.parentElement; up !== null; up = up.parentElement) {
    const style = getComputedStyle(up);
    if (style.overflowX === "visible" && style.overflowY === "visible") continue;
    const r = up.getBoundingClientRect();
    const left = r.left + up.clientLeft;
    const top = r.top + up.clientTop;
    clips.push({ left, top, right: left + up.clientWidth, bottom: top + up.clientHeight });
  }
  return clips;
}

/**
 * The rectangle a native view over `element` is given: the part of it in sight, in whole pixels;
 * none while the element itself is under 40 x 40 (not laid out). A part in sight that small is
 * still given: the program hides the view for it, where holding it back would leave the view over
 * whatever has since scrolled under it.
 */
export function placedBounds(element: Element): Rect | null {
  const whole = element.getBoundingClientRect();
  if (!worthSyncing(whole)) return null;
  return viewBounds(visiblePart(whole, clipsOf(element)));
}

/** Whether a dialog of the interface is open (an element of the topmost layer). */
export const overlayOpen = () => document.querySelector("[role=dialog]") !== null;

/** Calls `changed` with `overlayOpen()` whenever the document changes; the answer stops it. */
export function watchOverlay(changed: (open: boolean) => void): () => void {
  const observer = new MutationObserver(() => changed(overlayOpen()));
  observer.observe(document.body, { childList: true, subtree: true });
  return () => observer.disconnect();
}

/** A native view's rectangle in whole pixels, as the program places it. */
export function viewBounds(rect: Rect): Rect {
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
