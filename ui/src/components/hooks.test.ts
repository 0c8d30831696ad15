// The interface's build runs tsc over this file: a polled command's reply has the generated type.
import { describe, expect, it } from "vitest";
import { usePolled } from "./hooks";

describe("usePolled", () => {
  it("answers a typed command's reply with the keys the program writes", () => {
    // Never rendered: only its types are checked.
    const panel = () => {
      const { reply } = usePolled("get_live_events", 0);
      // @ts-expect-error the live events' list is "live"
      return [reply?.live, reply?.events];
    };
    expect(typeof panel).toBe("function");
  });
});
