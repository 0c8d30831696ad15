// Events the program pushes into the page. The shell calls the receiver below with the event's
// name and its payload as JSON text (never spliced into script), once the page reported ready.
// `subscribe` also registers the page with the shell's event service, so events emitted by the
// page itself (emit, emitTo) and the window's own events come back the same way.

import { callCommand } from "./commands";

export type EventHandler = (payload: unknown) => void;

const handlers = new Map<string, Set<EventHandler>>();

export function listen(event: string, handler: EventHandler): () => void {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(handler);
  return () => set.delete(handler);
}

export function deliver(event: string, payloadJson: string): void {
  let payload: unknown = null;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return;
  }
  for (const handler of handlers.get(event) ?? []) handler(payload);
  for (const subscription of subscriptions.get(event) ?? []) {
    if (subscription.id !== undefined) subscription.handler({ event, id: subscription.id, payload });
  }
}

/** What a subscribed handler receives. */
export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type ShellEventHandler = (event: ShellEvent) => void;
export type EventTarget = { kind: "Any" } | { kind: "AnyLabel"; label: string };

interface Subscription {
  handler: ShellEventHandler;
  id?: number;
}

const subscriptions = new Map<string, Set<Subscription>>();
let nextHandler = 1;

/** Registers with the shell's event service; answers the function that unregisters. */
export async function subscribe(event: string, handler: ShellEventHandler, targetLabel?: string): Promise<() => void> {
  const target: EventTarget = targetLabel === undefined ? { kind: "Any" } : { kind: "AnyLabel", label: targetLabel };
  const subscription: Subscription = { handler };
  let set = subscriptions.get(event);
  if (!set) {
    set = new Set();
    subscriptions.set(event, set);
  }
  set.add(subscription);
  try {
    subscription.id = await callCommand<number>("plugin:event|listen", { event, target, handler: nextHandler++ });
  } catch (error) {
    set.delete(subscription);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    set.delete(subscription);
    void callCommand("plugin:event|unlisten", { event, eventId: subscription.id }).catch(() => {});
  };
}

/** Like subscribe, unregistering after the first delivery. */
export async function once(event: string, handler: ShellEventHandler, targetLabel?: string): Promise<() => void> {
  let stop: (() => void) | undefined;
  let fired = false;
  stop = await subscribe(
    event,
    (e) => {
      if (fired) return;
      fired = true;
      stop?.();
      handler(e);
    },
    targetLabel,
  );
  return stop;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return callCommand("plugin:event|emit", { event, payload: payload ?? null });
}

export function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void> {
  const resolved: EventTarget = typeof target === "string" ? { kind: "AnyLabel", label: target } : target;
  return callCommand("plugin:event|emit_to", { target: resolved, event, payload: payload ?? null });
}

export function installEventReceiver(scope: Record<string, unknown> = globalThis as never): void {
  scope.__tovikDeliver = deliver;
}
