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
