// The frame's update checker: a first check soon after start, then every 15 minutes, again when
// the page comes back after 5 minutes, and at once on "tovik:check-updates". An automatic check
// offers each version once, remembered across starts (a manual check always shows it); eight
// automatic failures in a row send one notice.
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
/** Where the last version offered is kept, so a restart does not offer it again. */
export const OFFERED_VERSION_KEY = "tovik-sf-update-offered";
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
  /** The last version offered, kept across starts; by default the page's storage. */
  offered?: { read(): string | null; write(version: string): void };
}

export class UpdateChecker {
  private readonly call: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  private readonly now: () => number;
  private readonly offered: { read(): string | null; write(version: string): void };
  private lastSuccess = 0;
  private lastBegun = 0;
  private failures = 0;

  constructor(private readonly options: UpdateCheckerOptions) {
    this.call = options.call ?? ((name, args) => callCommand(name, args ?? {}));
    this.now = options.now ?? (() => Date.now());
    this.offered = options.offered ?? {
      read: () => storedText(OFFERED_VERSION_KEY),
      write: (version) => storeText(OFFERED_VERSION_KEY, version),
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
    // "Later" means later: a version already offered comes back only when asked for.
    const show = manual || this.offered.read() !== offered.version;
    if (show) {
      this.offered.write(offered.version);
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
