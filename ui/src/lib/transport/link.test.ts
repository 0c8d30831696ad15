import { describe, expect, it } from "vitest";
import {
  deriveLinkKeys,
  fromBase64,
  LINK_CODE_REFUSED,
  LINK_LABEL,
  linkProof,
  normalizeCode,
  openLink,
  pairLink,
  sealLink,
  toBase64,
} from "./link";
import { hex, vector, vectorClient, vectorServer } from "../testing/linkVector";

const subtle = globalThis.crypto.subtle;
const toHex = (bytes: Uint8Array) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");

describe("link client", () => {
  it("reproduces the known-answer vector with WebCrypto", async () => {
    expect(LINK_LABEL).toBe(vector.label);
    const hs = vector.handshake;
    expect(normalizeCode(vector.inputs.code)).toBe(hs.normalized_code);
    const keys = await deriveLinkKeys(subtle, hex(hs.shared_secret), vector.inputs.code, hex(vector.inputs.cnonce), hex(vector.inputs.snonce));
    expect(toHex(keys.c2s.prefix)).toBe(hs.c2s_nonce);
    expect(toHex(keys.s2c.prefix)).toBe(hs.s2c_nonce);
    expect(toHex(await linkProof(subtle, keys, "server", hex(hs.cpub), hex(hs.spub)))).toBe(hs.server_proof);
    expect(toHex(await linkProof(subtle, keys, "client", hex(hs.cpub), hex(hs.spub)))).toBe(hs.client_proof);
    const sid = vector.call.request.sid;
    expect(toBase64(await sealLink(subtle, keys.c2s, 0, sid, vector.call.plain))).toBe(vector.call.request.data);
    expect(await openLink(subtle, keys.s2c, 0, sid, fromBase64(vector.answer.reply.data))).toBe(vector.answer.plain);
  });

  it("pairs, sends the proof with its first call and opens the answer", async () => {
    const server = vectorServer();
    const session = await pairLink("http://10.0.0.2:7331/", vector.inputs.code, await vectorClient(server.fetcher));
    expect(server.requests[0]).toEqual({ url: "http://10.0.0.2:7331/link/hello", body: vector.hello_request });
    expect(await session.call("get_characters", {})).toEqual(JSON.parse(vector.answer.plain).data);
    const sealed = server.requests[1].body;
    expect(sealed.ctr).toBe(0);
    expect(sealed.sid).toBe(vector.call.request.sid);
  });

  const BUSY = "No place for this connection: every place on this link is taken; try again in a moment";
  // Refuses the first `refusals` requests with `status` (and Retry-After when given), then answers as the vector.
  function busyServer(refusals: number, status: number, retryAfter?: string) {
    const answering = vectorServer();
    let refused = 0;
    const fetcher = async (url: string, init?: RequestInit) => {
      if (refused++ < refusals)
        return new Response(JSON.stringify({ error: BUSY }), {
          status,
          statusText: "Service Unavailable",
          headers: { "content-type": "application/json", ...(retryAfter ? { "retry-after": retryAfter } : {}) },
        });
      return answering.fetcher(url, init);
    };
    return { fetcher, requests: answering.requests };
  }

  it.each([
    { what: "a busy link twice, then an answer", refusals: 2, status: 503, retryAfter: "3", paired: true, waits: [3, 3] },
    { what: "a hello flood twice", refusals: 2, status: 429, retryAfter: "3", paired: true, waits: [3, 3] },
    { what: "a long wait is cut to the bound", refusals: 1, status: 503, retryAfter: "600", paired: true, waits: [10] },
    { what: "busy past every try", refusals: 9, status: 503, retryAfter: "1", paired: false, waits: [1, 1, 1] },
    { what: "no time said: no new try", refusals: 1, status: 503, retryAfter: undefined, paired: false, waits: [] },
    { what: "another refusal: no new try", refusals: 1, status: 400, retryAfter: "1", paired: false, waits: [] },
  ])("tries again at the server's pace: $what", async ({ refusals, status, retryAfter, paired, waits }) => {
    const server = busyServer(refusals, status, retryAfter);
    const slept: number[] = [];
    const told: Array<{ attempt: number; seconds: number; reason: string }> = [];
    const options = {
      ...(await vectorClient(server.fetcher)),
      sleep: async (ms: number) => void slept.push(ms / 1000),
      onRetry: ({ attempt, seconds, reason }: { attempt: number; seconds: number; reason: string }) => told.push({ attempt, seconds, reason }),
    };
    const result = pairLink("http://10.0.0.2:7331", vector.inputs.code, options);
    // The sentence of the refusal, not the status text, once the tries are over.
    if (paired) await expect(result).resolves.toBeDefined();
    else await expect(result).rejects.toThrow(BUSY);
    expect(slept).toEqual(waits);
    expect(told).toEqual(waits.map((seconds, i) => ({ attempt: i + 1, seconds, reason: BUSY })));
  });

  it("sends the same sealed call again after a busy refusal", async () => {
    const server = vectorServer();
    let refuseNext = false;
    const sent: unknown[] = [];
    const fetcher = async (url: string, init?: RequestInit) => {
      if (url.endsWith("/link/rpc")) sent.push(JSON.parse(String(init?.body)));
      if (refuseNext) {
        refuseNext = false;
        return new Response(JSON.stringify({ error: BUSY }), { status: 503, headers: { "retry-after": "1" } });
      }
      return server.fetcher(url, init);
    };
    const session = await pairLink("http://10.0.0.2:7331", vector.inputs.code, { ...(await vectorClient(fetcher)), sleep: async () => {} });
    refuseNext = true;
    expect(await session.call("get_characters", {})).toEqual(JSON.parse(vector.answer.plain).data);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
  });

  it("refuses a server whose proof does not match the code", async () => {
    const server = vectorServer(toBase64(new Uint8Array(32)));
    await expect(
      pairLink("http://10.0.0.2:7331", vector.inputs.code, await vectorClient(server.fetcher)),
    ).rejects.toThrow(LINK_CODE_REFUSED);
  });
});
