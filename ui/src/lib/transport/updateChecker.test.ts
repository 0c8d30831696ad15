import { describe, expect, it } from "vitest";
import { UpdateChecker, type CheckResult, type Noticed, type OfferedUpdate } from "./updateChecker";

function checker(answers: Array<OfferedUpdate | null | Error>, kept: { noticed: Noticed | null } = { noticed: null }) {
  let now = 0;
  const offers: string[] = [];
  const results: CheckResult[] = [];
  const sent: Array<[string, unknown]> = [];
  const instance = new UpdateChecker({
    now: () => now,
    call: async (name, args) => {
      sent.push([name, args]);
      if (name !== "check_update") throw new Error(`Command ${name} not found`);
      const answer = answers.length > 1 ? answers.shift() : answers[0];
      if (answer instanceof Error) throw answer;
      return answer;
    },
    onOffer: (u) => offers.push(u.version),
    onResult: (r) => results.push(r),
    offered: { read: () => kept.noticed, write: (n) => (kept.noticed = n) },
  });
  return { instance, offers, results, sent, advance: (ms: number) => (now += ms) };
}

const HOUR = 3_600_000;

describe("the update checker", () => {
  it("offers a version again after 8 hours or when it changes, across starts too, and always when asked", async () => {
    const kept = { noticed: null as Noticed | null };
    const c = checker([{ version: "2.30.0" }], kept);
    const notices = () => c.sent.filter(([n]) => n === "notify_update");
    await c.instance.check(false);
    c.advance(7 * HOUR);
    await c.instance.check(false);
    expect(c.offers).toEqual(["2.30.0"]);
    c.advance(HOUR);
    await c.instance.check(false);
    expect(c.offers).toEqual(["2.30.0", "2.30.0"]);
    expect(notices()).toEqual([
      ["notify_update", { version: "2.30.0" }],
      ["notify_update", { version: "2.30.0" }],
    ]);
    // The next start, an hour on: the same offer stays quiet, a newer one is shown at once.
    const restarted = checker([{ version: "2.30.0" }, { version: "2.31.0" }], kept);
    restarted.advance(9 * HOUR);
    await restarted.instance.check(false);
    await restarted.instance.check(false);
    await restarted.instance.check(false);
    expect(restarted.offers).toEqual(["2.31.0"]);
    expect(restarted.sent.filter(([n]) => n === "notify_update")).toEqual([["notify_update", { version: "2.31.0" }]]);
    // A manual check always shows it and never notifies, and counts as noticed.
    restarted.advance(8 * HOUR);
    await restarted.instance.check(true);
    await restarted.instance.check(false);
    expect(restarted.offers).toEqual(["2.31.0", "2.31.0"]);
    expect(restarted.sent.filter(([n]) => n === "notify_update")).toHaveLength(1);
    expect(restarted.results.at(-1)).toEqual({ status: "available", version: "2.31.0" });
  });

  it.each([
    ["its text", new Error("offline"), "offline"],
    ["no text", new Error(""), "Could not reach the update server."],
  ])("sends one failure notice after eight automatic failures in a row, with %s as the reason", async (_name, failure, reason) => {
    const c = checker([failure]);
    for (let i = 0; i < 12; ++i) await c.instance.check(false);
    expect(c.sent.filter(([n]) => n === "notify_update_check_failed")).toEqual([
      ["notify_update_check_failed", { reason }],
    ]);
  });

  it("answers a manual check with its outcome", async () => {
    const c = checker([null, new Error("")]);
    await c.instance.check(true);
    await c.instance.check(true);
    expect(c.results).toEqual([
      { status: "checking" },
      { status: "uptodate" },
      { status: "checking" },
      { status: "error", message: "Could not reach the update server." },
    ]);
  });
});

describe("the update checker on an Android phone", () => {
  it("counts a return from the last check begun, failed or not", async () => {
    let now = 0;
    const make = (sinceLastBegun: boolean) => {
      const answers: Array<OfferedUpdate | null | Error> = [null, new Error("offline")];
      return new UpdateChecker({
        now: () => now,
        onOffer: () => {},
        source: async () => {
          const answer = answers.shift() ?? null;
          if (answer instanceof Error) throw answer;
          return answer;
        },
        sinceLastBegun,
      });
    };
    const phone = make(true);
    const desktop = make(false);
    await phone.check(false);
    await desktop.check(false);
    now = 250_000;
    await phone.check(false);
    await desktop.check(false);
    now = 400_000;
    expect([phone.dueOnReturn(), desktop.dueOnReturn()]).toEqual([false, true]);
  });

  it("asks its own source and sends no offer notice", async () => {
    const sent: string[] = [];
    const offers: OfferedUpdate[] = [];
    const offer = { version: "2.31.0", download: { url: "https://files.example/a.apk", size: null } };
    const android = new UpdateChecker({ call: async (name) => void sent.push(name), onOffer: (u) => offers.push(u), source: async () => offer, notifyOffers: false });
    await android.check(false);
    expect(offers).toEqual([offer]);
    expect(sent).toEqual([]);
  });
});
