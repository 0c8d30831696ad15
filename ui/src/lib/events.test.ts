import { describe, expect, it } from "vitest";
import { deliver, installEventReceiver, listen } from "./events";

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
