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

  it("shows the sentence of a refusal, not the status text", async () => {
    const error = "No place for this connection: every place on this link is taken; try again in a moment";
    const fetcher = async () =>
      new Response(JSON.stringify({ error }), {
        status: 503,
        statusText: "Service Unavailable",
        headers: { "content-type": "application/json", "retry-after": "1" },
      });
    await expect(pairLink("http://10.0.0.2:7331", vector.inputs.code, await vectorClient(fetcher))).rejects.toThrow(error);
  });

  it("refuses a server whose proof does not match the code", async () => {
    const server = vectorServer(toBase64(new Uint8Array(32)));
    await expect(
      pairLink("http://10.0.0.2:7331", vector.inputs.code, await vectorClient(server.fetcher)),
    ).rejects.toThrow(LINK_CODE_REFUSED);
  });
});
