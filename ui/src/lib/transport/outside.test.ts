import { describe, expect, it } from "vitest";
import type { ShellBridge } from "./commands";
import { appVersion } from "./outside";

describe("appVersion", () => {
  it("asks the shell once however many places show it, and again after a failure", async () => {
    const sent: unknown[] = [];
    let fail = true;
    const bridge: ShellBridge = {
      postMessage(message) {
        sent.push(message);
        return fail ? Promise.reject("the shell is busy") : Promise.resolve("2.30.0");
      },
    };
    await expect(appVersion(bridge)).rejects.toThrow("the shell is busy");
    fail = false;
    const shown = await Promise.all([appVersion(bridge), appVersion(bridge), appVersion(bridge)]);
    expect(shown).toEqual(["2.30.0", "2.30.0", "2.30.0"]);
    expect(sent).toHaveLength(2);
  });
});
