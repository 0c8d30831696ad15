import { describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import type { ConnectionState } from "./connectionStore";
import { startReconnection, type ReconnectingApp } from "./autoReconnect";

function fixture(saved: { address: string; code: string }, mobileMode: ConnectionState["mobileMode"], webSignedIn = false) {
  const calls: string[] = [];
  const connecting: boolean[] = [];
  let finish: () => void = () => {};
  const app = createStore<ReconnectingApp>()((set) => ({
    transportMode: "local",
    connectLink: async (address, code) => {
      calls.push(`link ${address} ${code}`);
      await new Promise<void>((done) => (finish = done));
      set({ transportMode: "local" });
    },
    connectFleet: async (address) => {
      calls.push(`fleet ${address}`);
      await new Promise<void>((done) => (finish = done));
      set({ transportMode: "remote" });
    },
  }));
  const connection = createStore<ConnectionState>()((set) => ({
    mobileMode,
    webSignedIn,
    connecting: false,
    rememberMobileMode: (mode) => set({ mobileMode: mode }),
    setWebSignedIn: (on) => set({ webSignedIn: on }),
    setConnecting: (on) => {
      connecting.push(on);
      set({ connecting: on });
    },
  }));
  const stop = startReconnection(app, connection, () => saved, "maker.example");
  return { app, connection, calls, connecting, finish: () => finish(), stop };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe("the start-time reconnection", () => {
  it("links again at start, showing the connecting screen, and tries a failed combination only once", async () => {
    const f = fixture({ address: "http://10.0.0.5:7331", code: "AAAA-BBBB" }, "link");
    expect(f.calls).toEqual(["link http://10.0.0.5:7331 AAAA-BBBB"]);
    expect(f.connection.getState().connecting).toBe(true);
    f.finish();
    await settle();
    expect(f.connecting).toEqual([true, false]);
    // The failed attempt left the transport local; a sign-in change does not retry it.
    f.connection.getState().setWebSignedIn(true);
    expect(f.calls).toHaveLength(1);
    // A new mode forgets what was tried.
    f.connection.getState().rememberMobileMode("local");
    f.connection.getState().rememberMobileMode("link");
    expect(f.calls).toHaveLength(2);
    f.stop();
  });

  it("connects to the maker's service once the user is signed in in remote mode", async () => {
    const f = fixture({ address: "https://maker.example", code: "" }, "remote");
    expect(f.calls).toEqual([]);
    f.connection.getState().setWebSignedIn(true);
    expect(f.calls).toEqual(["fleet https://maker.example"]);
    f.finish();
    await settle();
    expect(f.app.getState().transportMode).toBe("remote");
    expect(f.calls).toHaveLength(1);
    f.stop();
  });
});
