// Tests only: the program behind the page's bridge, answering each command from a script.

type Reply = unknown | ((args: Record<string, unknown>) => unknown);

// The program behind the bridge: one scripted reply (or failure) per command.
export function installProgram(replies: Record<string, Reply>) {
  const sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const bridge = {
    postMessage: async (message: unknown) => {
      const call = message as { cmd: string; args: Record<string, unknown> };
      sent.push(call);
      if (!(call.cmd in replies)) throw new Error(`Command ${call.cmd} not found`);
      const reply = replies[call.cmd];
      const value = typeof reply === "function" ? (reply as (a: Record<string, unknown>) => unknown)(call.args) : reply;
      if (value instanceof Error) throw value;
      return value;
    },
  };
  (globalThis as Record<string, unknown>).webkit = { messageHandlers: { tovik: bridge } };
  return sent;
}
