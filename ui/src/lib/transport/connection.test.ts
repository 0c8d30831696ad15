import { describe, expect, it } from "vitest";
import { fragmentSignIn, isLocalAddress, normalisedAddress, pendingSignIn, reconnection, SignInWaits } from "./connection";

it("a typed address gets http for a local host and https for any other", () => {
  const cases: Array<[string, string]> = [
    ["10.0.0.5:7331", "http://10.0.0.5:7331"],
    ["192.168.1.20:7331/", "http://192.168.1.20:7331"],
    ["172.20.0.1", "http://172.20.0.1"],
    ["172.32.0.1", "https://172.32.0.1"],
    ["pc.local:7331", "http://pc.local:7331"],
    ["bots.example.org", "https://bots.example.org"],
    [" HTTP://Keep.Me/ ", "HTTP://Keep.Me"],
  ];
  for (const [typed, address] of cases) expect(normalisedAddress(typed)).toBe(address);
  expect(isLocalAddress("300.1.1.1")).toBe(false);
});

it("a pending browser sign-in counts for five minutes only", () => {
  const now = 1_000_000;
  const at = (age: number) => JSON.stringify({ sessionId: "s", at: now - age });
  expect(pendingSignIn(at(300_000), now)).toEqual({ sessionId: "s", at: now - 300_000 });
  expect(pendingSignIn(at(301_000), now)).toBeNull();
  expect(pendingSignIn(at(-5), now)).toBeNull();
  expect(pendingSignIn(JSON.stringify({ sessionId: "", at: now }), now)).toBeNull();
  expect(pendingSignIn("{", now)).toBeNull();
});

it("the fragment's sign-in answer is taken out of the address", () => {
  expect(fragmentSignIn("#auth_token=abc&tab=2")).toEqual({ token: "abc", error: null, rest: "#tab=2" });
  expect(fragmentSignIn("#auth_error=denied")).toEqual({ token: null, error: "denied", rest: "" });
});

it("a cancelled wait drops its late answer", () => {
  const waits = new SignInWaits();
  const first = waits.begin();
  waits.cancel();
  expect(waits.stillCurrent(first)).toBe(false);
  const second = waits.begin();
  expect(waits.stillCurrent(second)).toBe(true);
});

describe("the start-time reconnection", () => {
  const maker = "tovik-sf.example";
  it("links to a PC with a saved code, and signs in to the maker's service only when signed in", () => {
    const saved = { address: "http://10.0.0.5:7331", code: "AAAA" };
    expect(reconnection("link", saved, { signedIn: false, transport: "local" }, maker)).toEqual({ kind: "link", ...saved });
    expect(reconnection("link", saved, { signedIn: false, transport: "link" }, maker)).toBeNull();
    expect(reconnection("link", { ...saved, code: "" }, { signedIn: false, transport: "local" }, maker)).toBeNull();
    const fleet = { address: `https://${maker}`, code: "" };
    expect(reconnection("remote", fleet, { signedIn: false, transport: "local" }, maker)).toBeNull();
    expect(reconnection("remote", fleet, { signedIn: true, transport: "local" }, maker)).toEqual({ kind: "fleet", address: fleet.address });
    expect(reconnection("local", saved, { signedIn: true, transport: "local" }, maker)).toBeNull();
  });
});
