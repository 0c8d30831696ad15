import { describe, expect, it } from "vitest";
import { goBack, installBack, pushCloser } from "./backStack";

describe("__tovikBack", () => {
  it("closes the most recent overlay first and answers false when none is open", () => {
    const closed: string[] = [];
    pushCloser(() => closed.push("drawer"));
    const unregister = pushCloser(() => closed.push("menu"));
    pushCloser(() => closed.push("chooser"));
    expect(goBack()).toBe(true);
    unregister();
    expect(goBack()).toBe(true);
    expect(goBack()).toBe(false);
    expect(closed).toEqual(["chooser", "drawer"]);
    const scope: Record<string, unknown> = {};
    installBack(scope);
    expect(scope.__tovikBack).toBe(goBack);
  });
});
