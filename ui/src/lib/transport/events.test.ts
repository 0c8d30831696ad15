import { afterEach, describe, expect, it } from "vitest";
import { deliver, emit, emitTo, installEventReceiver, listen, once, subscribe } from "./events";

describe("events from the program", () => {
  it("reach the handlers of their name with the payload parsed, until they unlisten", () => {
    const seen: unknown[] = [];
    const stop = listen("twitch://status", (payload) => seen.push(payload));
    deliver("twitch://status", '{"live":true}');
    deliver("other", '{"live":false}');
    deliver("twitch://status", "not json");
    stop();
    deliver("twitch://status", '{"live":false}');
    expect(seen).toEqual([{ live: true }]);
  });

  it("install the receiver the shell calls", () => {
    const scope: Record<string, unknown> = {};
    installEventReceiver(scope);
    expect(scope.__tovikDeliver).toBe(deliver);
  });
});

describe("subscriptions with the shell's event service", () => {
  type Sent = { cmd: string; args: Record<string, unknown> };
  function installShell() {
    const sent: Sent[] = [];
    let nextId = 40;
    const bridge = {
      postMessage: async (message: unknown) => {
        const call = message as Sent;
        sent.push(call);
        return call.cmd === "plugin:event|listen" ? nextId++ : null;
      },
    };
    (globalThis as Record<string, unknown>).webkit = { messageHandlers: { tovik: bridge } };
    return sent;
  }
  afterEach(() => delete (globalThis as Record<string, unknown>).webkit);

  it("register, receive {event, id, payload} and unregister", async () => {
    const sent = installShell();
    const seen: unknown[] = [];
    const stop = await subscribe("tovik://resized", (e) => seen.push(e), "main");
    deliver("tovik://resized", '{"width":900}');
    stop();
    stop();
    deliver("tovik://resized", '{"width":901}');
    expect(seen).toEqual([{ event: "tovik://resized", id: 40, payload: { width: 900 } }]);
    expect(sent).toEqual([
      {
        cmd: "plugin:event|listen",
        args: { event: "tovik://resized", target: { kind: "AnyLabel", label: "main" }, handler: expect.any(Number) },
      },
      { cmd: "plugin:event|unlisten", args: { event: "tovik://resized", eventId: 40 } },
    ]);
  });

  it("once delivers one event; emit and emitTo name their targets", async () => {
    const sent = installShell();
    const seen: unknown[] = [];
    await once("ping", (e) => seen.push(e.payload));
    deliver("ping", "1");
    deliver("ping", "2");
    expect(seen).toEqual([1]);
    await emit("ping", { a: 1 });
    await emitTo("main", "ping");
    expect(sent.slice(-2)).toEqual([
      { cmd: "plugin:event|emit", args: { event: "ping", payload: { a: 1 } } },
      { cmd: "plugin:event|emit_to", args: { target: { kind: "AnyLabel", label: "main" }, event: "ping", payload: null } },
    ]);
  });
});
