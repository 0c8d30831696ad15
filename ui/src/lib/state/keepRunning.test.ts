// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import {
  AndroidNotice, batteryOptimized, createPhoneKeepStore, KEEP_SCREEN_ON_KEY, runningBots, ScreenLock,
  startKeepRunning, type AndroidApp, type PageVisibility, type WakeLockApi,
} from "./keepRunning";
import type { BotStatus } from "./serverData";

const statuses: Record<string, BotStatus> = { "0": "Running", "1": "Stopped", "2": "Running", "3": { Error: "x" } };

/** A page whose visibility the test switches, telling its listeners as a browser does. */
function fakePage(visible = true) {
  const listeners = new Set<() => void>();
  const page: PageVisibility & { show(on: boolean): void } = {
    visibilityState: visible ? "visible" : "hidden",
    addEventListener: (_type, l) => void listeners.add(l),
    removeEventListener: (_type, l) => void listeners.delete(l),
    show(on) {
      (this as { visibilityState: string }).visibilityState = on ? "visible" : "hidden";
      for (const l of listeners) l();
    },
  };
  return page;
}

/** navigator.wakeLock: each request answered by the next outcome; "grant" hands out a lock. */
function fakeWakeLock(outcomes: Array<"grant" | "refuse"> = ["grant"]) {
  const locks: Array<{ released: boolean; release(): Promise<void>; drop(): void }> = [];
  let requests = 0;
  const api: WakeLockApi = {
    request: async () => {
      requests++;
      const outcome = outcomes.length > 1 ? outcomes.shift() : outcomes[0];
      if (outcome === "refuse") throw new DOMException("not allowed", "NotAllowedError");
      const onRelease: Array<() => void> = [];
      const lock = {
        released: false,
        release: async () => lock.drop(),
        drop() {
          if (lock.released) return;
          lock.released = true;
          for (const l of onRelease) l();
        },
        addEventListener: (_type: "release", l: () => void) => void onRelease.push(l),
      };
      locks.push(lock);
      return lock;
    },
  };
  return { api, locks, requests: () => requests, held: () => locks.filter((l) => !l.released).length };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => localStorage.clear());

describe("the running bots the phone keeps alive", () => {
  it("counts running bots only while they run on the phone itself", () => {
    const table: Array<[Parameters<typeof runningBots>[1], Parameters<typeof runningBots>[2], number]> = [
      ["local", "local", 2],
      ["local", "link", 0],
      ["link", "local", 0],
      ["remote", "remote", 0],
      [null, "local", 0],
    ];
    for (const [mobile, transport, expected] of table) expect(runningBots(statuses, mobile, transport)).toBe(expected);
  });
});

describe("the Android notice", () => {
  it("tells the app the count, text and title only when one of them changed", () => {
    const calls: Array<[number, string, string]> = [];
    const notice = new AndroidNotice({ setBotsRunning: (...args) => void calls.push(args) });
    const english = (key: string) => key;
    notice.update(0, english);
    notice.update(2, english);
    notice.update(2, english);
    notice.update(2, (key) => (key === "Running bots" ? "Laufende Bots" : key));
    notice.update(0, english);
    expect(calls).toEqual([
      [0, "", "Running bots"],
      [2, "Tovik SF runs 2 bot(s)", "Running bots"],
      [2, "Tovik SF runs 2 bot(s)", "Laufende Bots"],
      [0, "", "Running bots"],
    ]);
  });

  it("follows the store through startKeepRunning and survives an app that throws", () => {
    let count = 1;
    const listeners: Array<() => void> = [];
    const calls: number[] = [];
    const app: AndroidApp = {
      setBotsRunning: (n) => {
        calls.push(n);
        if (n === 3) throw new Error("the app's notice failed");
      },
    };
    const lock = fakeWakeLock();
    const stop = startKeepRunning({
      android: true, app, wakeLock: lock.api, page: fakePage(), count: () => count, translate: (k) => k,
      subscribe: (l) => (listeners.push(l), () => listeners.splice(listeners.indexOf(l), 1)), keep: createPhoneKeepStore(),
    });
    count = 3;
    expect(() => listeners.forEach((l) => l())).not.toThrow();
    stop();
    expect(listeners).toHaveLength(0);
    expect(calls).toEqual([1, 3]);
    // Android keeps its bots with the notice, never with the screen lock.
    expect(lock.requests()).toBe(0);
  });

  it("reads the battery answer as true, false or no answer", () => {
    const answers: Array<[AndroidApp | undefined, boolean | null]> = [
      [{ batteryOptimized: () => true }, true],
      [{ batteryOptimized: () => false }, false],
      [{ batteryOptimized: () => "yes" }, null],
      [{ batteryOptimized: () => { throw new Error("gone"); } }, null],
      [{}, null],
      [undefined, null],
    ];
    for (const [app, expected] of answers) expect(batteryOptimized(app)).toBe(expected);
  });
});

describe("the screen lock on other phones", () => {
  it("asks only while the page is visible, again after it comes back, and releases when not wanted", async () => {
    const page = fakePage(false);
    const lock = fakeWakeLock();
    const screen = new ScreenLock(lock.api, page, () => {});
    screen.want(true);
    await settle();
    expect(lock.requests()).toBe(0);
    page.show(true);
    await settle();
    expect(lock.held()).toBe(1);
    // Hiding the page makes the system drop the lock; coming back asks again.
    page.show(false);
    lock.locks[0]!.drop();
    page.show(true);
    await settle();
    expect([lock.requests(), lock.held()]).toEqual([2, 1]);
    screen.want(false);
    await settle();
    expect(lock.held()).toBe(0);
  });

  it("releases a lock granted after it stopped being wanted", async () => {
    const lock = fakeWakeLock();
    const screen = new ScreenLock(lock.api, fakePage(), () => {});
    screen.want(true);
    screen.want(false);
    await settle();
    expect([lock.requests(), lock.held()]).toEqual([1, 0]);
  });

  it("tells its listener the lock is unavailable, and tries again only when the page comes back", async () => {
    const page = fakePage();
    const lock = fakeWakeLock(["refuse", "grant"]);
    const told: boolean[] = [];
    const screen = new ScreenLock(lock.api, page, (u) => told.push(u));
    screen.want(true);
    await settle();
    screen.want(true);
    await settle();
    expect([lock.requests(), told]).toEqual([1, [true]]);
    page.show(false);
    page.show(true);
    await settle();
    expect([lock.requests(), lock.held(), told]).toEqual([2, 1, [true, false]]);

    const without: boolean[] = [];
    new ScreenLock(undefined, fakePage(), (u) => without.push(u)).want(true);
    expect(without).toEqual([true]);
  });

  it("holds the lock only while a bot runs and the switch is on, and keeps the switch", async () => {
    let count = 0;
    const listeners: Array<() => void> = [];
    const lock = fakeWakeLock(["refuse", "grant"]);
    const keep = createPhoneKeepStore();
    const stop = startKeepRunning({
      android: false, app: undefined, wakeLock: lock.api, page: fakePage(), count: () => count, translate: (k) => k,
      subscribe: (l) => (listeners.push(l), () => {}), keep,
    });
    count = 1;
    listeners.forEach((l) => l());
    await settle();
    expect(lock.requests()).toBe(0);
    keep.getState().setKeepScreenOn(true);
    await settle();
    expect(keep.getState().lockUnavailable).toBe(true);
    expect(localStorage.getItem(KEEP_SCREEN_ON_KEY)).toBe("1");
    expect(createPhoneKeepStore().getState().keepScreenOn).toBe(true);
    // The switch toggled again asks again.
    keep.getState().setKeepScreenOn(false);
    keep.getState().setKeepScreenOn(true);
    await settle();
    expect([lock.held(), keep.getState().lockUnavailable]).toEqual([1, false]);
    count = 0;
    listeners.forEach((l) => l());
    await settle();
    expect(lock.held()).toBe(0);
    stop();
  });
});
