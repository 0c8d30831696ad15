// Events the program pushes into the page. The shell calls the receiver below with the event's
// name and its payload as JSON text (never spliced into script), once the page reported ready.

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
}

export function installEventReceiver(scope: Record<string, unknown> = globalThis as never): void {
  scope.__tovikDeliver = deliver;
}
