// @vitest-environment jsdom
import { act } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { monsterUrl } from "../../lib/game/art";
import { loadDungeons, resetGameData } from "../../lib/game/gameData";
import { serverDataStore } from "../../lib/state/serverData";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import SimulationPage from "./SimulationPage";

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  serverDataStore.setState({ selectedCharacter: null });
  resetGameData();
});

it("a shadow dungeon is chosen, pictured and simulated as the shadow one, not as its light namesake", async () => {
  const monster = (monster_id: number) => ({ id: 1, monster_id, name: "M", class: "Warrior", level: 1, life: 1 });
  const table = {
    Desecrated_Catacombs: { levels: 2, monsters: [monster(1), monster(2)] },
    Shadow_Desecrated_Catacombs: { levels: 2, monsters: [monster(3), monster(4)] },
  };
  await loadDungeons(async () => new Response(JSON.stringify(table), { headers: { "Content-Type": "application/json" } }));
  const stage = { floor: 1, name: "Rat", level: 40, class: "Warrior" };
  const sent = installProgram({
    list_dungeons: [
      { kind: "light", key: "DesecratedCatacombs", display_name: "Desecrated Catacombs", stages: [stage] },
      { kind: "shadow", key: "DesecratedCatacombs", display_name: "Shadow Desecrated Catacombs", stages: [stage] },
    ],
    simulate_battle: { winner: "Left", total_rounds: 0, rounds: [], left_fighters: [], right_fighters: [] },
  });
  serverDataStore.setState({ selectedCharacter: 0 });
  const { host } = await mount(<SimulationPage />);
  await vi.waitFor(() => expect(host.querySelector("img")?.getAttribute("src")).toBe(monsterUrl(2)));

  const select = host.querySelector<HTMLSelectElement>("select[aria-label='Dungeon']")!;
  const shadow = [...select.options].find((o) => o.textContent === "Shadow Desecrated Catacombs")!;
  await act(async () => {
    select.value = shadow.value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  expect(select.selectedOptions[0].textContent).toBe("Shadow Desecrated Catacombs");
  expect(host.querySelector("img")?.getAttribute("src")).toBe(monsterUrl(4));
  expect(monsterUrl(4)).not.toBe(monsterUrl(2));

  await act(async () => host.querySelector<HTMLButtonElement>("[data-simulate]")!.click());
  await vi.waitFor(() => expect(sent.some((c) => c.cmd === "simulate_battle")).toBe(true));
  expect(sent.find((c) => c.cmd === "simulate_battle")!.args.request).toEqual({
    target: "dungeon", with_companions: true, dungeon_kind: "shadow", dungeon_key: "DesecratedCatacombs", stage: 1,
  });
});
