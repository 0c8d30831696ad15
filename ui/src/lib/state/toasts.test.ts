import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFeed } from "./activityFeed";
import { createPreferences } from "./preferences";
import { createToasts, namedToast, TOAST_LIFETIME_MS, toastLine } from "./toasts";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the toasts", () => {
  it("show for their lifetime each, stay in the feed, and the feed keeps the newest 60 of them", () => {
    const feed = createFeed();
    const toasts = createToasts(feed);
    toasts.getState().addToast("first");
    vi.advanceTimersByTime(TOAST_LIFETIME_MS / 2);
    toasts.getState().addToast("second", "error");
    expect(toasts.getState().toasts.map((t) => [t.message, t.type])).toEqual([["first", "info"], ["second", "error"]]);
    vi.advanceTimersByTime(TOAST_LIFETIME_MS / 2);
    expect(toasts.getState().toasts.map((t) => t.message)).toEqual(["second"]);
    vi.advanceTimersByTime(TOAST_LIFETIME_MS / 2);
    expect(toasts.getState().toasts).toEqual([]);
    expect(feed.getState().activityLog.map((e) => [e.message, e.type])).toEqual([["second", "error"], ["first", "info"]]);

    for (let n = 0; n < 60; n++) toasts.getState().addToast(`#${n}`);
    const log = feed.getState().activityLog;
    expect([log.length, log[0].message, log.at(-1)?.message]).toEqual([60, "#59", "#0"]);
  });

  it("a notice naming somebody keeps its names apart, so the feed masks them once anonymous mode is on", () => {
    const feed = createFeed();
    const toasts = createToasts(feed);
    const preferences = createPreferences();
    preferences.setState({ anonymousMode: false });
    namedToast(toasts, preferences, "Bot started: {name}", "success", { name: "Alpha" }, { name: "player" });
    namedToast(toasts, preferences, "Back online: {names}", "success", { names: ["Alpha", "Beta"] }, { names: "player" });
    expect(toasts.getState().toasts.map((t) => t.message)).toEqual(["Bot started: Alpha", "Back online: Alpha, Beta"]);
    const lines = (anonymous: boolean) => feed.getState().activityLog.map((e) => toastLine(e, "en", anonymous));
    expect(lines(false)).toEqual(["Back online: Alpha, Beta", "Bot started: Alpha"]);
    const masked = lines(true);
    expect(masked).toEqual([expect.stringMatching(/^Back online: Player-\w{4}, Player-\w{4}$/), expect.stringMatching(/^Bot started: Player-\w{4}$/)]);
    expect(masked.join()).not.toMatch(/Alpha|Beta/);
  });
});
