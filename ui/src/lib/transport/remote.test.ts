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

describe("remote commands for every character", () => {
  // A failure kept silent would read as every character done.
  it("try each character, then fail with how many failed and the first failure's text", async () => {
    const server = fleet({
      "GET /fleet/accounts": () => ({
        body: {
          accounts: [
            { id: "a1", characters: [{ char_id: "bob", server_url: "https://s1.sfgame.net" }] },
            { id: "a2", characters: [{ char_id: "kim", server_url: "https://s2.sfgame.net" }] },
          ],
        },
      }),
      "POST /fleet/accounts/a1/start": () => ({ status: 500, body: { error: "account locked" } }),
      "POST /fleet/accounts/a2/start": () => ({ body: null }),
      "GET /fleet/config-layers": () => ({ body: { global: {}, server: {} } }),
      "PUT /fleet/accounts/a1/config/bob": () => ({ body: null }),
      "PUT /fleet/accounts/a2/config/kim": () => ({ status: 500, body: { error: "disk full" } }),
    });
    const remote = new RemoteTransport("https://fleet.example", undefined, { fetcher: server.fetcher });
    await remote.call("get_characters", {});
    await expect(remote.call("start_all_bots", {})).rejects.toThrow(/^1 of 2 characters failed: .*account locked/);
    expect(server.seen.filter((c) => c.path.endsWith("/start")).map((c) => c.path)).toEqual(["/fleet/accounts/a1/start", "/fleet/accounts/a2/start"]);
    await expect(remote.call("apply_config_to_all_bots", { config: { min_gold: 5 } })).rejects.toThrow(/^1 of 2 characters failed: .*disk full/);
    expect(server.seen.filter((c) => c.method === "PUT").map((c) => c.path)).toEqual(["/fleet/accounts/a1/config/bob", "/fleet/accounts/a2/config/kim"]);
  });
});

describe("remote commands the pages lean on", () => {
  const twoAccounts = () => ({
    body: {
      accounts: [
        { id: "a1", characters: [{ char_id: "bob", server_url: "https://s1.sfgame.net" }, { char_id: "eve", server_url: "https://s1.sfgame.net" }] },
        { id: "a2", characters: [{ char_id: "kim", server_url: "https://s2.sfgame.net" }] },
      ],
    },
  });

  it("batches the account overviews, falls back to single queries once, and fails when batching stops working", async () => {
    let batch: "ok" | "fail" = "fail";
    const batchRoute = (account: string) => (body: unknown) => {
      if (batch === "fail") return { status: 500, body: { error: "no batch" } };
      const ids = (body as { char_ids: string[] }).char_ids;
      return { body: { results: ids.map((id) => ({ char_id: id, data: { name: `${account}-${id}` } })) } };
    };
    const server = fleet({
      "GET /fleet/accounts": twoAccounts,
      "POST /fleet/accounts/a1/query-batch": batchRoute("a1"),
      "POST /fleet/accounts/a2/query-batch": batchRoute("a2"),
      "POST /fleet/accounts/a1/query": (body) =>
        (body as { char_id: string }).char_id === "eve" ? { status: 500 } : { body: { data: { name: "single-bob" } } },
      "POST /fleet/accounts/a2/query": () => ({ body: { data: { name: "single-kim" } } }),
    });
    const remote = new RemoteTransport("https://fleet.example", "tok", { fetcher: server.fetcher });
    await remote.call("get_characters", {});
    // The first batch fails: every character is asked on its own, and the one that fails is left out.
    expect(await remote.call("get_account_overviews", {})).toEqual([
      { name: "single-bob", index: 0 },
      { name: "single-kim", index: 2 },
    ]);

    const fresh = new RemoteTransport("https://fleet.example", "tok", { fetcher: server.fetcher });
    await fresh.call("get_characters", {});
    batch = "ok";
    expect(await fresh.call("get_account_overviews", {})).toEqual([
      { name: "a1-bob", index: 0 },
      { name: "a1-eve", index: 1 },
      { name: "a2-kim", index: 2 },
    ]);
    expect(server.seen.find((r) => r.path === "/fleet/accounts/a1/query-batch")!.body).toEqual({
      char_ids: ["bob", "eve"],
      name: "get_account_overview",
      args: {},
    });
    batch = "fail";
    await expect(fresh.call("get_account_overviews", {})).rejects.toThrow("the account list could not be fetched");
  });

  it("reads the settings layers with each key's origin and resets one key of the character's own", async () => {
    const server = fleet({
      "GET /fleet/accounts": twoAccounts,
      "GET /fleet/accounts/a1/config/bob": () => ({ body: { config: { a: 3, c: 1, config_version: 7 } } }),
      "GET /fleet/config-layers": () => ({ body: { global: { a: 1, b: 1 }, server: { official: { b: 2 } } } }),
      "PUT /fleet/accounts/a1/config/bob": () => ({ status: 204 }),
      "PUT /fleet/config-layers/server": () => ({ status: 204 }),
    });
    const remote = new RemoteTransport("https://fleet.example", "tok", { fetcher: server.fetcher });
    await remote.call("get_characters", {});
    expect(await remote.call("load_config_stufen", { index: 0 })).toEqual({
      server_key: "official",
      herkunft: { a: "charakter", b: "server", c: "charakter" },
      global: { a: 1, b: 1 },
      server: { b: 2 },
      charakter: { a: 3, c: 1 },
    });
    expect(await remote.call("reset_config_feld", { index: 0, feld: "missing" })).toBe(false);
    expect(await remote.call("reset_config_feld", { index: 0, feld: "a" })).toBe(true);
    expect(server.seen.at(-1)).toMatchObject({ method: "PUT", body: { config: { c: 1, config_version: 7 } } });
    await remote.call("save_config_stufe", { index: 0, stufe: "server", werte: { b: 5 } });
    expect(server.seen.find((r) => r.path === "/fleet/config-layers/server")!.body).toEqual({
      config: { b: 5 },
      server_url: "https://s1.sfgame.net",
    });

    const bare = fleet({ "GET /fleet/accounts": twoAccounts, "GET /fleet/accounts/a1/config/bob": () => ({ body: { config: {} } }) });
    const noLayers = new RemoteTransport("https://fleet.example", "tok", { fetcher: bare.fetcher });
    await noLayers.call("get_characters", {});
    await expect(noLayers.call("load_config_stufen", { index: 0 })).rejects.toThrow("this server keeps no settings layers");
  });

  it("publishes and applies marketplace entries through the maker's service with the server's configurations", async () => {
    const server = fleet({
      "GET /fleet/accounts": twoAccounts,
      "GET /fleet/accounts/a1/config/eve": () => ({ body: { config: { quest: true } } }),
      "GET /fleet/config-layers": () => ({ status: 404 }),
      "PUT /fleet/accounts/a1/config/bob": () => ({ status: 204 }),
      "PUT /fleet/accounts/a1/config/eve": () => ({ status: 204 }),
      "PUT /fleet/accounts/a2/config/kim": () => ({ status: 204 }),
      "POST /fleet/guild-action": (body) => ({ body: { results: [{ username: "bob", server_url: "s1", outcome: `did ${JSON.stringify(body)}` }] } }),
    });
    const local: Array<[string, unknown]> = [];
    const remote = new RemoteTransport("https://fleet.example", "tok", {
      fetcher: server.fetcher,
      local: async (name, args) => {
        local.push([name, args]);
        return name === "marketplace_preview" ? (args.id === 1 ? { config: { x: 1 } } : {}) : { stripped: [] };
      },
    });
    await remote.call("get_characters", {});
    expect(await remote.call("marketplace_character_config", { index: 1 })).toEqual({ quest: true });
    await remote.call("marketplace_publish", { index: 1, name: "N", kind: "config", layout: { q: [1, 2] }, links: [["q", "a"]] });
    expect(local.at(-1)).toEqual([
      "marketplace_publish_config",
      { config: { quest: true }, name: "N", description: null, class: null, layout: { q: [1, 2] }, kind: "config", links: [["q", "a"]] },
    ]);
    expect(await remote.call("marketplace_apply", { id: 1, index: 0, toAll: true })).toBe(3);
    expect(server.seen.filter((r) => r.method === "PUT").map((r) => [r.path, r.body])).toEqual([
      ["/fleet/accounts/a1/config/bob", { config: { x: 1 } }],
      ["/fleet/accounts/a1/config/eve", { config: { x: 1 } }],
      ["/fleet/accounts/a2/config/kim", { config: { x: 1 } }],
    ]);
    await expect(remote.call("marketplace_apply", { id: 2, index: 0 })).rejects.toThrow("That entry carries no settings.");
    expect(await remote.call("guild_button_all", { button: "attack" })).toEqual([
      { username: "bob", server_url: "s1", outcome: 'did {"action":"guild_button","button":"attack"}' },
    ]);
    expect(await remote.call("city_guard_all", {})).toEqual([
      { username: "bob", server_url: "s1", outcome: 'did {"action":"city_guard"}' },
    ]);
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

  // As the program keys its server-layer files: the private family is its domain, its play host
  // and its worlds s1 to s999; every other host is a private server of its own.
  it.each([
    ["https://s12.sfgame.de", "official"],
    ["::", "official"],
    ["https://my.server.example:8080", "private-my_server_example"],
    ["https://s1.pandorasf.com/", "pandorasf"],
    ["https://S123.PandoraSF.com", "pandorasf"],
    ["https://pandorasf.com", "pandorasf"],
    ["https://play.pandorasf.com", "pandorasf"],
    ["https://s1234.pandorasf.com", "private-s1234_pandorasf_com"],
    ["https://www.pandorasf.com", "private-www_pandorasf_com"],
    ["https://pandorasf.net", "private-pandorasf_net"],
    ["https://s.pandorasf.com", "private-s_pandorasf_com"],
    // The host as written, never its punycode; one "_" for each other character, however long.
    ["https://mühle.example", "private-m_hle_example"],
    ["http://bücher.test/", "private-b_cher_test"],
    ["https://MÜHLE.Example:443/x", "private-m_hle_example"],
    ["https://\u{1D518}.test", "private-__test"],
    ["https://user:pw@Host.test/", "private-host_test"],
    ["https://[::1]:8080/", "private-___1_"],
    ["mailto:x", "private-unknown"],
    ["https://host.test:99999/", "official"],
    ["https:///", "official"],
    ["https://a b.test/", "official"],
  ])("names the server layer of %s %s", (address, key) => {
    expect(serverKey(address)).toBe(key);
  });
});
