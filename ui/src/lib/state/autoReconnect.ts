// The phone's start-time reconnection: whenever the mode, the web sign-in or the transport
// changes, the saved connection is tried again, once per mode, kind and address until the mode
// changes; the frame shows its "connecting" screen meanwhile.

import type { StoreApi } from "zustand/vanilla";
import { reconnection, type MobileMode } from "../transport/connection";
import type { TransportMode } from "../transport/commands";
import type { ConnectionState } from "./connectionStore";

export interface ReconnectingApp {
  transportMode: TransportMode;
  connectLink(address: string, code: string): Promise<void>;
  connectFleet(address: string, token?: string): Promise<void>;
}

export function startReconnection(
  app: StoreApi<ReconnectingApp>,
  connection: StoreApi<ConnectionState>,
  saved: () => { address: string; code: string },
  makerHost: string,
): () => void {
  let mode: MobileMode | undefined;
  const tried = new Set<string>();
  const consider = () => {
    const { mobileMode, webSignedIn } = connection.getState();
    if (mobileMode !== mode) {
      mode = mobileMode;
      tried.clear();
    }
    const attempt = reconnection(mobileMode, saved(), { signedIn: webSignedIn, transport: app.getState().transportMode }, makerHost);
    if (attempt === null) return;
    const key = `${mobileMode}|${attempt.kind}|${attempt.address}`;
    if (tried.has(key)) return;
    tried.add(key);
    connection.getState().setConnecting(true);
    const run =
      attempt.kind === "fleet"
        ? app.getState().connectFleet(attempt.address)
        : app.getState().connectLink(attempt.address, attempt.code ?? "");
    void run.catch(() => {}).finally(() => connection.getState().setConnecting(false));
  };
  const stopApp = app.subscribe((now, before) => {
    if (now.transportMode !== before.transportMode) consider();
  });
  const stopConnection = connection.subscribe((now, before) => {
    if (now.mobileMode !== before.mobileMode || now.webSignedIn !== before.webSignedIn) consider();
  });
  consider();
  return () => {
    stopApp();
    stopConnection();
  };
}

