import { afterEach, describe, expect, it, vi } from "vitest";
import {
  callCommand,
  callCommandList,
  CommandError,
  reportReady,
  setTransport,
  setTransportMode,
  shellBridge,
  shellKind,
  type Args,
  type ShellBridge,
} from "./commands";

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
    await callCommand("stop_bot", { index: 2 }, bridge);
    expect(sent).toEqual([
      { cmd: "get_app_version", args: {} },
      { cmd: "stop_bot", args: { index: 2 } },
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
    await expect(callCommand<unknown>("poll", {}, undefined)).rejects.toThrow('webBackend does not implement "poll"');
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

describe("routing", () => {
  afterEach(() => {
    setTransportMode("local");
    setTransport("remote", undefined);
    setTransport("link", undefined);
  });

  it("sends always-local commands to the shell whatever the mode", async () => {
    const { bridge, sent } = fakeBridge(async () => "token-1");
    const remote = vi.fn(async () => "from remote");
    setTransport("remote", remote);
    setTransportMode("remote");
    await expect(callCommand("get_account_token", {}, bridge)).resolves.toBe("token-1");
    await expect(callCommand("poll", { index: 0 }, bridge)).resolves.toBe("from remote");
    expect(sent).toEqual([{ cmd: "get_account_token", args: {} }]);
    expect(remote).toHaveBeenCalledWith("poll", { index: 0 });
  });

  it.each([
    ["link", "this device is not linked to a server"],
    ["remote", "remote transport is not configured"],
  ] as const)("fails in %s mode before a transport is set", async (which, text) => {
    setTransportMode(which);
    await expect(callCommand<unknown>("poll", {}, undefined)).rejects.toThrow(text);
  });

  it("answers an empty list for a reply that is not one", async () => {
    const { bridge } = fakeBridge(async () => ({ not: "a list" }));
    await expect(callCommandList("get_characters", {}, bridge)).resolves.toEqual([]);
    const listing = fakeBridge(async () => [1, 2]);
    await expect(callCommandList("get_characters", {}, listing.bridge)).resolves.toEqual([1, 2]);
  });

  it("tells the shell kind from the bridge and the user agent", () => {
    const scope = { webkit: { messageHandlers: { tovik: fakeBridge(async () => null).bridge } } };
    expect(shellKind(scope, "Mozilla/5.0 (X11; Linux x86_64)")).toBe("desktop");
    expect(shellKind(scope, "Mozilla/5.0 (Linux; Android 14) Mobile")).toBe("mobile");
    expect(shellKind(scope, "Mozilla/5.0 (iPad; CPU OS 17_0)")).toBe("mobile");
    expect(shellKind({}, "Mozilla/5.0 (Linux; Android 14)")).toBe("browser");
  });
});

describe("arguments", () => {
  it("types each command's arguments from its row's columns", async () => {
    const sent: unknown[] = [];
    const bridge: ShellBridge = {
      postMessage(message) {
        sent.push(message);
        return Promise.resolve(null);
      },
    };
    const login: Args<"login_direct"> = { username: "a", password: "p", serverUrl: "https://s1.example" };
    // @ts-expect-error the index column is a number
    const wrong: Args<"get_game_state"> = { index: "0" };
    // @ts-expect-error a required column cannot be left out
    const missing: Args<"get_logs_since"> = {};
    // An optional column may be sent as null, a command without columns takes none.
    const optional: Args<"read_full_log"> = { maxBytes: null };
    const none: Args<"get_logs"> = {};
    await callCommand("get_game_state", { index: 3 }, bridge);
    expect(sent).toEqual([{ cmd: "get_game_state", args: { index: 3 } }]);
    expect([login, wrong, missing, optional, none]).toHaveLength(5);
  });
});
