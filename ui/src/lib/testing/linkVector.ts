// Tests only: the link's known-answer vector as a server that answers with its replies, and the
// vector's client (its key pair and nonce), so that a pairing against it succeeds.

import vectorText from "../../../../tests/fixtures/link/vector.json?raw";
import { toBase64, type LinkOptions } from "../transport/link";

export const vector = JSON.parse(vectorText);

export const hex = (text: string) => Uint8Array.from(text.match(/../g) ?? [], (h) => parseInt(h, 16));
const url64 = (bytes: Uint8Array<ArrayBuffer>) => toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

/** Answers the hello with the vector's reply (a server proving another code with another `confirm`) and every call with its answer. */
export function vectorServer(confirm: string = vector.hello_reply.confirm) {
  const requests: Array<{ url: string; body: Record<string, unknown> }> = [];
  const fetcher = async (url: string, init?: RequestInit) => {
    requests.push({ url, body: JSON.parse(String(init?.body)) });
    const reply = url.endsWith("/link/hello") ? { ...vector.hello_reply, confirm } : vector.answer.reply;
    return new Response(JSON.stringify(reply), { status: 200 });
  };
  return { fetcher, requests };
}

/** The vector's client key pair and nonce over the given fetcher. */
export async function vectorClient(fetcher: LinkOptions["fetcher"]): Promise<LinkOptions> {
  const subtle = globalThis.crypto.subtle;
  const pub = hex(vector.handshake.cpub);
  const jwk = { kty: "EC", crv: "P-256", d: url64(hex(vector.inputs.client_private)), x: url64(pub.slice(1, 33)), y: url64(pub.slice(33)) };
  const privateKey = await subtle.importKey("jwk", jwk, { name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"]);
  const publicKey = await subtle.importKey("raw", pub, { name: "ECDH", namedCurve: "P-256" }, true, []);
  return { fetcher, keyPair: { privateKey, publicKey }, random: () => hex(vector.inputs.cnonce) };
}
