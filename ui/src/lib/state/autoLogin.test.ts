import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startAutoLogin } from "./autoLogin";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function fakeStore(stillOut: number[]) {
  const calls: number[] = [];
  const state = {
    isLoggedIn: false,
    appSettings: { auto_login_on_startup: true } as Record<string, unknown>,
    autoLoginAll: vi.fn(async () => {}),
    catchUpOnAccountsStillOut: vi.fn(async () => {
      calls.push(Date.now());
      return stillOut.shift() ?? 0;
    }),
  };
  return { store: { getState: () => state }, state, calls };
}

describe("the automatic login's retries", () => {
  it("try after 30, 60, 120 and then every 300 seconds until none stays out", async () => {
    const { store, state, calls } = fakeStore([2, 2, 1, 1, 0]);
    const start = Date.now();
    startAutoLogin(store);
    await vi.advanceTimersByTimeAsync(2_000_000);
    expect(state.autoLoginAll).toHaveBeenCalledTimes(1);
    expect(calls.map((t) => (t - start) / 1000)).toEqual([30, 90, 210, 510, 810]);
  });

  it("do nothing without the setting, and stop when asked", async () => {
    const off = fakeStore([1]);
    off.state.appSettings.auto_login_on_startup = false;
    startAutoLogin(off.store);
    await vi.advanceTimersByTimeAsync(100_000);
    expect(off.state.autoLoginAll).not.toHaveBeenCalled();

    const on = fakeStore([1, 1]);
    const stop = startAutoLogin(on.store);
    await vi.advanceTimersByTimeAsync(30_000);
    stop();
    await vi.advanceTimersByTimeAsync(1_000_000);
    expect(on.calls).toHaveLength(1);
  });
});
