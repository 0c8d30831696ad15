// The page's one way into the program: a command name and JSON arguments, answered with the
// command's JSON reply or a failure whose message is the program's text. In the desktop program
// the call goes through the shell's script message handler, which answers each message once.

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

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}

export async function callCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
  bridge: ShellBridge | undefined = shellBridge(),
): Promise<T> {
  if (!bridge) throw new CommandError(`webBackend does not implement "${name}"`);
  let reply: unknown;
  try {
    reply = await bridge.postMessage({ cmd: name, args });
  } catch (error) {
    throw new CommandError(errorText(error));
  }
  // A handler that never answered resolves with undefined: the command had no value.
  return (reply === undefined ? null : reply) as T;
}

/** Tells the shell that the page can take events now. */
export async function reportReady(bridge: ShellBridge | undefined = shellBridge()): Promise<void> {
  if (!bridge) return;
  await bridge.postMessage({ ready: true });
}
