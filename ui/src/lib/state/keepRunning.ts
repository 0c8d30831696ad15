// Keeping the phone's bots alive: on Android the app's own notice (through the page-global
// `TovikAndroid`), on other phones a screen wake lock while a bot runs, when the user asked for it.
// Bots count only while they run on the phone itself.

import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import type { TransportMode } from "../transport/commands";
import type { BotStatus } from "./serverData";
import { storedText, storeText } from "./storage";
import { fill } from "../text/i18n";

export const KEEP_SCREEN_ON_KEY = "toviksf_keep_screen_on";
export const NOTICE_TEXT = "Tovik SF runs {n} bot(s)";
export const NOTICE_TITLE = "Running bots";

/** What the Android app puts in the page; any of it may be missing in an older app. */
export interface AndroidApp {
  setBotsRunning?(count: number, text: string, title: string): void;
  batteryOptimized?(): unknown;
  openBatterySettings?(): void;
}

export function androidApp(scope: unknown = globalThis): AndroidApp | undefined {
  const app = (scope as { TovikAndroid?: unknown }).TovikAndroid;
  return app !== null && typeof app === "object" ? (app as AndroidApp) : undefined;
}

/** true, false, or null when the app does not answer (older app, or a failure). */
export function batteryOptimized(app: AndroidApp | undefined = androidApp()): boolean | null {
  try {
    const answer = app?.batteryOptimized?.();
    return typeof answer === "boolean" ? answer : null;
  } catch {
    return null;
  }
}

export function openBatterySettings(app: AndroidApp | undefined = androidApp()): void {
  try {
    app?.openBatterySettings?.();
  } catch {
    // Nothing to open: the app's own settings are the way there.
  }
}

/** Running bots on this phone: only with both the mobile mode and the transport local. */
export function runningBots(
  statuses: Readonly<Record<string, BotStatus>>,
  mobileMode: TransportMode | null,
  transportMode: TransportMode,
): number {
  if (mobileMode !== "local" || transportMode !== "local") return 0;
  return Object.values(statuses).filter((s) => s === "Running").length;
}

/** The phone's own settings for this: the screen switch, and whether the lock turned out unavailable. */
export interface PhoneKeepState {
  keepScreenOn: boolean;
  lockUnavailable: boolean;
  setKeepScreenOn(on: boolean): void;
  setLockUnavailable(unavailable: boolean): void;
}

export function createPhoneKeepStore(): StoreApi<PhoneKeepState> {
  return createStore<PhoneKeepState>()((set) => ({
    keepScreenOn: storedText(KEEP_SCREEN_ON_KEY) === "1",
    lockUnavailable: false,
    setKeepScreenOn(on) {
      storeText(KEEP_SCREEN_ON_KEY, on ? "1" : "0");
      set({ keepScreenOn: on });
    },
    setLockUnavailable(unavailable) {
      set({ lockUnavailable: unavailable });
    },
  }));
}

export const phoneKeepStore = createPhoneKeepStore();

export function usePhoneKeep<T>(selector: (s: PhoneKeepState) => T): T {
  return useStore(phoneKeepStore, selector);
}

/** Tells the Android app about the running bots, only when the count, the text or the title changed. */
export class AndroidNotice {
  private last: [number, string, string] | null = null;

  constructor(private readonly app: AndroidApp) {}

  update(count: number, translate: (key: string) => string): void {
    const text = count > 0 ? fill(translate(NOTICE_TEXT), { n: count }) : "";
    const title = translate(NOTICE_TITLE);
    const last = this.last;
    if (last !== null && last[0] === count && last[1] === text && last[2] === title) return;
    this.last = [count, text, title];
    try {
      this.app.setBotsRunning?.(count, text, title);
    } catch {
      // The app's notice is its own business; the page goes on.
    }
  }
}

interface Sentinel {
  released?: boolean;
  release(): Promise<void>;
  addEventListener?(type: "release", listener: () => void): void;
}

export interface WakeLockApi {
  request(type: "screen"): Promise<Sentinel>;
}

export interface PageVisibility {
  readonly visibilityState: string;
  addEventListener(type: "visibilitychange", listener: () => void): void;
  removeEventListener(type: "visibilitychange", listener: () => void): void;
}

/**
 * Holds the screen wake lock while it is wanted. The system drops the lock when the page is
 * hidden, so it is asked for again whenever the page becomes visible.
 */
export class ScreenLock {
  private wanted = false;
  private held: Sentinel | null = null;
  private asking = false;
  private readonly onVisible = () => this.sync();

  constructor(
    private readonly wakeLock: WakeLockApi | undefined,
    private readonly page: PageVisibility,
    private readonly onUnavailable: (unavailable: boolean) => void,
  ) {
    page.addEventListener("visibilitychange", this.onVisible);
  }

  /** A failed request is tried again only when the page comes back or the wish changes. */
  want(on: boolean): void {
    if (on === this.wanted) return;
    this.wanted = on;
    this.sync();
  }

  stop(): void {
    this.page.removeEventListener("visibilitychange", this.onVisible);
    this.want(false);
  }

  private sync(): void {
    if (!this.wanted) {
      const held = this.held;
      this.held = null;
      if (held) void held.release().catch(() => {});
      return;
    }
    if (this.held !== null && this.held.released !== true) return;
    this.held = null;
    if (this.asking || this.page.visibilityState !== "visible") return;
    if (!this.wakeLock) {
      this.onUnavailable(true);
      return;
    }
    this.asking = true;
    let asked: Promise<Sentinel>;
    try {
      asked = this.wakeLock.request("screen");
    } catch (error) {
      asked = Promise.reject(error);
    }
    asked.then(
      (sentinel) => {
        this.asking = false;
        this.onUnavailable(false);
        this.held = sentinel;
        sentinel.addEventListener?.("release", () => {
          if (this.held === sentinel) this.held = null;
        });
        // Switched off or stopped while the request ran.
        if (!this.wanted) this.sync();
      },
      () => {
        this.asking = false;
        this.onUnavailable(true);
      },
    );
  }
}

export interface KeepRunningInputs {
  android: boolean;
  app: AndroidApp | undefined;
  wakeLock: WakeLockApi | undefined;
  page: PageVisibility;
  /** The running bots now, and a subscription to changes of whatever the count reads. */
  count(): number;
  subscribe(listener: () => void): () => void;
  translate(key: string): string;
  keep: StoreApi<PhoneKeepState>;
}

/** Runs the notice or the screen lock for the life of the page; answers a function that stops it. */
export function startKeepRunning(inputs: KeepRunningInputs): () => void {
  if (inputs.android) {
    if (!inputs.app) return () => {};
    const notice = new AndroidNotice(inputs.app);
    const update = () => notice.update(inputs.count(), inputs.translate);
    update();
    return inputs.subscribe(update);
  }
  const lock = new ScreenLock(inputs.wakeLock, inputs.page, (unavailable) => {
    if (inputs.keep.getState().lockUnavailable !== unavailable) inputs.keep.getState().setLockUnavailable(unavailable);
  });
  const update = () => lock.want(inputs.count() > 0 && inputs.keep.getState().keepScreenOn);
  update();
  const stopCount = inputs.subscribe(update);
  const stopKeep = inputs.keep.subscribe((s, before) => s.keepScreenOn !== before.keepScreenOn && update());
  return () => {
    stopCount();
    stopKeep();
    lock.stop();
  };
}
