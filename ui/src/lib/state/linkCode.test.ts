// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import { LINK_CODE_REFUSED, toBase64 } from "../transport/link";
import { savedConnection } from "../transport/connection";
import { vector, vectorClient, vectorServer } from "../testing/linkVector";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts } from "../testing/stateParts";
import { startReconnection } from "./autoReconnect";
import { connectionStore, type ConnectionState } from "./connectionStore";
import { FLEET_URL_KEY, LINK_CODE_KEY } from "./transportMode";

const ADDRESS = "http://10.0.0.2:7331";

// The vector's server, one that drew a new code since (it proves another), or a PC that is off.
function server(kind: "vector" | "new code" | "unreachable") {
  if (kind === "unreachable")
    return vectorClient(async () => {
      throw new TypeError("Failed to fetch");
    });
  return vectorClient(vectorServer(kind === "vector" ? undefined : toBase64(new Uint8Array(32))).fetcher);
}

beforeEach(() => {
  localStorage.clear();
  installProgram({});
});
afterEach(() => delete (globalThis as Record<string, unknown>).webkit);

describe("the phone's saved link", () => {
  it("keeps address and code after pairing, and the next start links again with them", async () => {
    const parts = createStateParts({}, await server("vector"));
    await parts.transportMode.getState().connectLink(`${ADDRESS}/`, ` ${vector.inputs.code} `);
    expect(parts.transportMode.getState()).toMatchObject({ transportMode: "link", fleetUrl: ADDRESS, lastConnectError: null });
    expect(localStorage.getItem(FLEET_URL_KEY)).toBe(ADDRESS);
    expect(localStorage.getItem(LINK_CODE_KEY)).toBe(vector.inputs.code);

    // The next start: a fresh page in link mode tries the saved pair by itself.
    const linked: string[] = [];
    const app = createStore(() => ({
      transportMode: "local" as const,
      connectLink: async (address: string, code: string) => void linked.push(`${address} ${code}`),
      connectFleet: async () => {},
    }));
    const connection = createStore<ConnectionState>()(() => ({ ...connectionStore.getState(), mobileMode: "link" }));
    startReconnection(app, connection, savedConnection, "maker.example")();
    expect(linked).toEqual([`${ADDRESS} ${vector.inputs.code}`]);
  });

  it.each([
    // The server's code changed: the saved one is forgotten, the address kept.
    { kind: "new code", typed: "7K3M-9QRS-TVWX-2AB4", error: LINK_CODE_REFUSED, code: null },
    // A typo at the form leaves the saved code alone.
    { kind: "new code", typed: "AAAA-BBBB-CCCC-DDDD", error: LINK_CODE_REFUSED, code: "7k3m-9qrs-tvwx-2ab4" },
    // The PC is off: the code still holds for the next start.
    { kind: "unreachable", typed: "7k3m-9qrs-tvwx-2ab4", error: "Failed to fetch", code: "7k3m-9qrs-tvwx-2ab4" },
  ] as const)("a failed pairing against a server with $kind, typed $typed, leaves the code $code", async ({ kind, typed, error, code }) => {
    localStorage.setItem(FLEET_URL_KEY, ADDRESS);
    localStorage.setItem(LINK_CODE_KEY, "7k3m-9qrs-tvwx-2ab4");
    const parts = createStateParts({}, await server(kind));
    await parts.transportMode.getState().connectLink(ADDRESS, typed);
    expect(parts.transportMode.getState()).toMatchObject({ transportMode: "local", fleetUrl: "" });
    expect(parts.transportMode.getState().lastConnectError).toContain(error);
    expect(savedConnection()).toEqual({ address: ADDRESS, code: code ?? "" });
  });
});
