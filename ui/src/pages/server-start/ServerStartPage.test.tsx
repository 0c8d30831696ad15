// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { preferencesStore } from "../../lib/state/preferences";
import { serverDataStore } from "../../lib/state/serverData";
import { anonymousName } from "../../lib/text/anonymous";
import { monsterUrl } from "../../lib/game/art";
import { loadDungeons, resetGameData } from "../../lib/game/gameData";
import ServerStartPage from "./ServerStartPage";

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  preferencesStore.setState({ anonymousMode: false });
  serverDataStore.setState({ selectedCharacter: null });
  resetGameData();
});

it("masks every opponent's name in anonymous mode and ignores a dungeon list that is no list", async () => {
  installProgram({
    get_server_start_view: { phase_label: "Album" },
    get_combat_decision: { candidates: [{ name: "Zed", chosen: true }, { name: "Yan" }], last_target: "Xia", last_won: true },
    list_dungeons: { broken: true },
  });
  serverDataStore.setState({ selectedCharacter: 0 });
  preferencesStore.setState({ anonymousMode: true });
  const { host } = await mount(<ServerStartPage />);
  await vi.waitFor(() => expect(host.textContent).toContain(anonymousName("Yan", "player", true)));
  expect(host.textContent).toContain(anonymousName("Zed", "player", true));
  expect(host.textContent).toContain(anonymousName("Xia", "player", true));
  expect(host.textContent).not.toMatch(/Zed|Yan|Xia/);
});

it("draws the phases as a timeline and each dungeon in line by its own monster, shadow ones by the shadow dungeon's", async () => {
  const monster = (monster_id: number) => ({ id: 1, monster_id, name: "M", class: "Warrior", level: 1, life: 1 });
  const table = {
    Desecrated_Catacombs: { levels: 2, monsters: [monster(1), monster(2)] },
    Shadow_Desecrated_Catacombs: { levels: 1, monsters: [monster(3)] },
    Twister: { levels: 3, monsters: [monster(4), monster(5), monster(6)] },
  };
  await loadDungeons(async () => new Response(JSON.stringify(table), { headers: { "Content-Type": "application/json" } }));
  installProgram({
    get_server_start_view: {
      phase_label: "Arena",
      phases: [
        { key: "preparation", state: "done", label: "Preparation" },
        { key: "arena", state: "current", label: "Arena" },
        { key: "scrapbook", state: "waiting", label: "Scrapbook" },
      ],
    },
    get_combat_decision: { candidates: [] },
    list_dungeons: [
      { kind: "light", key: "DesecratedCatacombs", display_name: "Light one", stages: [{ floor: 1 }] },
      { kind: "shadow", key: "DesecratedCatacombs", display_name: "Shadow one", stages: [{ floor: 0 }] },
      { kind: "shadow", key: "Twister", display_name: "Twister", stages: [{ floor: 2 }] },
    ],
  });
  serverDataStore.setState({ selectedCharacter: 0 });
  const errors = vi.spyOn(console, "error");
  const { host } = await mount(<ServerStartPage />);
  await vi.waitFor(() => expect(host.querySelectorAll("img")).toHaveLength(3));
  // A light dungeon and its shadow share a key: each row still keeps its own place.
  expect(errors.mock.calls.map((call) => String(call[0]))).not.toContainEqual(expect.stringContaining("same key"));
  errors.mockRestore();
  expect([...host.querySelectorAll("img")].map((img) => img.getAttribute("src"))).toEqual([monsterUrl(2), monsterUrl(3), monsterUrl(6)]);
  expect(new Set([2, 3, 6].map(monsterUrl)).size).toBe(3);

  const phase = (key: string) => host.querySelector<HTMLElement>(`[data-phase='${key}']`)!;
  expect(phase("preparation").querySelector("[data-glyph='done']")).not.toBeNull();
  expect(phase("arena").querySelector(".spinner")).not.toBeNull();
  expect(phase("arena").style.opacity).toBe("");
  expect(phase("scrapbook").querySelector("[data-glyph='book']")).not.toBeNull();
  expect(phase("scrapbook").style.opacity).toBe("0.55");
});
