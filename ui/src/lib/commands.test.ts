import { describe, expect, it } from "vitest";
import { callCommand, CommandError, reportReady, shellBridge, type ShellBridge } from "./commands";

function fakeBridge(answer: (message: unknown) => Promise<unknown>) {
  const sent: unknown[] = [];
  const bridge: ShellBridge = {
    postMessage(message) {
      sent.push(message);
      return answer(message);
    },
  };
  return { bridge, sent };
}

describe("callCommand", () => {
  it("sends the name and arguments and answers the reply", async () => {
    const { bridge, sent } = fakeBridge(async () => "2.29.1");
    await expect(callCommand("get_app_version", {}, bridge)).resolves.toBe("2.29.1");
    await callCommand("start_bot", { index: 2 }, bridge);
    expect(sent).toEqual([
      { cmd: "get_app_version", args: {} },
      { cmd: "start_bot", args: { index: 2 } },
    ]);
  });

  it("answers null for a reply without a value", async () => {
    const { bridge } = fakeBridge(async () => undefined);
    await expect(callCommand("clear_logs", undefined, bridge)).resolves.toBeNull();
  });

  it.each([
    ["an Error", new Error("Command nope not found")],
    ["a plain text", "Command nope not found"],
  ])("turns a refusal given as %s into the program's text", async (_kind, refusal) => {
    const { bridge } = fakeBridge(() => Promise.reject(refusal));
    const failure = callCommand("nope", {}, bridge);
    await expect(failure).rejects.toBeInstanceOf(CommandError);
    await expect(failure).rejects.toThrow(/^Command nope not found$/);
  });

  it("fails without a shell bridge", async () => {
    await expect(callCommand("poll", {}, undefined)).rejects.toThrow('webBackend does not implement "poll"');
  });
});

describe("bridge lookup", () => {
  it("finds the shell's handler and reports ready through it", async () => {
    const { bridge, sent } = fakeBridge(async () => null);
    const scope = { webkit: { messageHandlers: { tovik: bridge } } };
    expect(shellBridge(scope)).toBe(bridge);
    expect(shellBridge({})).toBeUndefined();
    await reportReady(bridge);
    expect(sent).toEqual([{ ready: true }]);
  });
});
