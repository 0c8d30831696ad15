import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFeed } from "./activityFeed";
import { createToasts, TOAST_LIFETIME_MS } from "./toasts";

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
});
