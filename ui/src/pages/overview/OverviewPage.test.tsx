// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { serverDataStore, type GameState } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { Art } from "../../components/parts";
import { OverviewPage } from "./OverviewPage";


beforeEach(() => {
  // The page asks for its statistics when shown; nothing here looks at them.
  (globalThis as unknown as { webkit: unknown }).webkit = { messageHandlers: { tovik: { postMessage: async () => null } } };
});

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  serverDataStore.setState({ gameState: null, selectedCharacter: null, currentTasks: {} });
  toastStore.setState({ toasts: [] });
});

const soon = () => new Date(Date.now() + 600_000).toISOString();
const character = { name: "Ada", level: 12, race: "Orc", class: "Scout", portrait: { gender: "Male" } };

async function overview(currentAction: NonNullable<GameState["tavern"]>["current_action"], task?: string) {
  serverDataStore.setState({
    selectedCharacter: 0,
    currentTasks: task === undefined ? {} : { 0: task },
    gameState: { character, tavern: { current_action: currentAction, quests: [] } },
  });
  return (await mount(<OverviewPage />)).host;
}

describe("the overview's pictures", () => {
  it.each([
    ["idle", "Idle" as const, "tavern_features_icon"],
    ["a guard shift", { CityGuard: { hours: 2, busy_until: soon() } }, "sprites/cityguards_icon"],
    ["a quest", { Quest: { quest_idx: 0, busy_until: soon() } }, "tavern_features_icon"],
    ["an expedition", "Expedition" as const, "tavern_features_icon"],
  ])("the action card shows the picture of %s", async (_name, action, picture) => {
    const host = await overview(action);
    const img = host.querySelector<HTMLImageElement>(".action-card img.action-picture")!;
    expect(img.dataset.art).toBe(picture);
    // No interface picture ships: the lookup answers the stand-in every name falls back to.
    expect(img.getAttribute("src")).toBe("/art/ui/unknown.webp");
  });

  it("shows the character's portrait on the card and as the journey's walker, at its station", async () => {
    const host = await overview("Idle", "Dungeon run");
    expect(host.querySelector(".character-card img.portrait")?.getAttribute("src")).toBe("/art/portraits/orc_m_hunter.webp");
    const walker = host.querySelector<HTMLElement>(".journey-walker")!;
    expect(walker.querySelector("img.portrait")?.getAttribute("src")).toBe("/art/portraits/orc_m_hunter.webp");
    expect(walker.style.left).toBe(`${6 + (2 / 5) * 86}%`);
  });
});

describe("a picture that fails to load", () => {
  it("shows its fallback text, tries a new address afresh, and comes back when it loads", async () => {
    const { host, root } = await mount(<Art path="items/itm1_95_2_3" fallback="Weapon" />);
    const img = () => host.querySelector("img")!;
    await act(async () => void img().dispatchEvent(new Event("error")));
    expect(img().hidden).toBe(true);
    expect(host.querySelector(".art-fallback")?.textContent).toBe("Weapon");

    await act(async () => root.render(<Art path="items/itm9_12_4_1" fallback="Ring" />));
    expect(img().hidden).toBe(false);
    expect(host.querySelector(".art-fallback")).toBeNull();

    await act(async () => void img().dispatchEvent(new Event("error")));
    await act(async () => void img().dispatchEvent(new Event("load")));
    expect(img().hidden).toBe(false);
    expect(host.querySelector(".art-fallback")).toBeNull();
  });
});

describe("refreshing from the game", () => {
  it("asks the game for the selected character's state and shows it, or toasts why not", async () => {
    let answer: (view: unknown) => void = () => {};
    let reply: () => unknown = () => new Promise((resolve) => (answer = resolve));
    const sent = installProgram({ get_analytics: null, update: () => reply() });
    const host = await overview("Idle");
    await act(async () => serverDataStore.setState({ selectedCharacter: 3, gameState: { character, tavern: {}, lookup: { players: [] } } as never }));
    const button = () => [...host.querySelectorAll("button")].find((b) => /Refresh/.test(b.textContent ?? ""))!;

    await act(async () => button().click());
    expect([button().textContent, button().disabled]).toEqual(["Refreshing...", true]);
    expect(sent.find((c) => c.cmd === "update")?.args).toEqual({ index: 3 });
    await act(async () => answer({ character: { ...character, level: 13 }, tavern: {} }));
    expect([button().textContent, button().disabled]).toEqual(["Refresh from the game", false]);
    expect(serverDataStore.getState().gameState).toMatchObject({ character: { level: 13 }, lookup: { players: [] } });

    reply = () => new Error("Invalid session index");
    await act(async () => button().click());
    expect(toastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([["error", "Invalid session index"]]);
    expect(serverDataStore.getState().gameState).toMatchObject({ character: { level: 13 } });
  });
});

it("the journey chip names the expedition's floor while one runs", async () => {
  const ago = new Date(Date.now() - 600_000).toISOString();
  const expeditions = { start: ago, end: soon(), active: { current_floor: 4, floor_stage: 1, busy_until: ago } };
  serverDataStore.setState({ selectedCharacter: 0, currentTasks: { 0: "Expedition" }, gameState: { character, tavern: { current_action: "Expedition", quests: [], expeditions } } as GameState });
  const { host } = await mount(<OverviewPage />);
  expect(host.querySelector(".journey-chip")?.textContent).toBe("Expedition · Floor 4");
});
