// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { serverDataStore } from "../../lib/state/serverData";
import EventsPage from "./EventsPage";

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  serverDataStore.setState({ selectedCharacter: null });
});

it.each([
  [0, "-"],
  [7, "7"],
])("the hellevator's guild rank %s reads %s", async (rank, shown) => {
  installProgram({ get_live_events: { live: ["hellevator"] }, get_hellevator_view: { floor: 3, best_floor: 5, guild_rank: rank } });
  serverDataStore.setState({ selectedCharacter: 0 });
  const { host } = await mount(<EventsPage />);
  await vi.waitFor(() => expect(host.textContent).toContain("Guild Rank"));
  const tile = [...host.querySelectorAll(".tile")].find((el) => el.textContent?.includes("Guild Rank"))!;
  expect(tile.querySelector(".tile-value")?.textContent).toBe(shown);
});

it("the legendary dungeon's bars carry the flee mark and the boss skulls, and a trapped door its trap", async () => {
  const run = {
    theme: "Twister", theme_id: 2, status: "in_run", floor: 50, max_floor: 60, hp: 600, max_hp: 1000,
    flee_below_hp: 300, escape_hp_percent: 30,
    doors: [
      { position: 0, typ: "LockedDoor", typ_id: 1002, trap: "Spikes", trap_id: 7, keys_needed: 0, affordable: true, would_take: true },
      { position: 1, typ: "OpenDoor", typ_id: 1003, trap: null, trap_id: null, keys_needed: 0, affordable: true, would_take: false },
    ],
  };
  let view: Record<string, unknown> = run;
  installProgram({ get_live_events: { live: ["legendary_dungeon"] }, get_legendary_dungeon_view: () => view });
  serverDataStore.setState({ selectedCharacter: 0 });
  const { host } = await mount(<EventsPage />);
  await vi.waitFor(() => expect(host.querySelector("[data-flee-mark]")).not.toBeNull());
  const flee = host.querySelector<HTMLElement>("[data-flee-mark]")!;
  expect([flee.style.left, flee.title]).toEqual(["30%", "Runs below 30%"]);
  expect([...host.querySelectorAll("[data-boss-mark] [data-art]")].map((s) => [s.getAttribute("data-art"), s.getAttribute("title")])).toEqual([
    ["ld/ui/skull_bar_done", "Boss 25"],
    ["ld/ui/skull_bar_done", "Boss 50"],
    ["ld/ui/skull_bar_aktive", "Boss 75"],
    ["ld/ui/skull_bar_aktive", "Boss 100"],
  ]);
  expect([...host.querySelectorAll("[data-door]")].map((door) => [...door.querySelectorAll("[data-art^='ld/traps/']")].map((a) => a.getAttribute("data-art")))).toEqual([
    ["ld/traps/7"],
    [],
  ]);

  // No flee line below a health of its own: nothing is drawn at 0.
  view = { ...run, flee_below_hp: 0, escape_hp_percent: 0 };
  await unmountAll();
  const again = await mount(<EventsPage />);
  await vi.waitFor(() => expect(again.host.querySelector("[data-boss-mark]")).not.toBeNull());
  expect(again.host.querySelector("[data-flee-mark]")).toBeNull();
});

it("in a run the legendary dungeon's head has its flames and a fainter theme, and health about to flee runs red into orange", async () => {
  const run = { theme: "Twister", theme_id: 2, status: "in_run", floor: 5, hp: 200, max_hp: 1000, flee_below_hp: 300, escape_hp_percent: 30, would_flee: true };
  let view: Record<string, unknown> = run;
  installProgram({ get_live_events: { live: ["legendary_dungeon"] }, get_legendary_dungeon_view: () => view });
  serverDataStore.setState({ selectedCharacter: 0 });
  const { host } = await mount(<EventsPage />);
  await vi.waitFor(() => expect(host.querySelector("[data-flee-mark]")).not.toBeNull());
  expect(host.querySelectorAll("[data-ld-head] [data-ld-flame]")).toHaveLength(2);
  const backdrop = () => host.querySelector<HTMLElement>("[data-ld-backdrop]")!;
  expect(backdrop().style.opacity).toBe("0.12");
  const fill = host.querySelector<HTMLElement>(".marked-bar .bar-fill")!;
  expect(fill.style.background).toMatch(/linear-gradient\(90deg, #FF453A, #FF9F0A\)/i);

  view = { theme: "Twister", theme_id: 2, status: "idle", max_hp: 0 };
  await unmountAll();
  const after = await mount(<EventsPage />);
  await vi.waitFor(() => expect(after.host.querySelector("[data-ld-backdrop]")).not.toBeNull());
  expect(after.host.querySelector("[data-ld-backdrop]")!.getAttribute("style")).toContain("opacity: 0.3");
  expect(after.host.querySelectorAll("[data-ld-flame]")).toHaveLength(0);
});
