// The frame's update checker: a first check soon after start, then every 15 minutes, again when
// the page comes back after 5 minutes, and at once on "tovik:check-updates". An automatic check
// offers a version again only when it differs from the one last noticed or that notice is 8 hours
// old, remembered across starts (a manual check always shows it); eight automatic failures in a
// row send one notice.
// The desktop and the browser ask the program; the Android app reads the maker's release list.

import { callCommand } from "./commands";
import { storedText, storeText } from "../state/storage";

export interface OfferedUpdate {
  version: string;
  current_version?: string;
  date?: string;
  notes?: string;
  /** The Android app's file to download instead of an installer run by the program. */
  download?: { url: string; size: number | null };
}

export type CheckResult =
  | { status: "checking" }
  | { status: "uptodate" }
  | { status: "available"; version: string }
  | { status: "error"; message: string };

export const FIRST_CHECK_MS = 3_000;
export const CHECK_EVERY_MS = 900_000;
export const RECHECK_AFTER_MS = 300_000;
/** Where the last version offered and when are kept, so a restart does not offer it again at once. */
export const OFFERED_VERSION_KEY = "tovik-sf-update-offered";
export const OFFERED_AT_KEY = "tovik-sf-update-offered-at";
/** How long an offered version stays quiet before an automatic check offers it again. */
export const OFFER_AGAIN_AFTER_MS = 8 * 3_600_000;
export const FAILURES_BEFORE_NOTICE = 8;
const NO_REACH = "Could not reach the update server.";

export interface UpdateCheckerOptions {
  call?: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  now?: () => number;
  onOffer: (update: OfferedUpdate) => void;
  onResult?: (result: CheckResult) => void;
  /** Where a check looks; by default the program's `check_update`. */
  source?: () => Promise<OfferedUpdate | null>;
  /** Whether an automatic offer asks the program for a desktop notice (not on a phone). */
  notifyOffers?: boolean;
  /** The phone counts the time for a check on return from the last check begun, not the last success. */
  sinceLastBegun?: boolean;
  /** The last version offered and when, kept across starts; by default the page's storage. */
  offered?: OfferedStore;
}

/** The last update noticed: its version and the time of the notice (ms; 0 when unknown). */
export interface Noticed {
  version: string;
  at: number;
}
export interface OfferedStore {
  read(): Noticed | null;
  write(noticed: Noticed): void;
}

export class UpdateChecker {
  private readonly call: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  private readonly now: () => number;
  private readonly offered: OfferedStore;
  private lastSuccess = 0;
  private lastBegun = 0;
  private failures = 0;

  constructor(private readonly options: UpdateCheckerOptions) {
    this.call = options.call ?? ((name, args) => callCommand(name, args ?? {}));
    this.now = options.now ?? (() => Date.now());
    this.offered = options.offered ?? {
      read: () => {
        const version = storedText(OFFERED_VERSION_KEY);
        // A version kept without its time (or with one that cannot be read) counts as long ago.
        const at = Number(storedText(OFFERED_AT_KEY) ?? "");
        return version === null ? null : { version, at: Number.isFinite(at) ? at : 0 };
      },
      write: ({ version, at }) => {
        storeText(OFFERED_VERSION_KEY, version);
        storeText(OFFERED_AT_KEY, String(at));
      },
    };
  }

  async check(manual: boolean): Promise<void> {
    if (manual) this.options.onResult?.({ status: "checking" });
    this.lastBegun = this.now();
    let offered: OfferedUpdate | null;
    try {
      offered = this.options.source
        ? await this.options.source()
        : ((await this.call("check_update")) as OfferedUpdate | null);
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error ?? "");
      // A failure without words still names what went wrong, in the page and in the notice.
      const reason = text || NO_REACH;
      if (manual) {
        this.options.onResult?.({ status: "error", message: reason });
        return;
      }
      this.failures += 1;
      if (this.failures === FAILURES_BEFORE_NOTICE)
        void this.call("notify_update_check_failed", { reason }).catch(() => {});
      return;
    }
    this.failures = 0;
    this.lastSuccess = this.now();
    if (!offered || typeof offered.version !== "string") {
      if (manual) this.options.onResult?.({ status: "uptodate" });
      return;
    }
    // "Later" means later: the same version comes back by itself only after 8 hours.
    const last = this.offered.read();
    const now = this.now();
    const show = manual || last === null || last.version !== offered.version || now - last.at >= OFFER_AGAIN_AFTER_MS;
    if (show) {
      this.offered.write({ version: offered.version, at: now });
      this.options.onOffer(offered);
      if (!manual && this.options.notifyOffers !== false) void this.call("notify_update", { version: offered.version }).catch(() => {});
    }
    if (manual) this.options.onResult?.({ status: "available", version: offered.version });
  }

  /** Whether a return to the page should check again. */
  dueOnReturn(): boolean {
    return this.now() - (this.options.sinceLastBegun ? this.lastBegun : this.lastSuccess) >= RECHECK_AFTER_MS;
  }

  /** Runs the schedule in a page; answers a function that stops it. */
  start(target: Window | undefined = globalThis.window): () => void {
    const first = setTimeout(() => void this.check(false), FIRST_CHECK_MS);
    const every = setInterval(() => void this.check(false), CHECK_EVERY_MS);
    const onReturn = () => {
      if (globalThis.document?.visibilityState !== "hidden" && this.dueOnReturn()) void this.check(false);
    };
    const onManual = () => void this.check(true);
    target?.addEventListener("focus", onReturn);
    target?.document?.addEventListener("visibilitychange", onReturn);
    target?.addEventListener("tovik:check-updates", onManual);
    return () => {
      clearTimeout(first);
      clearInterval(every);
      target?.removeEventListener("focus", onReturn);
      target?.document?.removeEventListener("visibilitychange", onReturn);
      target?.removeEventListener("tovik:check-updates", onManual);
    };
  }
}
