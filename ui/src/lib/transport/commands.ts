// The page's one way into the program: a command name and JSON arguments, answered with the
// command's JSON reply or a failure whose message is the program's text. In the desktop program
// the call goes through the shell's script message handler, which answers each message once.
// Behind callCommand sit the transports: local (the shell's bridge, or the browser backend
// without one), and the link and remote transports once connected.

import type { CommandArgs } from "./commandArgs.generated";
import type { CommandReplies } from "./commandReplies.generated";
import { webBackend } from "./webBackend";

/** A command whose reply keys are generated from the program's own replies. */
export type TypedCommand = keyof CommandReplies;
/** That command's reply: the keys the program writes and the JSON types of their values. */
export type Reply<K extends TypedCommand> = CommandReplies[K];
/** A command's arguments as its row in commands.def reads them. */
export type Args<K extends string> = K extends keyof CommandArgs ? CommandArgs[K] : Record<string, unknown>;
/** The typed commands that answer a list, and one row of it. */
export type ListCommand = { [K in TypedCommand]: CommandReplies[K] extends ReadonlyArray<unknown> ? K : never }[TypedCommand];
export type ReplyRow<K extends ListCommand> = CommandReplies[K] extends ReadonlyArray<infer R> ? R : never;

export interface ShellBridge {
  postMessage(message: unknown): Promise<unknown>;
}

export const BRIDGE_NAME = "tovik";

/** A failed command; `message` is the text the program answered. */
export class CommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CommandError";
  }
}

type BridgeWindow = {
  webkit?: { messageHandlers?: Record<string, ShellBridge | undefined> };
};

export function shellBridge(scope: unknown = globalThis): ShellBridge | undefined {
  return (scope as BridgeWindow).webkit?.messageHandlers?.[BRIDGE_NAME];
}

/** The text of a failure, whatever was thrown. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}

export type TransportMode = "local" | "link" | "remote";
export type Transport = (name: string, args: Record<string, unknown>) => Promise<unknown>;

/** Commands about the device itself or the maker's web service: always the local transport. */
export const ALWAYS_LOCAL: ReadonlySet<string> = new Set([
  "sso_servers", "server_features", "account_sign_out", "account_login", "adopt_session",
  "try_resume_session", "set_account_password", "account_register", "account_me",
  "account_resend_verification", "account_set_display_name", "account_set_password", "oauth_start",
  "oauth_poll", "website_login_start", "models_status", "setting_findings", "get_account_token",
  "get_app_settings", "save_app_settings", "set_auto_start_windows", "export_backup", "import_backup",
  "check_update", "install_update", "notify_update", "notify_update_check_failed", "get_logs", "clear_logs",
  "read_full_log", "open_logs_folder", "send_error_report", "twitch_status", "twitch_open", "twitch_close",
  "twitch_viewer_open", "twitch_embed_sync", "twitch_embed_hide", "twitch_embed_close",
  "twitch_embed_navigate", "twitch_embed_state", "twitch_logout", "twitch_link_open", "twitch_link_close",
  "twitch_link_open_now", "twitch_multi_play", "twitch_multi_sync", "twitch_multi_hide",
  "twitch_multi_close", "twitch_multi_close_all", "twitch_multi_navigate", "twitch_multi_state",
  "account_role", "marketplace_list", "marketplace_preview", "marketplace_vote", "marketplace_status",
  "marketplace_report", "marketplace_hide", "marketplace_warn", "marketplace_ban_author",
  "marketplace_delete", "marketplace_ack_warning", "marketplace_warnings", "marketplace_update",
  "marketplace_publish_config", "get_logs_since", "get_module_catalogue", "link_status", "link_start",
  "link_stop", "link_new_code",
]);

const NOT_CONNECTED: Record<Exclude<TransportMode, "local">, string> = {
  link: "this device is not linked to a server",
  remote: "remote transport is not configured",
};

let mode: TransportMode = "local";
const transports: Partial<Record<Exclude<TransportMode, "local">, Transport>> = {};

export function transportMode(): TransportMode {
  return mode;
}

/** Switches the transport; a link or remote transport answers once `setTransport` gave it. */
export function setTransportMode(next: TransportMode): void {
  mode = next;
}

export function setTransport(which: Exclude<TransportMode, "local">, transport: Transport | undefined): void {
  transports[which] = transport;
}

export type ShellKind = "desktop" | "mobile" | "browser";

/** Which shell the page runs in, decided afresh from the environment on each call. */
export function shellKind(scope: unknown = globalThis, userAgent: string = globalThis.navigator?.userAgent ?? ""): ShellKind {
  if (!shellBridge(scope)) return "browser";
  return /iPhone|iPad|iPod|Android/i.test(userAgent) ? "mobile" : "desktop";
}

export function isAndroid(userAgent: string = globalThis.navigator?.userAgent ?? ""): boolean {
  return userAgent.includes("Android");
}

/**
 * A name the untyped overloads take: a typed command's name only with an explicit reply type (then
 * the name is not inferred), so a typed command with wrong arguments fails instead of answering
 * `unknown`. A name whose arguments are generated still has them checked.
 */
type UntypedName<K extends string> = K extends TypedCommand ? never : unknown;

/**
 * A typed command's reply is its generated type, so a key the program renamed fails the page's
 * build; any other command answers what the caller names (unknown by default).
 */
export function callCommand<K extends TypedCommand>(name: K, args?: Args<K>, bridge?: ShellBridge): Promise<Reply<K>>;
export function callCommand<T = unknown, K extends string = string>(name: K & UntypedName<K>, args?: Args<K>, bridge?: ShellBridge): Promise<T>;
export async function callCommand(
  name: string,
  args: Record<string, unknown> = {},
  bridge: ShellBridge | undefined = shellBridge(),
): Promise<unknown> {
  if (mode !== "local" && !ALWAYS_LOCAL.has(name)) {
    const transport = transports[mode];
    if (!transport) throw new CommandError(NOT_CONNECTED[mode]);
    try {
      return await transport(name, args ?? {});
    } catch (error) {
      throw error instanceof CommandError ? error : new CommandError(errorText(error));
    }
  }
  if (!bridge) {
    try {
      return await webBackend(name, args ?? {});
    } catch (error) {
      throw error instanceof Error && error.name !== "Error" ? error : new CommandError(errorText(error));
    }
  }
  let reply: unknown;
  try {
    reply = await bridge.postMessage({ cmd: name, args });
  } catch (error) {
    throw new CommandError(errorText(error));
  }
  // A handler that never answered resolves with undefined: the command had no value.
  return reply === undefined ? null : reply;
}

/** The reply when it is a list, else an empty list (character and overview lists). */
export function callCommandList<K extends ListCommand>(name: K, args?: Args<K>, bridge?: ShellBridge): Promise<ReplyRow<K>[]>;
export function callCommandList<T = unknown, K extends string = string>(name: K & UntypedName<K>, args?: Args<K>, bridge?: ShellBridge): Promise<T[]>;
export async function callCommandList(
  name: string,
  args: Record<string, unknown> = {},
  bridge: ShellBridge | undefined = shellBridge(),
): Promise<unknown[]> {
  const reply = await callCommand<unknown>(name, args, bridge);
  return Array.isArray(reply) ? (reply as unknown[]) : [];
}

/** Tells the shell that the page can take events now. */
export async function reportReady(bridge: ShellBridge | undefined = shellBridge()): Promise<void> {
  if (!bridge) return;
  await bridge.postMessage({ ready: true });
}
