// @vitest-environment jsdom
import { act, Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { serverDataStore, type ServerDataFields } from "../lib/state/serverData";
import { mount, unmountAll } from "../lib/testing/testDom";
import { Dashboard } from "./Dashboard";

beforeEach(() => {
  (globalThis as unknown as { webkit: unknown }).webkit = { messageHandlers: { tovik: { postMessage: async () => null } } };
});

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  serverDataStore.setState({ selectedCharacter: null, currentModules: {}, queueLength: 0 });
});

describe("the dashboard's store subscriptions", () => {
  // A poll writes every field it reads anew; the dashboard (overview shown) should draw again only
  // when one it shows changed. The update is flushed synchronously, so no pending reply lands in
  // the count.
  it.each<[string, Partial<ServerDataFields>, boolean]>([
    ["leaves it alone on new running modules, which only the whiteboard shows", { currentModules: { 0: "Tavern" } }, false],
    ["redraws it on a new queue length, which the header shows", { queueLength: 3 }, true],
  ])("%s", async (_, update, redraws) => {
    serverDataStore.setState({ selectedCharacter: 0 });
    let renders = 0;
    await mount(
      <Profiler id="dashboard" onRender={() => renders++}>
        <Dashboard />
      </Profiler>,
    );
    const before = renders;
    act(() => serverDataStore.setState(update));
    expect(renders > before).toBe(redraws);
  });
});

describe("the dashboard's page in the address", () => {
  it("keeps the open page in the address and opens the page the address names", async () => {
    history.replaceState(null, "", "/index.html#page=settings");
    const { host } = await mount(<Dashboard />);
    expect(host.querySelector(".nav-entry.active")?.getAttribute("data-nav")).toBe("settings");
    await act(async () => host.querySelector<HTMLElement>("[data-nav='logs']")!.click());
    expect(location.hash).toBe("#page=logs");
    await unmountAll();
    history.replaceState(null, "", "/index.html#page=nonsense");
    const again = await mount(<Dashboard />);
    expect(again.host.querySelector(".nav-entry.active")?.getAttribute("data-nav")).toBe("overview");
    history.replaceState(null, "", "/index.html");
  });
});
