import { describe, expect, it } from "vitest";
import { UpdateChecker, type CheckResult, type OfferedUpdate } from "./updateChecker";

function checker(answers: Array<OfferedUpdate | null | Error>, kept: { version: string | null } = { version: null }) {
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
    offered: { read: () => kept.version, write: (v) => (kept.version = v) },
  });
  return { instance, offers, results, sent, advance: (ms: number) => (now += ms) };
}

const HOUR = 3_600_000;

describe("the update checker", () => {
  it("offers each version once, across starts too, unless asked", async () => {
    const kept = { version: null as string | null };
    const c = checker([{ version: "2.30.0" }], kept);
    await c.instance.check(false);
    c.advance(9 * HOUR);
    await c.instance.check(false);
    expect(c.offers).toEqual(["2.30.0"]);
    // The next start: the same offer stays quiet, a newer one is shown once.
    const restarted = checker([{ version: "2.30.0" }, { version: "2.31.0" }], kept);
    await restarted.instance.check(false);
    await restarted.instance.check(false);
    await restarted.instance.check(false);
    expect(restarted.offers).toEqual(["2.31.0"]);
    expect(restarted.sent.filter(([n]) => n === "notify_update")).toHaveLength(1);
    await restarted.instance.check(true);
    expect(restarted.offers).toEqual(["2.31.0", "2.31.0"]);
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
