// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { preferencesStore } from "../../lib/state/preferences";
import { serverDataStore } from "../../lib/state/serverData";
import { anonymousName } from "../../lib/text/anonymous";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { answerQuestion, mount, unmountAll } from "../../lib/testing/testDom";
import { Questions } from "../../components/Dialog";
import ArenaPage from "./ArenaPage";

const settle = () => act(async () => {});

afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
  vi.restoreAllMocks();
  serverDataStore.setState({ gameState: null, selectedCharacter: null });
  preferencesStore.setState({ anonymousMode: false });
});

describe("collected names", () => {
  it("loads the newest 500 names masked, says how many are left out, and clears them once confirmed", async () => {
    // 502 names with blank lines and a Windows line end among them.
    const text = ["", ...Array.from({ length: 501 }, (_, i) => `p${i}`), " ", "last\r", ""].join("\n");
    let clearing: unknown = null;
    const sent = installProgram({
      get_combat_decision: null,
      get_fight_calibration: null,
      get_scrapbook_targets: null,
      get_hof_names: text,
      clear_hof_names: () => clearing,
    });
    serverDataStore.setState({
      selectedCharacter: 0,
      gameState: { character: { name: "Amy", scrapbook: { items: [], monster: [] } }, arena: { enemy_ids: [] } },
    });
    preferencesStore.setState({ anonymousMode: true });
    const { host } = await mount(<><ArenaPage /><Questions /></>);
    await settle();
    const card = host.querySelector("[data-card=collected-names]")!;
    const press = async (which: string) => {
      await act(async () => (card.querySelector(`[data-${which}-names]`) as HTMLButtonElement).click());
      await settle();
    };

    await press("load");
    expect(sent.find((c) => c.cmd === "get_hof_names")?.args).toEqual({ index: 0 });
    expect(card.textContent).toContain("502 names");
    const rows = [...card.querySelectorAll("[data-names] .row")].map((r) => r.textContent);
    expect(rows.length).toBe(500);
    expect(rows[0]).toBe(anonymousName("last", "player", true));
    expect(rows[499]).toBe(anonymousName("p2", "player", true));
    expect(card.querySelector("[data-left-out]")?.textContent).toBe("2 older names not shown");

    const question = "Delete the names collected for this character? The next sweep of the Hall of Fame writes them down again.";
    await press("clear");
    expect(await answerQuestion(false)).toBe(question);
    expect(sent.some((c) => c.cmd === "clear_hof_names")).toBe(false);

    clearing = new Error("Invalid session index");
    await press("clear");
    expect(await answerQuestion(true)).toBe(question);
    expect(card.querySelector(".warning-box")?.textContent).toBe("Invalid session index");
    expect(card.querySelectorAll("[data-names] .row").length).toBe(500);

    clearing = null;
    await press("clear");
    await answerQuestion(true);
    expect(sent.filter((c) => c.cmd === "clear_hof_names").map((c) => c.args)).toEqual([{ index: 0 }, { index: 0 }]);
    expect(card.querySelector(".warning-box")).toBeNull();
    expect(card.querySelector("[data-names]")).toBeNull();
    expect(card.textContent).toContain("No names collected yet.");
  });
});

it("the decision card marks each row with where its opponent was found", async () => {
  installProgram({
    get_combat_decision: { candidates: [{ name: "Zed", source: "Scrapbook" }, { name: "Yan", source: "Arena" }] },
    get_fight_calibration: null,
    get_scrapbook_targets: null,
  });
  serverDataStore.setState({ selectedCharacter: 0, gameState: { character: { name: "Amy", scrapbook: { items: [], monster: [] } }, arena: { enemy_ids: [] } } });
  const { host } = await mount(<ArenaPage />);
  await vi.waitFor(() => expect(host.querySelector("[data-candidate=Zed]")).not.toBeNull());
  const icon = (name: string) => host.querySelector(`[data-candidate=${name}] [data-source]`);
  expect(icon("Zed")?.querySelector("[data-glyph]")?.getAttribute("data-glyph")).toBe("book");
  expect(icon("Yan")?.textContent).toBe("⚔");
});
