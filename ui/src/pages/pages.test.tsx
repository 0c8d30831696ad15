// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../lib/store";
import FortressPage from "./FortressPage";
import GuildPage from "./GuildPage";
import ProgressReportPage from "./ProgressReportPage";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

type Handler = (message: { cmd: string; args: Record<string, unknown> }) => unknown;

function bridge(handler: Handler) {
  const posted: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  (globalThis as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      tovik: {
        postMessage: async (message: { cmd: string; args: Record<string, unknown> }) => {
          posted.push(message);
          return handler(message);
        },
      },
    },
  };
  return posted;
}

const roots: Array<ReturnType<typeof createRoot>> = [];

async function render(element: React.ReactElement) {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  roots.push(root);
  await act(async () => root.render(element));
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  return { host, root };
}

afterEach(() => {
  act(() => roots.splice(0).forEach((root) => root.unmount()));
  document.body.replaceChildren();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  vi.restoreAllMocks();
  appStore.setState({ gameState: null, selectedCharacter: null });
});

const button = (host: HTMLElement, text: string) =>
  [...host.querySelectorAll("button")].filter((b) => b.textContent?.trim() === text);

describe("guild page rights", () => {
  it("a plain member's rights-bound controls are disabled with the rights titles, and no recruiting", async () => {
    bridge(() => []);
    appStore.setState({
      selectedCharacter: 0,
      gameState: {
        character: { name: "plain", level: 100 },
        guild: {
          name: "Wolves",
          members: [
            { name: "Boss", guild_rank: "Leader" },
            { name: "Plain", guild_rank: "Member" },
          ],
          fightable_guilds: [{ name: "Moonlight" }],
        },
      },
    });
    const { host } = await render(<GuildPage />);
    for (const text of ["Raid", "Officer", "Make leader", "Kick", "Invite", "Attack"]) {
      const found = button(host, text);
      expect(found.length, text).toBeGreaterThan(0);
      for (const b of found) {
        expect(b.disabled, text).toBe(true);
        expect(b.title).toMatch(/^Only the (guild leader|leader or an officer) can do this$/);
      }
    }
    expect(host.querySelector("[data-card=recruits]")).toBeNull();
  });
});

describe("progress summary", () => {
  it("Last 1h with only older fights shows zeros, not the no-data text", async () => {
    const old = new Date(Date.now() - 3 * 3_600_000).toISOString();
    bridge(({ cmd }) => (cmd === "get_battle_history" ? [{ kind: "arena", won: true, xp: 10, timestamp: old }] : null));
    appStore.setState({ selectedCharacter: 0 });
    const { host } = await render(<ProgressReportPage />);
    await act(async () => button(host, "Last 1h")[0].click());
    expect(host.textContent).toContain("0 Battles · 0% Win Rate");
    expect(host.textContent).not.toContain("No battle data yet");
    expect(host.querySelector("[data-period]")).toBeNull();
  });
});

describe("level gate", () => {
  it("the fortress at level 24 waits one level at 96 percent; no game state shows the page", async () => {
    appStore.setState({ gameState: { character: { level: 24 } } });
    const gated = await render(<FortressPage />);
    expect(gated.host.textContent).toContain("1 to go");
    expect(gated.host.querySelector("[data-percent]")?.getAttribute("data-percent")).toBe("96");
    act(() => gated.root.unmount());
    appStore.setState({ gameState: null });
    const open = await render(<FortressPage />);
    expect(open.host.querySelector("[data-card=level-gate]")).toBeNull();
    expect(open.host.textContent).toContain("Fortress not unlocked");
  });
});
