import { describe, expect, it } from "vitest";
import { countdown } from "../../lib/text/format";
import { allAccountsResult, failedRun, guildNameColour, guildRights, parseMatchup, winChanceTone } from "./guild";

describe("guild rights", () => {
  const members = [
    { name: "Boss", guild_rank: "Leader" },
    { name: "Offi", guild_rank: "Officer" },
    { name: "Plain", guild_rank: "Member" },
  ];
  it.each([
    ["boss", true, true],
    ["OFFI", false, true],
    ["Plain", false, false],
    ["Stranger", false, false],
  ])("%s: leader %s officer %s", (name, leader, officer) => {
    const rights = guildRights(members, name);
    expect([rights.leader, rights.officer]).toEqual([leader, officer]);
  });

  it("a past battle reads Ready", () => {
    expect(countdown(Date.now() - 5_000)).toBe("Ready");
  });

  it("names take one of the eight colours by their hash", () => {
    // "a" hashes to 97: entry 1.
    expect(guildNameColour("a")).toBe("#BF5AF2");
    expect(guildNameColour("")).toBe("#0A84FF");
  });

  it("win chance tones", () => {
    expect([0.6, 0.59, 0.45, 0.44].map(winChanceTone)).toEqual(["green", "amber", "amber", "red"]);
  });
});

describe("all-accounts results", () => {
  it("city guard with one refusal counts the successes only", () => {
    const result = allAccountsResult(
      [
        { username: "a", outcome: "started" },
        { username: "b", outcome: "The town watch is closed" },
        { username: "c", outcome: "already" },
      ],
      "city_guard",
    );
    expect(result.done).toBe(2);
    expect(result.total).toBe(3);
    expect(result.lines[1]).toEqual({ ok: false, who: "b", text: "The town watch is closed" });
    expect(result.lines[2].text).toBe("Already on the town watch");
  });

  it("a failure is one row of its text; a button's already is a signup", () => {
    expect(allAccountsResult(failedRun("offline"), "attack").lines).toEqual([{ ok: false, who: "#1", text: "offline" }]);
    expect(allAccountsResult([{ outcome: "already" }], "attack").lines[0].text).toBe("Already signed up");
  });
});

describe("matchup reply", () => {
  const side = (name: string, average: number) => ({
    name,
    known_members: 4,
    measured_members: 3,
    total_stats: average * 3,
    average_stats: average,
    average_level: 210,
    top_level: 300,
    strongest: null,
    last_seen: 1_700_000_000,
  });
  const reply = { ours: side("Wolves", 4000), theirs: side("Moon", 5000), strength_ratio: 1.25, sample: 3 };

  it("reads both sides, the ratio and the sample", () => {
    expect(parseMatchup(reply)).toEqual({
      ours: { name: "Wolves", knownMembers: 4, measuredMembers: 3, averageStats: 4000, averageLevel: 210, topLevel: 300 },
      theirs: { name: "Moon", knownMembers: 4, measuredMembers: 3, averageStats: 5000, averageLevel: 210, topLevel: 300 },
      strengthRatio: 1.25,
      sample: 3,
    });
    expect(parseMatchup({ ...reply, strength_ratio: 0 })?.strengthRatio).toBe(0);
  });

  it.each([
    ["null", null],
    ["a list", [reply]],
    ["a missing side", { ...reply, theirs: null }],
    ["a side without a name", { ...reply, ours: { ...side("x", 1), name: 7 } }],
    ["a figure as text", { ...reply, theirs: { ...side("Moon", 1), average_stats: "5000" } }],
    ["a ratio as text", { ...reply, strength_ratio: "1.25" }],
    ["no sample", { ...reply, sample: undefined }],
  ])("%s reads as null", (_case, value) => {
    expect(parseMatchup(value)).toBeNull();
  });
});
