import { describe, expect, it } from "vitest";
import { isMakerAddress, RemoteTransport, serverKey, type SocketLike } from "./remote";

type Route = (body: unknown) => { status?: number; body?: unknown };

// A scripted "/fleet" server: one answer per "METHOD path".
function fleet(routes: Record<string, Route>) {
  const seen: Array<{ method: string; path: string; body: unknown; headers: Record<string, string> }> = [];
  const fetcher = async (url: string, init?: RequestInit) => {
    const path = url.replace("https://fleet.example", "");
    const method = init?.method ?? "GET";
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    seen.push({ method, path, body, headers: (init?.headers ?? {}) as Record<string, string> });
    const route = routes[`${method} ${path}`];
    const answer = route ? route(body) : { status: 404, body: { error: "no route" } };
    const status = answer.status ?? 200;
    return new Response(status === 204 ? null : JSON.stringify(answer.body ?? null), { status });
  };
  return { seen, fetcher };
}

const accounts = (chars: string[]) => () => ({
  body: {
    accounts: [
      { id: "a1", state: "running", characters: chars.map((c) => ({ char_id: c, username: c, server_url: "https://s1.sfgame.net" })) },
    ],
  },
});

describe("remote character numbering", () => {
  it("keeps indexes across refreshes and never reuses one after logout", async () => {
    let chars = ["bob", "eve"];
    const server = fleet({
      "GET /fleet/accounts": () => accounts(chars)(),
      "DELETE /fleet/accounts/a1": () => ({ status: 204 }),
    });
    const remote = new RemoteTransport("https://fleet.example/", "tok", { fetcher: server.fetcher });
    expect((await remote.call("get_characters", {})) as unknown[]).toEqual([
      { username: "bob", server_url: "https://s1.sfgame.net", index: 0 },
      { username: "eve", server_url: "https://s1.sfgame.net", index: 1 },
    ]);
    expect(server.seen[0].headers.authorization).toBe("Bearer tok");
    await remote.call("logout", { index: 0 });
    await expect(remote.call("get_bot_status", { index: 9 })).resolves.toBe("Stopped");
    await expect(remote.call("start_bot", { index: 0 })).rejects.toThrow("unknown character index 0");
    chars = ["eve", "bob"];
    const again = (await remote.call("get_characters", {})) as Array<{ index: number }>;
    expect(again.map((c) => c.index)).toEqual([2, 3]);
  });

  it("fails a city guard request without a loaded state with a plain sentence", async () => {
    const server = fleet({
      "GET /fleet/accounts": accounts(["bob"]),
      "POST /fleet/accounts/a1/guild-action": () => ({ body: { data: { outcome: "not_loaded" } } }),
    });
    const remote = new RemoteTransport("https://fleet.example", undefined, { fetcher: server.fetcher });
    await remote.call("get_characters", {});
    await expect(remote.call("request_city_guard", { index: 0, hours: 2 })).rejects.toThrow("No game state");
    expect(server.seen[1].body).toEqual({ char_id: "bob", action: "city_guard", hours: 2 });
  });
});

describe("the push channel", () => {
  function fakeSockets() {
    const sockets: Array<SocketLike & { url: string; sent: string[] }> = [];
    const timers: Array<{ fn: () => void; ms: number }> = [];
    return {
      sockets,
      timers,
      options: {
        openSocket: (url: string) => {
          const socket = { url, sent: [] as string[], onopen: null, onmessage: null, onclose: null, onerror: null,
            send(data: string) { this.sent.push(data); }, close() {} } as SocketLike & { url: string; sent: string[] };
          sockets.push(socket);
          return socket;
        },
        setTimer: (fn: () => void, ms: number) => timers.push({ fn, ms }),
        clearTimer: () => {},
      },
    };
  }

  it("reconnects after 1, 2, 4, 8, 16, then 30 s, and from 1 s again after an open", () => {
    const net = fakeSockets();
    const remote = new RemoteTransport("https://fleet.example", "tok", { fetcher: fleet({}).fetcher, ...net.options });
    remote.openPush();
    expect(net.sockets[0].url).toBe("wss://fleet.example/fleet/ws?token=tok");
    for (let i = 0; i < 7; ++i) {
      net.sockets.at(-1)!.onclose!();
      net.timers.at(-1)!.fn();
    }
    expect(net.timers.map((t) => t.ms / 1000)).toEqual([1, 2, 4, 8, 16, 30, 30]);
    net.sockets.at(-1)!.onopen!();
    expect(net.sockets.at(-1)!.sent).toEqual([JSON.stringify({ type: "interest", char_ids: [] })]);
    net.sockets.at(-1)!.onclose!();
    expect(net.timers.at(-1)!.ms).toBe(1000);
    remote.close();
    net.timers.at(-1)!.fn();
    expect(net.sockets).toHaveLength(8);
  });

  it("marks a pushed configuration equal to the one sent as an echo", async () => {
    const net = fakeSockets();
    const server = fleet({
      "GET /fleet/accounts": accounts(["bob"]),
      "GET /fleet/config-layers": () => ({ body: { global: { a: 1 }, server: {} } }),
      "PUT /fleet/accounts/a1/config/bob": () => ({ status: 204 }),
    });
    const remote = new RemoteTransport("https://fleet.example", "tok", { fetcher: server.fetcher, ...net.options });
    await remote.call("get_characters", {});
    remote.openPush();
    const seen: unknown[] = [];
    remote.onMessage((m) => seen.push(m));
    await remote.call("update_bot_config", { index: 0, config: { a: 1, b: 2, config_version: 10 } });
    expect(server.seen.at(-1)!.body).toEqual({ config: { b: 2 } });
    const push = (config: unknown) =>
      net.sockets[0].onmessage!({ data: JSON.stringify({ type: "config", account_id: "a1", char_id: "bob", config }) });
    push({ b: 2 });
    push({ b: 3 });
    net.sockets[0].onmessage!({ data: "not json" });
    expect(seen).toEqual([
      { type: "config_echo", account_id: "a1", char_id: "bob", config: { b: 2 } },
      { type: "config", account_id: "a1", char_id: "bob", config: { a: 1, b: 3 }, index: 0 },
    ]);
  });
});

describe("addresses", () => {
  it.each([
    ["https://tovik-sf.app/x", true],
    ["https://EU.Tovik-SF.app", true],
    ["http://tovik-sf.app", false],
    ["https://tovik-sf.app.evil.example", false],
    ["https://nottovik-sf.app", false],
    ["not an address", false],
  ])("%s is the maker's: %s", (address, ok) => {
    expect(isMakerAddress(address, "tovik-sf.app")).toBe(ok);
  });

  it("names the server layers", () => {
    expect(serverKey("https://s12.sfgame.de")).toBe("official");
    expect(serverKey("::")).toBe("official");
    expect(serverKey("https://my.server.example:8080")).toBe("private-my_server_example");
  });
});
