// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { Questions } from "../../components/Dialog";
import { serverDataStore } from "../../lib/state/serverData";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { answerQuestion, mount, unmountAll } from "../../lib/testing/testDom";
import { MarketplacePage } from "./MarketplacePage";

const settle = () => act(async () => {});

afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
  serverDataStore.setState({ selectedCharacter: null });
});

const OTHERS = { id: 7, kind: "config", name: "Push", my_vote: 0, score: 1, created_at: "2026-01-01T00:00:00Z" };
const MINE = { ...OTHERS, id: 8, name: "Mine", mine: true };

async function open(more: Record<string, unknown> = {}) {
  const sent = installProgram({
    account_me: { signed_in: true, email_verified: true },
    account_role: { is_moderator: true },
    marketplace_warnings: [],
    marketplace_list: [OTHERS, MINE],
    marketplace_preview: { config: {}, layout: {}, mushrooms: { features: [{ label: "Buy beer", value: 3 }] } },
    marketplace_apply: 2,
    marketplace_delete: null,
    marketplace_warn: null,
    load_character_config: {},
    ...more,
  });
  serverDataStore.setState({ selectedCharacter: 0 });
  const { host } = await mount(<><MarketplacePage /><Questions /></>);
  await settle();
  const click = async (entry: number, text: string) => {
    const card = host.querySelector(`[data-entry='${entry}']`)!;
    await act(async () => [...card.querySelectorAll("button")].find((b) => b.textContent === text)!.click());
    await settle();
  };
  return { host, sent, click, count: (cmd: string) => sent.filter((c) => c.cmd === cmd).length };
}

describe("the marketplace's questions, in the page's own dialog", () => {
  it("applying to all asks about the mushrooms, then about every character; a no at either sends nothing", async () => {
    const page = await open();
    const mushrooms = "These settings spend mushrooms, which cost real money:\n\n  • Buy beer: 3\n\nYour mushroom reserve and budget still apply. Apply anyway?";
    const everyone = "Apply these settings to every character?\n\nAnything they each have that this entry does not name goes back to its default.";
    await page.click(7, "Use for all");
    expect(await answerQuestion(false)).toBe(mushrooms);
    await page.click(7, "Use for all");
    expect(await answerQuestion(true)).toBe(mushrooms);
    expect(await answerQuestion(false)).toBe(everyone);
    expect(page.count("marketplace_apply")).toBe(0);
    await page.click(7, "Use for all");
    await answerQuestion(true);
    expect(await answerQuestion(true)).toBe(everyone);
    await settle();
    expect(page.sent.filter((c) => c.cmd === "marketplace_apply").map((c) => c.args)).toEqual([{ id: 7, index: 0, toAll: true }]);
  });

  it("deletes an own entry only after a yes", async () => {
    const page = await open();
    await page.click(8, "Delete");
    expect(await answerQuestion(false)).toBe("Remove this entry for good?");
    expect(page.count("marketplace_delete")).toBe(0);
    await page.click(8, "Delete");
    await answerQuestion(true);
    await settle();
    expect(page.sent.filter((c) => c.cmd === "marketplace_delete").map((c) => c.args)).toEqual([{ id: 8 }]);
    expect(page.host.querySelector("[data-entry='8']")).toBeNull();
  });

  it("a moderator's warning sends the typed reason, trimmed; an empty or cancelled one sends nothing", async () => {
    const page = await open();
    const question = "What should the author change? They will read this.";
    for (const [yes, text] of [[false, "typed"], [true, "   "]] as const) {
      await page.click(7, "Warn the author");
      expect(await answerQuestion(yes, text)).toBe(question);
    }
    expect(page.count("marketplace_warn")).toBe(0);
    await page.click(7, "Warn the author");
    await answerQuestion(true, "  fix the name ");
    await settle();
    expect(page.sent.filter((c) => c.cmd === "marketplace_warn").map((c) => c.args)).toEqual([{ id: 7, reason: "fix the name" }]);
  });
});

// How the tags look is the browser test's; here, that they read apart.
it("an entry's tags stand apart from its version in its text", async () => {
  const entry = { ...OTHERS, id: 9, name: "My routine", app_version: "1.0.0", uses_mushrooms: false, has_whiteboard: true };
  const { host } = await open({ marketplace_list: [entry] });
  const card = host.querySelector("[data-entry='9']")!;
  expect(card.textContent).toContain("My routine every class v1.0.0 no mushrooms whiteboard");
});
