// The link transport: a phone drives a desktop installation's link server on the local network.
// A hello agrees P-256 keys and mixes in the pairing code (HKDF-SHA-256); each call is sealed with
// AES-256-GCM under the session's keys and the first one carries the client's proof. Only the
// phone shell pairs; the desktop program offers its own link server instead.

import LABEL_TEXT from "../../../../data/link_label.txt?raw";
import { jsonRequest, type Fetcher } from "./jsonRequest";

/** The protocol label both ends mix into every derived key. */
export const LINK_LABEL = LABEL_TEXT.trim();

export const LINK_VERSION_MISMATCH = "This app and that server speak different versions of the link.";
export const LINK_CODE_REFUSED =
  "That server did not accept the pairing code. Check the code shown on the machine running the server, or make a new one there.";

export class LinkError extends Error {
  constructor(
    message: string,
    readonly status = 0,
    /** The seconds the server asked to wait before a new try, when it said. */
    readonly retryAfter?: number,
  ) {
    super(message);
    this.name = "LinkError";
  }
}

export interface LinkOptions {
  fetcher?: Fetcher;
  subtle?: SubtleCrypto;
  random?: (bytes: number) => Bytes;
  /** A fixed key pair (known-answer checks); a fresh one otherwise. */
  keyPair?: CryptoKeyPair;
  /** Told before each wait for a new try of a refused request, so the user sees why it takes longer. */
  onRetry?: (retry: LinkRetry) => void;
  /** How a wait is taken (tests make it instant). */
  sleep?: (ms: number) => Promise<void>;
}

export interface LinkRetry {
  /** 1 for the first new try. */
  attempt: number;
  of: number;
  seconds: number;
  reason: string;
}

// A busy server (every place taken, a flood of hellos) says when to come back; a few tries at its
// pace ride out a short burst, and the bound keeps a long one from hiding the error.
export const LINK_RETRIES = 3;
const LONGEST_RETRY_WAIT_S = 10;

interface Direction {
  key: CryptoKey;
  prefix: Bytes;
}

export interface LinkKeys {
  c2s: Direction;
  s2c: Direction;
  confirm: CryptoKey;
}

// WebCrypto takes buffers backed by a plain ArrayBuffer.
type Bytes = Uint8Array<ArrayBuffer>;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function subtleOf(options: LinkOptions): SubtleCrypto {
  return options.subtle ?? globalThis.crypto.subtle;
}

function randomBytes(options: LinkOptions, count: number): Bytes {
  return options.random ? options.random(count) : globalThis.crypto.getRandomValues(new Uint8Array(count));
}

export function toBase64(bytes: Bytes): string {
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);
}

export function fromBase64(text: string): Bytes {
  const raw = atob(text);
  return Uint8Array.from(raw, (c) => c.charCodeAt(0));
}

function concat(...parts: Bytes[]): Bytes {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** The server did not prove it holds the code: a wrong code, or one the server has replaced. */
export const isCodeRefused = (error: unknown) => error instanceof LinkError && error.message === LINK_CODE_REFUSED;

/** The code's ASCII letters and digits, letters in capitals: what the server keeps of a code too. */
export function normalizeCode(code: string): string {
  return code.replace(/[^A-Za-z0-9]/g, "").toUpperCase();
}

/** Equal length and no differing byte, looking at every byte. */
function sameBytes(a: Bytes, b: Bytes): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i] ^ b[i];
  return diff === 0;
}

/** The five outputs of the key schedule from the shared secret, the code and both nonces. */
export async function deriveLinkKeys(
  subtle: SubtleCrypto,
  shared: Bytes,
  code: string,
  cnonce: Bytes,
  snonce: Bytes,
): Promise<LinkKeys> {
  const material = await subtle.importKey("raw", concat(shared, encoder.encode(normalizeCode(code))), "HKDF", false, [
    "deriveBits",
  ]);
  const salt = concat(cnonce, snonce);
  const expand = async (name: string, bytes: number) =>
    new Uint8Array(
      await subtle.deriveBits(
        { name: "HKDF", hash: "SHA-256", salt, info: encoder.encode(`${LINK_LABEL}/${name}`) },
        material,
        bytes * 8,
      ),
    );
  const aes = async (raw: Bytes) => subtle.importKey("raw", raw, "AES-GCM", false, ["encrypt", "decrypt"]);
  return {
    c2s: { key: await aes(await expand("c2s-key", 32)), prefix: await expand("c2s-nonce", 4) },
    s2c: { key: await aes(await expand("s2c-key", 32)), prefix: await expand("s2c-nonce", 4) },
    confirm: await subtle.importKey("raw", await expand("confirm", 32), { name: "HMAC", hash: "SHA-256" }, false, [
      "sign",
    ]),
  };
}

export async function linkProof(
  subtle: SubtleCrypto,
  keys: LinkKeys,
  role: "client" | "server",
  cpub: Bytes,
  spub: Bytes,
): Promise<Bytes> {
  return new Uint8Array(await subtle.sign("HMAC", keys.confirm, concat(encoder.encode(role), cpub, spub)));
}

function nonce(direction: Direction, counter: number): Bytes {
  const out = new Uint8Array(12);
  out.set(direction.prefix, 0);
  new DataView(out.buffer).setBigUint64(4, BigInt(counter));
  return out;
}

export async function sealLink(
  subtle: SubtleCrypto,
  direction: Direction,
  counter: number,
  sid: string,
  plain: string,
): Promise<Bytes> {
  return new Uint8Array(
    await subtle.encrypt(
      { name: "AES-GCM", iv: nonce(direction, counter), additionalData: encoder.encode(sid), tagLength: 128 },
      direction.key,
      encoder.encode(plain),
    ),
  );
}

export async function openLink(
  subtle: SubtleCrypto,
  direction: Direction,
  counter: number,
  sid: string,
  sealed: Bytes,
): Promise<string> {
  const plain = await subtle.decrypt(
    { name: "AES-GCM", iv: nonce(direction, counter), additionalData: encoder.encode(sid), tagLength: 128 },
    direction.key,
    sealed,
  );
  return decoder.decode(plain);
}

interface HelloReply {
  v?: unknown;
  sid?: unknown;
  spub?: unknown;
  snonce?: unknown;
  confirm?: unknown;
}

interface CallAnswer {
  ok?: unknown;
  data?: unknown;
  error?: unknown;
}

/** One paired session; `call` is the link transport of `callCommand`. */
export class LinkSession {
  private counter = 0;
  private proofSent = false;

  constructor(
    readonly address: string,
    readonly sid: string,
    private readonly keys: LinkKeys,
    private readonly proof: string,
    private readonly options: LinkOptions,
  ) {}

  readonly call = async (name: string, args: Record<string, unknown>): Promise<unknown> => {
    const subtle = subtleOf(this.options);
    // Taken when sealed, so calls in flight at once never share a counter.
    const ctr = this.counter++;
    const withProof = !this.proofSent;
    const plain = JSON.stringify(withProof ? { confirm: this.proof, cmd: name, args } : { cmd: name, args });
    const sealed = await sealLink(subtle, this.keys.c2s, ctr, this.sid, plain);
    const reply = (await post(this.options, `${this.address}/link/rpc`, {
      sid: this.sid,
      ctr,
      data: toBase64(sealed),
    })) as { ctr?: unknown; data?: unknown } | null;
    if (typeof reply?.ctr !== "number" || typeof reply.data !== "string") throw new LinkError("the link's answer is not readable");
    const answer = JSON.parse(
      await openLink(subtle, this.keys.s2c, reply.ctr, this.sid, fromBase64(reply.data)),
    ) as CallAnswer;
    // The server has the proof once a call came back; until then every call carries it.
    if (withProof) this.proofSent = true;
    if (answer.ok !== true) throw new LinkError(typeof answer.error === "string" ? answer.error : "the call failed");
    return answer.data ?? null;
  };
}

const triesAgain = (error: unknown): error is LinkError & { retryAfter: number } =>
  error instanceof LinkError && (error.status === 503 || error.status === 429) && error.retryAfter !== undefined;

// A refusal with a Retry-After was turned away before the server read the body, so the same
// sealed call may go again: its counter was not used.
async function post(options: LinkOptions, url: string, body: unknown): Promise<unknown> {
  const fetcher = options.fetcher ?? ((input, init) => globalThis.fetch(input, init));
  const sleep = options.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  for (let attempt = 1; ; attempt++) {
    try {
      return await jsonRequest(
        fetcher,
        { method: "POST", url, body, credentials: "omit" },
        (failure) => new LinkError(failure.message, failure.status, failure.retryAfter),
      );
    } catch (error) {
      if (!triesAgain(error) || attempt > LINK_RETRIES) throw error;
      const seconds = Math.min(error.retryAfter, LONGEST_RETRY_WAIT_S);
      options.onRetry?.({ attempt, of: LINK_RETRIES, seconds, reason: error.message });
      await sleep(seconds * 1000);
    }
  }
}

/** Pairs with the link server at `address` ("http://host:port") under the typed code. */
export async function pairLink(address: string, code: string, options: LinkOptions = {}): Promise<LinkSession> {
  const subtle = subtleOf(options);
  const base = address.trim().replace(/\/+$/, "");
  const pair =
    options.keyPair ?? ((await subtle.generateKey({ name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"])) as CryptoKeyPair);
  const cpub = new Uint8Array(await subtle.exportKey("raw", pair.publicKey));
  const cnonce = randomBytes(options, 16);
  const reply = (await post(options, `${base}/link/hello`, { v: 1, cpub: toBase64(cpub), cnonce: toBase64(cnonce) })) as
    | HelloReply
    | null;
  if (reply?.v !== 1) throw new LinkError(LINK_VERSION_MISMATCH);
  if (typeof reply.sid !== "string" || typeof reply.spub !== "string" || typeof reply.snonce !== "string" || typeof reply.confirm !== "string")
    throw new LinkError("the link server's hello is not readable");
  const spub = fromBase64(reply.spub);
  const serverKey = await subtle.importKey("raw", spub, { name: "ECDH", namedCurve: "P-256" }, false, []);
  const shared = new Uint8Array(await subtle.deriveBits({ name: "ECDH", public: serverKey }, pair.privateKey, 256));
  const keys = await deriveLinkKeys(subtle, shared, code, cnonce, fromBase64(reply.snonce));
  shared.fill(0);
  const expected = await linkProof(subtle, keys, "server", cpub, spub);
  if (!sameBytes(expected, fromBase64(reply.confirm))) throw new LinkError(LINK_CODE_REFUSED);
  const proof = toBase64(await linkProof(subtle, keys, "client", cpub, spub));
  return new LinkSession(base, reply.sid, keys, proof, options);
}
