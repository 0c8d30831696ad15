// @vitest-environment jsdom
import { act } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { serverDataStore } from "../../lib/state/serverData";
import { settingsStore } from "../../lib/settings/settingsStore";
import { FlowPage } from "./FlowPage";
import flowCss from "./flow.css?raw";

const CATALOGUE = [
  { id: "Arena", label: "Arena fights", group: 0, group_name: "Fights", setting: "auto_arena" },
  { id: "CityGuard", label: "City guard", group: 1, group_name: "Work", setting: "auto_city_guard" },
  { id: "Quest", label: "Quests", group: 1, group_name: "Work", setting: "auto_quest" },
];

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  serverDataStore.setState({ selectedCharacter: null, currentModules: {}, botConfig: {}, characters: [] });
  settingsStore.setState({ geladenFuer: null });
  localStorage.clear();
});

it("lines read by the boxes' labels; the running line moves and its box glows; a picked line has a halo and the bar its note", async () => {
  installProgram({ get_module_catalogue: CATALOGUE });
  serverDataStore.setState({
    selectedCharacter: 0,
    currentModules: { 0: "Arena" },
    botConfig: { whiteboard_enabled: true, whiteboard_links: [["Arena", "CityGuard"], ["CityGuard", "Quest"]] },
  });
  const { host } = await mount(<FlowPage />);
  await vi.waitFor(() => expect(host.querySelector("[data-link='Arena>CityGuard']")).not.toBeNull());
  const line = (id: string) => host.querySelector(`[data-link='${id}']`)!;
  expect(line("Arena>CityGuard").querySelector("title")!.textContent).toBe("Click to select this line: Arena fights → City guard");

  const drawn = (id: string) => line(id).querySelector(".flow-line")!;
  expect([drawn("Arena>CityGuard").getAttribute("class"), drawn("CityGuard>Quest").getAttribute("class")]).toEqual(["flow-line running", "flow-line"]);
  expect(drawn("Arena>CityGuard").getAttribute("stroke-dasharray")).not.toBeNull();
  // The moving dashes are the style sheet's: one period every 0.7 s.
  expect(flowCss).toMatch(/\.flow-line\.running\s*\{\s*animation:\s*flow-dash 0\.7s linear infinite;/);
  expect(flowCss).toMatch(/@keyframes flow-dash\s*\{\s*to\s*\{\s*stroke-dashoffset:\s*-16;/);
  const glow = (id: string) => host.querySelector(`[data-module='${id}'] rect`)!.getAttribute("filter");
  expect([glow("Arena"), glow("CityGuard")]).toEqual(["url(#flow-glow)", null]);
  expect(host.querySelector("filter#flow-glow")).not.toBeNull();

  expect(host.querySelector(".flow-line-halo")).toBeNull();
  await act(async () => void line("CityGuard>Quest").querySelector("path")!.dispatchEvent(new MouseEvent("click", { bubbles: true })));
  expect([...host.querySelectorAll(".flow-line-halo")].map((h) => h.closest("[data-link]")!.getAttribute("data-link"))).toEqual(["CityGuard>Quest"]);
  const bar = host.querySelector(".selection-bar")!;
  expect(bar.textContent).toContain("1 selected");
  expect(bar.querySelector(".control-note")!.textContent).toContain("the boxes stay where they are, and their neighbours are not joined");
});

it("a rewiring keeps the links to a module this server lacks, though the board does not draw them", async () => {
  const sent = installProgram({
    get_module_catalogue: [...CATALOGUE, { id: "Fortress", label: "Fortress", group: 2, group_name: "Building", setting: "auto_fortress" }],
    server_features: { fortress: false },
    update_bot_config: null,
  });
  serverDataStore.setState({
    selectedCharacter: 0,
    characters: [{ index: 0, username: "amy", server_url: "https://s1.example.test" }] as never,
    botConfig: { whiteboard_enabled: true, whiteboard_links: [["Arena", "CityGuard"], ["CityGuard", "Fortress"]] },
  });
  settingsStore.setState({ geladenFuer: 0 });
  const { host } = await mount(<FlowPage />);
  await vi.waitFor(() => expect(host.querySelector("[data-link='Arena>CityGuard']")).not.toBeNull());
  await vi.waitFor(() => expect(host.querySelector("[data-module='Fortress']")).toBeNull());
  expect(host.querySelector("[data-link='CityGuard>Fortress']")).toBeNull();
  await act(async () => void (host.querySelector("[data-add-module]") as HTMLButtonElement).click());
  const quest = [...host.querySelectorAll(".flow-tray button")].find((b) => b.textContent === "Quests") as HTMLButtonElement;
  await act(async () => void quest.click());
  const saved = sent.filter((c) => c.cmd === "update_bot_config").at(-1)!.args.config as Record<string, unknown>;
  expect(saved.whiteboard_links).toEqual([["Arena", "CityGuard"], ["CityGuard", "Quest"], ["CityGuard", "Fortress"]]);
  expect(saved.module_priorities).toEqual(["Arena", "CityGuard", "Quest"]);
});
