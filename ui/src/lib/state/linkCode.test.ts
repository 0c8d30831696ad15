// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import vectorText from "../../../../tests/fixtures/link/vector.json?raw";
import { createStore } from "zustand/vanilla";
import { LINK_CODE_REFUSED, toBase64 } from "../transport/link";
import { savedConnection } from "../transport/connection";
import { installProgram } from "../testing/scriptedProgram";
import { createStateParts } from "../testing/stateParts";
import { startReconnection } from "./autoReconnect";
import { connectionStore, type ConnectionState } from "./connectionStore";
import { FLEET_URL_KEY, LINK_CODE_KEY } from "./transportMode";

const vector = JSON.parse(vectorText);
const subtle = globalThis.crypto.subtle;
const hex = (text: string) => Uint8Array.from(text.match(/../g) ?? [], (h) => parseInt(h, 16));
const url64 = (bytes: Uint8Array<ArrayBuffer>) => toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
const ADDRESS = "http://10.0.0.2:7331";

// The vector's client: its key pair and nonce, so the vector's server answers fit.
async function vectorClient(server: "vector" | "new code" | "unreachable") {
  const pub = hex(vector.handshake.cpub);
  const jwk = { kty: "EC", crv: "P-256", d: url64(hex(vector.inputs.client_private)), x: url64(pub.slice(1, 33)), y: url64(pub.slice(33)) };
  const privateKey = await subtle.importKey("jwk", jwk, { name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"]);
  const publicKey = await subtle.importKey("raw", pub, { name: "ECDH", namedCurve: "P-256" }, true, []);
  const fetcher = async (url: string) => {
    if (server === "unreachable") throw new TypeError("Failed to fetch");
    // A server that drew a new code proves a different one.
    const confirm = server === "vector" ? vector.hello_reply.confirm : toBase64(new Uint8Array(32));
    const reply = url.endsWith("/link/hello") ? { ...vector.hello_reply, confirm } : vector.answer.reply;
    return new Response(JSON.stringify(reply), { status: 200 });
  };
  return { fetcher, keyPair: { privateKey, publicKey }, random: () => hex(vector.inputs.cnonce) };
}

beforeEach(() => {
  localStorage.clear();
  installProgram({});
});
afterEach(() => delete (globalThis as Record<string, unknown>).webkit);

describe("the phone's saved link", () => {
  it("keeps address and code after pairing, and the next start links again with them", async () => {
    const parts = createStateParts({}, await vectorClient("vector"));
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
    { server: "new code", typed: "7K3M-9QRS-TVWX-2AB4", error: LINK_CODE_REFUSED, code: null },
    // A typo at the form leaves the saved code alone.
    { server: "new code", typed: "AAAA-BBBB-CCCC-DDDD", error: LINK_CODE_REFUSED, code: "7k3m-9qrs-tvwx-2ab4" },
    // The PC is off: the code still holds for the next start.
    { server: "unreachable", typed: "7k3m-9qrs-tvwx-2ab4", error: "Failed to fetch", code: "7k3m-9qrs-tvwx-2ab4" },
  ] as const)("a failed pairing against a server with $server, typed $typed, leaves the code $code", async ({ server, typed, error, code }) => {
    localStorage.setItem(FLEET_URL_KEY, ADDRESS);
    localStorage.setItem(LINK_CODE_KEY, "7k3m-9qrs-tvwx-2ab4");
    const parts = createStateParts({}, await vectorClient(server));
    await parts.transportMode.getState().connectLink(ADDRESS, typed);
    expect(parts.transportMode.getState()).toMatchObject({ transportMode: "local", fleetUrl: "" });
    expect(parts.transportMode.getState().lastConnectError).toContain(error);
    expect(savedConnection()).toEqual({ address: ADDRESS, code: code ?? "" });
  });
});
