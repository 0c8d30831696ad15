import { describe, expect, it } from "vitest";
import { cooldownClock, morePictures, pushBar, winRing } from "./serverStart";

describe("server start", () => {
  it("cooldown clock: 125 s ahead reads 2:05, past none", () => {
    expect(cooldownClock(1125, 1000)).toBe("2:05");
    expect(cooldownClock(990, 1000)).toBeNull();
  });

  it.each([
    [0.7, 70, "#34d399"],
    [0.449, 45, "#f87171"],
    [0.45, 45, "#fbbf24"],
    [1.4, 100, "#34d399"],
  ])("win chance %d", (fraction, percent, colour) => {
    expect(winRing(fraction)).toEqual({ percent, colour });
  });

  it("five missing with three pictures is +2; album 80 against 60 is full and reached", () => {
    expect(morePictures(5, 3)).toBe("+2");
    expect(morePictures(3, 3)).toBe("");
    expect(pushBar(80, 60)).toEqual({ percent: 100, reached: true });
    expect(pushBar(30, 60)).toEqual({ percent: 50, reached: false });
  });
});
