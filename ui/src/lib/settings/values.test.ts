import { afterEach, describe, expect, it } from "vitest";
import type { Control } from "./inventory";
import {
  changedKeys, dateTimeInput, dateTimeStored, flipped, listFieldText, oncePerFrame, parseList, readSyncGroups, regrouped, sameWorld,
  sliderText, syncKey,
} from "./values";

declare const process: { env: Record<string, string | undefined> };

describe("the controls", () => {
  it("a switch flips only a boolean", () => {
    expect(flipped({ a: false }, "a")).toEqual({ a: true });
    for (const value of [1, "true", null, undefined]) expect(flipped({ a: value }, "a")).toBeNull();
  });

  it("a slider's text: max label beats min label, then the unit", () => {
    const both: Control = { slider: [0, 0, 1], minLabel: "Off", maxLabel: "Unlimited" };
    const cases: Array<[number, Control, string]> = [
      [0, both, "Unlimited"],
      [11, { slider: [0, 11, 1], maxLabel: "Unlimited" }, "Unlimited"],
      [10, { slider: [0, 11, 1], maxLabel: "Unlimited" }, "10"],
      [0, { slider: [0, 5000, 500], minLabel: "Off", unit: "ms" }, "Off"],
      [500, { slider: [0, 5000, 500], minLabel: "Off", unit: "ms" }, "500ms"],
      [0, { slider: [0, 200, 5], unit: " lvl", unitFromOne: true }, "0"],
      [5, { slider: [0, 200, 5], unit: " lvl", unitFromOne: true }, "5 lvl"],
    ];
    for (const [value, control, text] of cases) expect(sliderText(value, control)).toBe(text);
  });

  it("a list drops empty parts and keeps the typing while it reads the same", () => {
    expect(parseList(" a, ,b ,,c, ")).toEqual(["a", "b", "c"]);
    expect(listFieldText("a, ,b ,", ["a", "b"])).toBe("a, ,b ,");
    expect(listFieldText("a, c", ["a", "b"])).toBe("a, b");
    expect(listFieldText(null, "not a list")).toBe("");
  });
});

describe("a date-time", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it("is written with the offset of its own date, across a daylight-saving change", () => {
    process.env.TZ = "Europe/Berlin";
    expect(dateTimeStored("2026-03-28T20:15")).toBe("2026-03-28T20:15:00+01:00");
    expect(dateTimeStored("2026-03-30T20:15")).toBe("2026-03-30T20:15:00+02:00");
    process.env.TZ = "America/New_York";
    expect(dateTimeStored("2026-07-01T09:05")).toBe("2026-07-01T09:05:00-04:00");
    expect(dateTimeInput("2026-07-01T09:05:00-04:00")).toBe("2026-07-01T09:05");
    for (const stored of ["", "soon", 5, null]) expect(dateTimeInput(stored)).toBe("");
  });
});

describe("sync groups", () => {
  it("normalises keys on reading and drops groups of one", () => {
    const text = JSON.stringify([["bob|HTTPS://s1.example.net/", "amy|s1.example.net"], ["solo|x"], "junk"]);
    expect(readSyncGroups(text)).toEqual([["bob|s1.example.net", "amy|s1.example.net"]]);
    expect(readSyncGroups("{not json")).toEqual([]);
    expect(syncKey("bob", " http://S2.Example.net// ")).toBe("bob|s2.example.net");
  });

  it("a world is the same address, or two of the official game's hosts", () => {
    expect(sameWorld("https://s1.sfgame.net/", "s1.sfgame.net")).toBe(true);
    expect(sameWorld("https://s1.sfgame.net/", "https://w7.sfgame.de/")).toBe(true);
    expect(sameWorld("https://s1.sfgame.net/", "https://pandorasf.example/")).toBe(false);
  });

  it("a new group takes its keys out of every other one", () => {
    const groups = [["a", "b", "c"], ["d", "e"]];
    expect(regrouped(groups, "a", ["d"])).toEqual([["b", "c"], ["a", "d"]]);
    expect(regrouped(groups, "d", [])).toEqual([["a", "b", "c"]]);
  });
});

it("changed keys compare values as JSON and never count the version", () => {
  const loaded = { a: { x: 1, y: 2 }, b: [1], config_version: 9, c: true };
  const working = { a: { y: 2, x: 1 }, b: [1, 2], config_version: 10, c: true };
  expect(changedKeys(working, loaded)).toEqual(["b"]);
});

it("a slider drag sends one update a frame with the last value", () => {
  const frames: Array<() => void> = [];
  const sent: Array<Record<string, unknown>> = [];
  const slide = oncePerFrame((values) => sent.push(values), (run) => frames.push(run));
  for (const value of [1, 5, 9]) slide("min_gold", value);
  slide("keep_slots_free", 2);
  expect(frames).toHaveLength(1);
  frames.shift()!();
  slide("min_gold", 12);
  frames.shift()!();
  expect(sent).toEqual([{ min_gold: 9, keep_slots_free: 2 }, { min_gold: 12 }]);
});
