// The remote transport: a server that runs the bots, its API under "/fleet", and its push
// channel. Characters are numbered with small indexes that pages keep using; a pair keeps its
// index for the whole connection and an index is never handed out twice.

import { isOfficialHost, isPrivateFamilyHost } from "../settings/botDefaults";
import { callCommand, type Transport } from "./commands";
import { jsonRequest, type Fetcher } from "./jsonRequest";

export class RemoteError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly code?: string,
  ) {
    super(message);
    this.name = "RemoteError";
  }
}

type Args = Record<string, unknown>;
type Layer = Record<string, unknown>;

interface Known {
  accountId: string;
  charId: string;
  username: string;
  serverUrl: string;
}

export interface RemoteCharacter {
  username: string;
  server_url: string;
  index: number;
}

export interface PushMessage {
  type?: string;
  account_id?: string;
  char_id?: string;
  index?: number;
  [key: string]: unknown;
}

export interface SocketLike {
  onopen: (() => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: (() => void) | null;
  onerror: (() => void) | null;
  send(data: string): void;
  close(): void;
}

export interface RemoteOptions {
  fetcher?: Fetcher;
  openSocket?: (url: string) => SocketLike;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
  /** The always-local commands (the maker's web service) some remote commands lean on. */
  local?: Transport;
}

const VERSION_KEYS = ["config_version", "stufen_format"];
export const PUSH_RECONNECT_FIRST_MS = 1_000;
export const PUSH_RECONNECT_MAX_MS = 30_000;

const SPECIAL_SCHEMES = new Set(["http", "https", "ws", "wss", "ftp", "file"]);
const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/**
 * The host as the program reads it from an address: as written (no punycode), lower-cased in ASCII
 * for the web schemes; null for an address without an authority, undefined for no address at all.
 */
function programHost(text: string): string | null | undefined {
  const colon = text.indexOf(":");
  if (colon <= 0 || /[\x00-\x20]/.test(text)) return undefined;
  const scheme = text.slice(0, colon);
  if (!/^[A-Za-z][A-Za-z0-9+.-]*$/.test(scheme)) return undefined;
  const special = SPECIAL_SCHEMES.has(asciiLower(scheme));
  let rest = text.slice(colon + 1);
  if (!rest.startsWith("//")) return special ? undefined : null;
  rest = rest.slice(2);
  const end = rest.search(/[/?#]/);
  let authority = end < 0 ? rest : rest.slice(0, end);
  authority = authority.slice(authority.lastIndexOf("@") + 1);
  let host = authority;
  let port = "";
  if (authority.startsWith("[")) {
    const close = authority.indexOf("]");
    if (close < 0) return undefined;
    host = authority.slice(0, close + 1);
    const after = authority.slice(close + 1);
    if (after !== "") {
      if (!after.startsWith(":")) return undefined;
      port = after.slice(1);
    }
  } else if (authority.includes(":")) {
    host = authority.slice(0, authority.lastIndexOf(":"));
    port = authority.slice(authority.lastIndexOf(":") + 1);
  }
  if (port !== "" && (!/^[0-9]+$/.test(port) || Number(port) > 65535)) return undefined;
  if (host === "" && special && asciiLower(scheme) !== "file") return undefined;
  return special ? asciiLower(host) : host;
}

/** The server-layer key of a game server address, the same as the program's server-layer files use. */
export function serverKey(serverUrl: string): string {
  const host = programHost(serverUrl);
  if (host === undefined || (host !== null && isOfficialHost(host))) return "official";
  const name = asciiLower(host ?? "unknown");
  if (isPrivateFamilyHost(name)) return "pandorasf";
  // One "_" for every other character, however many bytes it takes.
  return `private-${Array.from(name, (c) => (/^[A-Za-z0-9-]$/.test(c) ? c : "_")).join("")}`;
}

const withoutVersions = (config: Layer): Layer =>
  Object.fromEntries(Object.entries(config).filter(([key]) => !VERSION_KEYS.includes(key)));

export function mergeLayers(...layers: Array<Layer | undefined>): Layer {
  return Object.assign({}, ...layers.map((layer) => withoutVersions(layer ?? {})));
}

/** A character's own layer: what differs from what it inherits. */
export function ownLayer(config: Layer, inherited: Layer): Layer {
  return Object.fromEntries(
    Object.entries(withoutVersions(config)).filter(
      ([key, value]) => !(key in inherited) || JSON.stringify(inherited[key]) !== JSON.stringify(value),
    ),
  );
}

/**
 * Waits for one request per character. Each is tried whatever the others do; when any failed, the
 * call fails with how many did and the first failure's text, so the page can say so.
 */
async function everyOne(requests: ReadonlyArray<Promise<unknown>>): Promise<void> {
  const results = await Promise.allSettled(requests);
  const failed = results.filter((r): r is PromiseRejectedResult => r.status === "rejected");
  if (failed.length === 0) return;
  const first = failed[0].reason;
  const text = first instanceof Error ? first.message : String(first);
  throw new Error(`${failed.length} of ${results.length} characters failed: ${text}`);
}

export class RemoteTransport {
  private readonly base: string;
  private readonly token: string | undefined;
  private readonly fetcher: Fetcher;
  private readonly options: RemoteOptions;
  private readonly byIndex = new Map<number, Known>();
  private readonly byPair = new Map<string, number>();
  private nextIndex = 0;
  readonly states = new Map<number, unknown>();
  readonly statuses = new Map<number, unknown>();
  readonly tasks = new Map<number, string>();
  private readonly sentConfigs = new Map<number, string>();
  private layers: { global: Layer; server: Record<string, Layer> } | null = null;
  private readonly listeners = new Set<(message: PushMessage) => void>();
  private socket: SocketLike | null = null;
  private reconnectTimer: unknown = null;
  private reconnectDelay = PUSH_RECONNECT_FIRST_MS;
  private interest: string[] = [];
  private closed = false;
  // Whether the server answers the batched overview query; learnt on the first try.
  private batching: "unknown" | "works" | "unsupported" = "unknown";

  constructor(base: string, token: string | undefined, options: RemoteOptions = {}) {
    this.base = base.replace(/\/+$/, "");
    this.token = token || undefined;
    this.fetcher = options.fetcher ?? ((input, init) => fetch(input, init));
    this.options = options;
  }

  /** The transport callCommand routes to. */
  readonly call: Transport = (name, args) => this.command(name, args);

  private request(method: string, path: string, body?: unknown): Promise<unknown> {
    return jsonRequest(
      this.fetcher,
      { method, url: this.base + path, body, token: this.token, credentials: this.token ? "omit" : "include" },
      (f) => new RemoteError(f.message, f.status, f.code),
    );
  }

  private known(index: unknown): Known & { index: number } {
    const n = Number(index);
    const found = this.byIndex.get(n);
    if (!found) throw new Error(`unknown character index ${String(index)}`);
    return { ...found, index: n };
  }

  private indexFor(accountId: string, charId: string): number | undefined {
    return this.byPair.get(`${accountId}::${charId}`);
  }

  async characterList(): Promise<RemoteCharacter[]> {
    const reply = (await this.request("GET", "/fleet/accounts")) as {
      accounts?: Array<{
        id: string;
        state?: string;
        characters?: Array<{ char_id: string; username?: string; server_url?: string; enabled?: boolean }>;
      }>;
    };
    const list: RemoteCharacter[] = [];
    for (const account of reply?.accounts ?? []) {
      for (const character of account.characters ?? []) {
        const pair = `${account.id}::${character.char_id}`;
        let index = this.byPair.get(pair);
        if (index === undefined) {
          index = this.nextIndex++;
          this.byPair.set(pair, index);
        }
        const username = character.username || character.char_id;
        const serverUrl = character.server_url ?? "";
        this.byIndex.set(index, { accountId: account.id, charId: character.char_id, username, serverUrl });
        if (!this.statuses.has(index))
          this.statuses.set(index, account.state === "running" && character.enabled !== false ? "Running" : "Stopped");
        list.push({ username, server_url: serverUrl, index });
      }
    }
    return list;
  }

  private async refreshLayers(): Promise<void> {
    try {
      const reply = (await this.request("GET", "/fleet/config-layers")) as { global?: Layer; server?: Record<string, Layer> };
      this.layers = { global: reply?.global ?? {}, server: reply?.server ?? {} };
    } catch {
      // The layers stay unknown.
    }
  }

  private inherited(who: Known): Layer | null {
    if (!this.layers) return null;
    return mergeLayers(this.layers.global, this.layers.server[serverKey(who.serverUrl)]);
  }

  private charPath(who: Known, rest = ""): string {
    return `/fleet/accounts/${encodeURIComponent(who.accountId)}${rest}`;
  }

  private async putConfig(who: Known & { index: number }, config: Layer): Promise<void> {
    if (!this.layers) await this.refreshLayers();
    const inherited = this.inherited(who);
    const own = inherited ? ownLayer(config, inherited) : config;
    this.sentConfigs.set(who.index, JSON.stringify(own));
    await this.request("PUT", this.charPath(who, `/config/${encodeURIComponent(who.charId)}`), { config: own });
  }

  private local(name: string, args: Args): Promise<unknown> {
    return (this.options.local ?? ((n, a) => callCommand(n, a)))(name, args);
  }

  private async ownConfig(who: Known): Promise<Layer> {
    const reply = (await this.request("GET", this.charPath(who, `/config/${encodeURIComponent(who.charId)}`))) as {
      config?: Layer;
    };
    return reply?.config ?? {};
  }

  private async configLayers(who: Known) {
    const own = withoutVersions(await this.ownConfig(who));
    await this.refreshLayers();
    if (!this.layers) throw new Error("this server keeps no settings layers");
    const key = serverKey(who.serverUrl);
    const global = this.layers.global;
    const server = this.layers.server[key] ?? {};
    const herkunft: Record<string, string> = {};
    for (const [layer, values] of [["global", global], ["server", server], ["charakter", own]] as const)
      for (const name of Object.keys(withoutVersions(values))) herkunft[name] = layer;
    return { server_key: key, herkunft, global, server, charakter: own };
  }

  private async overviews(): Promise<unknown[]> {
    const accounts = new Map<string, Array<Known & { index: number }>>();
    for (const [index, who] of this.byIndex) {
      const list = accounts.get(who.accountId) ?? [];
      list.push({ ...who, index });
      accounts.set(who.accountId, list);
    }
    const row = (data: unknown, index: number) => ({ ...((data as Layer | null) ?? {}), index });
    if (this.batching !== "unsupported") {
      try {
        const parts = await Promise.all(
          [...accounts.values()].map(async (chars) => {
            const reply = (await this.request("POST", this.charPath(chars[0], "/query-batch"), {
              char_ids: chars.map((c) => c.charId),
              name: "get_account_overview",
              args: {},
            })) as { results?: Array<{ char_id?: string; data?: unknown }> } | null;
            const results = Array.isArray(reply) ? reply : (reply?.results ?? []);
            return results.flatMap((r: { char_id?: string; data?: unknown }) => {
              const who = chars.find((c) => c.charId === r?.char_id);
              return who ? [row(r.data, who.index)] : [];
            });
          }),
        );
        this.batching = "works";
        return parts.flat();
      } catch {
        if (this.batching === "works") throw new Error("the account list could not be fetched");
        this.batching = "unsupported";
      }
    }
    const rows = await Promise.all(
      [...accounts.values()].flat().map(async (who) => {
        try {
          const reply = (await this.request("POST", this.charPath(who, "/query"), {
            char_id: who.charId,
            name: "get_account_overview",
            args: {},
          })) as { data?: unknown };
          return [row(reply?.data, who.index)];
        } catch {
          return [];
        }
      }),
    );
    return rows.flat();
  }

  private passArgs(args: Args): Args {
    return Object.fromEntries(Object.entries(args).filter(([key]) => key !== "index"));
  }

  async command(name: string, args: Args): Promise<unknown> {
    const listed = async () => ({ success: true, error: null, characters: await this.characterList() });
    switch (name) {
      case "get_characters":
      case "auto_login_all":
        return this.characterList();
      case "login_sso":
      case "login_direct":
        await this.request("POST", "/fleet/accounts", {
          username: args.username,
          password: args.password,
          mode: name === "login_sso" ? "sso" : "direct",
          server: args.server_url ?? args.serverUrl,
        });
        return listed();
      case "quick_login":
        return listed();
      case "logout": {
        const who = this.known(args.index);
        await this.request("DELETE", this.charPath(who));
        for (const [index, known] of [...this.byIndex]) {
          if (known.accountId !== who.accountId) continue;
          this.byIndex.delete(index);
          this.byPair.delete(`${known.accountId}::${known.charId}`);
          this.states.delete(index);
          this.statuses.delete(index);
          this.tasks.delete(index);
          this.sentConfigs.delete(index);
        }
        return null;
      }
      case "start_bot":
      case "stop_bot": {
        const who = this.known(args.index);
        await this.request("POST", this.charPath(who, name === "start_bot" ? "/start" : "/stop"), { char_id: who.charId });
        return null;
      }
      case "start_all_bots":
      case "stop_all_bots": {
        const path = name === "start_all_bots" ? "/start" : "/stop";
        await everyOne([...this.byIndex.values()].map((who) => this.request("POST", this.charPath(who, path), { char_id: who.charId })));
        return this.byIndex.size;
      }
      case "update_bot_config":
      case "save_character_config":
        await this.putConfig(this.known(args.index), (args.config as Layer) ?? {});
        return null;
      case "get_bot_config":
      case "load_character_config": {
        const who = this.known(args.index);
        const reply = (await this.request("GET", this.charPath(who, `/config/${encodeURIComponent(who.charId)}`))) as {
          config?: Layer;
        };
        await this.refreshLayers();
        const inherited = this.inherited(who);
        return inherited ? mergeLayers(inherited, reply?.config) : (reply?.config ?? {});
      }
      case "load_config_stufen":
        return this.configLayers(this.known(args.index));
      case "save_config_stufe": {
        const who = this.known(args.index);
        await this.request("PUT", `/fleet/config-layers/${encodeURIComponent(String(args.stufe))}`, {
          config: args.werte ?? {},
          server_url: who.serverUrl,
        });
        await this.refreshLayers();
        return null;
      }
      case "reset_config_feld": {
        const who = this.known(args.index);
        const own = await this.ownConfig(who);
        const key = String(args.feld);
        if (!Object.hasOwn(own, key)) return false;
        const rest = Object.fromEntries(Object.entries(own).filter(([k]) => k !== key));
        this.sentConfigs.set(who.index, JSON.stringify(rest));
        await this.request("PUT", this.charPath(who, `/config/${encodeURIComponent(who.charId)}`), { config: rest });
        return true;
      }
      case "marketplace_character_config":
        return this.ownConfig(this.known(args.index));
      case "marketplace_publish": {
        const config = await this.ownConfig(this.known(args.index));
        const field = (key: string) => args[key] ?? null;
        return this.local("marketplace_publish_config", {
          config,
          name: field("name"),
          description: field("description"),
          class: field("class"),
          layout: field("layout"),
          kind: field("kind"),
          links: field("links"),
        });
      }
      case "marketplace_apply": {
        const preview = (await this.local("marketplace_preview", { id: args.id })) as { config?: unknown } | null;
        const config = preview?.config;
        if (config === undefined || config === null) throw new Error("That entry carries no settings.");
        const targets = args.toAll === true ? [...this.byIndex.keys()] : [this.known(args.index).index];
        for (const index of targets) await this.putConfig(this.known(index), config as Layer);
        return targets.length;
      }
      case "apply_config_to_all_bots":
        await everyOne([...this.byIndex.keys()].map((index) => this.putConfig(this.known(index), (args.config as Layer) ?? {})));
        return null;
      case "guild_button_all":
      case "city_guard_all": {
        const body = name === "guild_button_all" ? { action: "guild_button", button: args.button } : { action: "city_guard" };
        const reply = (await this.request("POST", "/fleet/guild-action", body)) as { results?: unknown } | null;
        const results = Array.isArray(reply?.results) ? (reply.results as Layer[]) : [];
        return results.map((r) => ({
          username: String(r?.username ?? ""),
          server_url: String(r?.server_url ?? ""),
          outcome: String(r?.outcome ?? ""),
        }));
      }
      case "get_account_overviews":
        return this.overviews();
      case "known_characters":
        return [...this.byIndex.values()].map((who) => ({
          key: `${who.serverUrl}|${who.username}`,
          username: who.username,
          server_url: who.serverUrl,
          logged_in: true,
          skipped: false,
        }));
      case "set_character_skipped":
        throw new Error(
          "Skipping a character is a setting of the app that logs it in. These characters are run by the server, so remove the account there instead.",
        );
      case "set_account_proxy":
        throw new Error("The server your accounts run on chooses their proxies, so this cannot be set from here.");
      case "check_account_proxy":
        return { configured: false, ip: null, error: "The server your accounts run on manages their proxies." };
      case "poll": {
        const index = Number(args.index);
        return {
          statuses: Object.fromEntries(this.statuses),
          tasks: Object.fromEntries(this.tasks),
          game_state: this.states.get(index) ?? null,
          queue_len: 0,
        };
      }
      case "get_game_state": {
        const who = this.known(args.index);
        void this.request("POST", this.charPath(who, "/snapshot"), { char_id: who.charId, with_lookup: true }).catch(
          () => {},
        );
        return this.states.get(who.index) ?? null;
      }
      case "get_bot_status":
        return this.statuses.get(Number(args.index)) ?? "Stopped";
      case "get_current_task":
        return this.tasks.get(Number(args.index)) ?? "Stopped";
      case "get_all_bot_statuses":
        return Object.fromEntries(this.statuses);
      case "get_all_current_tasks":
        return Object.fromEntries(this.tasks);
      case "send_command":
      case "queue_command": {
        const who = this.known(args.index);
        const text = args.command_json ?? args.commandJson;
        const command = typeof text === "string" ? JSON.parse(text) : args.command;
        return this.request("POST", this.charPath(who, "/command"), { char_id: who.charId, command });
      }
      case "request_city_guard": {
        const who = this.known(args.index);
        const reply = (await this.request("POST", this.charPath(who, "/guild-action"), {
          char_id: who.charId,
          action: "city_guard",
          hours: args.hours,
        })) as { data?: { outcome?: unknown } };
        const outcome = reply?.data?.outcome;
        if (outcome === "not_loaded") throw new Error("No game state");
        if (typeof outcome !== "string") throw new Error("no answer from the server");
        if (!["started", "collected", "already", "waiting"].includes(outcome)) throw new Error(outcome);
        return outcome;
      }
      case "get_queue_status":
        return 0;
      case "drain_activity_events":
        return [];
      case "retry_the_accounts_still_out":
        return { added: [], still_out: 0 };
      case "get_saved_credentials":
        return { accounts: [] };
      case "save_credentials":
      case "delete_credentials":
        return null;
      case "clear_analytics":
      case "clear_battle_history":
      case "reset_scrapbook_cache":
      case "clear_world_boss_upgrade_latch":
      case "blacksmith_action":
      case "redeem_coupon_code":
      case "reconnect_character": {
        const who = this.known(args.index);
        const reply = (await this.request("POST", this.charPath(who, "/perform"), {
          char_id: who.charId,
          name,
          args: this.passArgs(args),
        })) as { data?: unknown };
        return reply?.data ?? null;
      }
      default: {
        const who = this.known(args.index);
        const reply = (await this.request("POST", this.charPath(who, "/query"), {
          char_id: who.charId,
          name,
          args: this.passArgs(args),
        })) as { data?: unknown };
        return reply?.data ?? null;
      }
    }
  }

  // --- the push channel

  onMessage(listener: (message: PushMessage) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Opens the push channel (again after a close, with back-off, until `close`). */
  openPush(): void {
    const open = this.options.openSocket;
    if (!open || this.closed) return;
    const url = new URL(`${this.base}/fleet/ws`);
    url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
    if (this.token) url.searchParams.set("token", this.token);
    const socket = open(url.toString());
    this.socket = socket;
    socket.onopen = () => {
      this.reconnectDelay = PUSH_RECONNECT_FIRST_MS;
      this.sendInterest();
    };
    socket.onmessage = (event) => this.receive(event.data);
    socket.onerror = () => {};
    socket.onclose = () => {
      if (this.socket === socket) this.socket = null;
      this.scheduleReconnect();
    };
  }

  private scheduleReconnect(): void {
    if (this.closed || this.reconnectTimer !== null) return;
    const setTimer = this.options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    const delay = this.reconnectDelay;
    this.reconnectDelay = Math.min(this.reconnectDelay * 2, PUSH_RECONNECT_MAX_MS);
    this.reconnectTimer = setTimer(() => {
      this.reconnectTimer = null;
      this.openPush();
    }, delay);
  }

  /** The characters whose pushes matter now (the selected one). */
  setInterest(index: number | null): void {
    const who = index === null ? undefined : this.byIndex.get(index);
    this.interest = who ? [who.charId] : [];
    this.sendInterest();
  }

  private sendInterest(): void {
    try {
      this.socket?.send(JSON.stringify({ type: "interest", char_ids: this.interest }));
    } catch {
      // Sent again on the next open.
    }
  }

  private receive(data: unknown): void {
    let message: PushMessage;
    try {
      message = JSON.parse(String(data)) as PushMessage;
    } catch {
      return;
    }
    if (!message || typeof message.account_id !== "string" || typeof message.char_id !== "string") return;
    const index = this.indexFor(message.account_id, message.char_id);
    if (index === undefined) {
      void this.characterList().catch(() => {});
      return;
    }
    if (message.type === "game_state") this.states.set(index, message.state);
    if (message.type === "status") {
      this.statuses.set(index, message.status);
      if (typeof message.task === "string") this.tasks.set(index, message.task);
    }
    if (message.type === "config") {
      const text = JSON.stringify(message.config ?? null);
      if (text === this.sentConfigs.get(index)) {
        message = { ...message, type: "config_echo" };
      } else {
        this.sentConfigs.set(index, text);
        const who = this.byIndex.get(index);
        const inherited = who ? this.inherited(who) : null;
        const config = inherited ? mergeLayers(inherited, message.config as Layer) : message.config;
        message = { ...message, config, index };
      }
    }
    for (const listener of this.listeners) listener(message);
  }

  /** Tears down: no reconnection, and every number and cache forgotten. */
  close(): void {
    this.closed = true;
    if (this.reconnectTimer !== null) (this.options.clearTimer ?? ((t) => clearTimeout(t as never)))(this.reconnectTimer);
    this.reconnectTimer = null;
    const socket = this.socket;
    this.socket = null;
    socket?.close();
    this.byIndex.clear();
    this.byPair.clear();
    this.states.clear();
    this.statuses.clear();
    this.tasks.clear();
    this.sentConfigs.clear();
    this.layers = null;
    this.listeners.clear();
  }
}

/** The maker's host over https only: the domain itself or a host under it, any case. */
export function isMakerAddress(address: string, makerHost: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  const host = url.hostname.toLowerCase();
  const domain = makerHost.toLowerCase();
  return url.protocol === "https:" && (host === domain || host.endsWith(`.${domain}`));
}
