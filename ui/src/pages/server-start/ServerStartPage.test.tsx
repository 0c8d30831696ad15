// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { preferencesStore } from "../../lib/state/preferences";
import { serverDataStore } from "../../lib/state/serverData";
import { anonymousName } from "../../lib/text/anonymous";
import ServerStartPage from "./ServerStartPage";

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  preferencesStore.setState({ anonymousMode: false });
  serverDataStore.setState({ selectedCharacter: null });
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
