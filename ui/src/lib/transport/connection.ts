// The phone and browser connection screens' rules: the typed server address, local addresses,
// the pending browser sign-in, the sign-in answer in the address fragment, stale waits, and what
// the start-time reconnection tries.

import { isMakerAddress } from "./remote";
import { storedText } from "../state/storage";
import { FLEET_URL_KEY, LINK_CODE_KEY } from "../state/transportMode";

export const PENDING_SIGN_IN_KEY = "toviksf.phone.oauth.pending";
export const SESSION_ONLY_KEY = "toviksf.phone.sessionOnly";
export const MOBILE_MODE_KEY = "toviksf_mobile_mode";
export { FLEET_URL_KEY, LINK_CODE_KEY } from "../state/transportMode";
export const PENDING_LIFETIME_MS = 300_000;

const hostOf = (address: string) =>
  address
    .trim()
    .replace(/^[a-z][a-z0-9+.-]*:\/\//i, "")
    .split(/[/:]/)[0]
    .toLowerCase();

/** Loopback, ".local", or a private IPv4 address (10/8, 127/8, 192.168/16, 172.16/12). */
export function isLocalAddress(address: string): boolean {
  const host = hostOf(address);
  if (host === "localhost" || host.endsWith(".local")) return true;
  const parts = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host)?.slice(1).map(Number);
  if (!parts || parts.some((p) => p > 255)) return false;
  const [a, b] = parts;
  return a === 10 || a === 127 || (a === 192 && b === 168) || (a === 172 && b >= 16 && b <= 31);
}

/** Trimmed, no trailing "/", and a scheme: http for a local address, https for any other. */
export function normalisedAddress(typed: string): string {
  const address = typed.trim().replace(/\/+$/, "");
  if (address === "" || /^https?:\/\//i.test(address)) return address;
  return `${isLocalAddress(address) ? "http" : "https"}://${address}`;
}

export const isMakerHost = (address: string, makerHost: string) => isMakerAddress(normalisedAddress(address), makerHost);

export interface PendingSignIn {
  sessionId: string;
  at: number;
}

/** The stored browser sign-in, only while at most five minutes old and not in the future. */
export function pendingSignIn(text: string | null, now: number = Date.now()): PendingSignIn | null {
  try {
    const value = JSON.parse(text ?? "null") as Partial<PendingSignIn> | null;
    if (!value || typeof value.sessionId !== "string" || value.sessionId === "" || typeof value.at !== "number") return null;
    const age = now - value.at;
    return age >= 0 && age <= PENDING_LIFETIME_MS ? { sessionId: value.sessionId, at: value.at } : null;
  } catch {
    return null;
  }
}

/** The sign-in answer in the address fragment, and the fragment without it. */
export function fragmentSignIn(hash: string): { token: string | null; error: string | null; rest: string } {
  const params = new URLSearchParams(hash.replace(/^#/, ""));
  const token = params.get("auth_token");
  const error = params.get("auth_error");
  params.delete("auth_token");
  params.delete("auth_error");
  const rest = params.toString();
  return { token, error, rest: rest === "" ? "" : `#${rest}` };
}

/** Numbers each wait for the browser sign-in, so a cancelled or replaced one drops its answer. */
export class SignInWaits {
  private current = 0;
  begin(): number {
    return ++this.current;
  }
  cancel(): void {
    this.current++;
  }
  stillCurrent(wait: number): boolean {
    return wait === this.current;
  }
}

export type MobileMode = "local" | "link" | "remote" | null;

/** The connection the last successful pairing or remote connection saved, as the reconnection reads it. */
export const savedConnection = () => ({ address: storedText(FLEET_URL_KEY) ?? "", code: storedText(LINK_CODE_KEY) ?? "" });

/** What the start-time reconnection tries for the saved connection, if anything. */
export function reconnection(
  mode: MobileMode,
  saved: { address: string; code: string },
  state: { signedIn: boolean; transport: string },
  makerHost: string,
): { kind: "link" | "fleet"; address: string; code?: string } | null {
  if (saved.address === "") return null;
  const maker = isMakerHost(saved.address, makerHost);
  if (mode === "link") {
    if (state.transport === "link" || saved.code === "" || maker) return null;
    return { kind: "link", address: saved.address, code: saved.code };
  }
  if (mode === "remote") {
    if (!state.signedIn || state.transport !== "local") return null;
    if (maker) return { kind: "fleet", address: saved.address };
    return saved.code !== "" ? { kind: "link", address: saved.address, code: saved.code } : null;
  }
  return null;
}
