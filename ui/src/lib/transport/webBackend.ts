// The browser backend: what the local transport answers in a plain browser, without the program.
// A JSON client of the maker's web service at the page's own origin, plus harmless answers for
// the commands a browser cannot carry out.

import { jsonRequest, type Fetcher } from "./jsonRequest";

export class ApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = "ApiError";
  }
}

export class UnsupportedInBrowser extends Error {
  constructor(command: string, reason: string) {
    super(`"${command}" is not available in a browser: ${reason}.`);
    this.name = "UnsupportedInBrowser";
  }
}

const UNSUPPORTED: Readonly<Record<string, string>> = {
  set_auto_start_windows: "it starts a program on a PC",
  export_backup: "it writes a file to disk",
  import_backup: "it reads a file from disk",
  open_logs_folder: "it opens a folder on a PC",
  send_error_report: "it attaches this machine's log files",
};

const APP_SETTINGS_KEY = "toviksf_app_settings";

type Args = Record<string, unknown>;

interface BackendState {
  token: string | null;
  record: { signed_in: boolean; email: string } | null;
}

const state: BackendState = { token: null, record: null };
let fetcher: Fetcher = (input, init) => fetch(input, init);

/** Replaces the network (tests); `undefined` restores fetch and forgets the sign-in. */
export function setWebBackendFetch(next: Fetcher | undefined): void {
  fetcher = next ?? ((input, init) => fetch(input, init));
  state.token = null;
  state.record = null;
}

function request(method: string, path: string, body?: unknown): Promise<unknown> {
  return jsonRequest(
    fetcher,
    { method, url: path, body, token: state.token, credentials: "include" },
    (f) => new ApiError(f.message, f.status),
  );
}

const field = (value: unknown, name: string): unknown =>
  value && typeof value === "object" ? (value as Record<string, unknown>)[name] : undefined;
const text = (value: unknown): string => (typeof value === "string" ? value : "");

function signedIn(email: string) {
  state.record = { signed_in: true, email };
  return state.record;
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

const SIGNED_OUT = { signed_in: false, email_verified: false, has_password: false, mail_configured: false };

export async function webBackend(name: string, args: Args): Promise<unknown> {
  if (Object.hasOwn(UNSUPPORTED, name)) throw new UnsupportedInBrowser(name, UNSUPPORTED[name]);
  switch (name) {
    case "account_login": {
      const reply = await request("POST", "/api/auth/login", {
        email: args.email,
        password: args.password,
        remember: args.remember === true,
      });
      const token = text(field(reply, "token"));
      if (!token) throw new ApiError("login did not return a token", 500);
      state.token = token;
      return signedIn(text(args.email));
    }
    case "account_sign_out":
      state.token = null;
      state.record = null;
      await request("POST", "/api/auth/logout").catch(() => {});
      return null;
    case "adopt_session": {
      const token = text(args.token);
      if (!token) throw new ApiError("no token to adopt", 400);
      state.token = token;
      const me = await request("GET", "/api/auth/me").catch(() => null);
      return signedIn(text(field(field(me, "user"), "email")) || text(field(me, "email")));
    }
    case "try_resume_session":
      try {
        const reply = await request("POST", "/api/auth/refresh");
        const token = text(field(reply, "token"));
        if (!token) return null;
        state.token = token;
        return signedIn(text(field(field(reply, "user"), "email")) || text(field(reply, "email")));
      } catch (error) {
        if (error instanceof ApiError && error.status === 401) return null;
        throw error;
      }
    case "account_register": {
      const reply = await request("POST", "/api/auth/register", {
        email: args.email,
        password: args.password,
        locale: args.locale,
      });
      const token = text(field(reply, "token"));
      if (token) state.token = token;
      return { email: text(args.email), verification: text(field(reply, "verification")) || "unknown" };
    }
    case "account_me": {
      if (!state.token) return SIGNED_OUT;
      try {
        const reply = await request("GET", "/api/auth/me");
        const user = field(reply, "user");
        return {
          signed_in: true,
          email: field(user, "email"),
          display_name: field(user, "display_name"),
          email_verified: field(user, "email_verified"),
          provider: field(user, "provider"),
          has_password: field(user, "has_password"),
          mail_configured: field(reply, "mail_configured"),
        };
      } catch (error) {
        if (!(error instanceof ApiError) || error.status !== 401) throw error;
        state.token = null;
        state.record = null;
        return SIGNED_OUT;
      }
    }
    case "account_resend_verification": {
      const reply = await request("POST", "/api/auth/resend-verification", { locale: args.locale });
      return text(field(reply, "verification")) || "sent";
    }
    case "account_set_display_name": {
      const reply = await request("POST", "/api/auth/profile", { display_name: args.name });
      return field(reply, "display_name") ?? null;
    }
    case "account_set_password":
    case "set_account_password": {
      const current = args.currentPassword ?? args.current_password;
      const body: Args = { password: args.password };
      if (current !== undefined) body.current_password = current;
      const reply = await request("POST", "/api/auth/set-password", body);
      return name === "set_account_password" ? reply : null;
    }
    case "get_account_token":
      return state.token;
    case "get_app_settings":
      try {
        const held = storage()?.getItem(APP_SETTINGS_KEY);
        const parsed: unknown = held ? JSON.parse(held) : {};
        return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {};
      } catch {
        return {};
      }
    case "save_app_settings":
      try {
        storage()?.setItem(APP_SETTINGS_KEY, JSON.stringify(args.settings ?? {}));
      } catch {
        // A browser without storage keeps the settings for this page only.
      }
      return null;
    case "check_update":
    case "notify_update":
    case "notify_update_check_failed":
    case "clear_logs":
      return null;
    case "get_logs":
      return [];
    case "read_full_log":
      return "";
    case "install_update":
      globalThis.location?.reload();
      return null;
    default:
      throw new Error(`webBackend does not implement "${name}"`);
  }
}
