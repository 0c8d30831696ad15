// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { serverDataStore } from "../lib/state/serverData";
import { mount, unmountAll } from "../lib/testing/testDom";
import BattleHistoryPage from "./progress/BattleHistoryPage";
import EventsPage from "./events/EventsPage";
import FortressPage from "./fortress/FortressPage";
import GuildPage from "./guild/GuildPage";
import InventoryPage from "./inventory/InventoryPage";
import { tooltipPlace, windowRange } from "../components/parts";
import ProgressReportPage from "./progress/ProgressReportPage";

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

async function render(element: React.ReactElement) {
  const mounted = await mount(element);
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  return mounted;
}

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
  vi.restoreAllMocks();
  serverDataStore.setState({ gameState: null, selectedCharacter: null });
});

const button = (host: HTMLElement, text: string) =>
  [...host.querySelectorAll("button")].filter((b) => b.textContent?.trim() === text);

describe("guild page rights", () => {
  it("a plain member's rights-bound controls are disabled with the rights titles, and no recruiting", async () => {
    bridge(() => []);
    serverDataStore.setState({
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
    // The crest's stand-in letter, shown when the guild picture is missing.
    expect(host.querySelector("[data-crest]")?.getAttribute("data-crest")).toBe("W");
  });
});

describe("progress summary", () => {
  it("Last 1h with only older fights shows zeros, not the no-data text", async () => {
    const old = new Date(Date.now() - 3 * 3_600_000).toISOString();
    bridge(({ cmd }) => (cmd === "get_battle_history" ? [{ kind: "arena", won: true, xp: 10, timestamp: old }] : null));
    serverDataStore.setState({ selectedCharacter: 0 });
    const { host } = await render(<ProgressReportPage />);
    await act(async () => button(host, "Last 1h")[0].click());
    expect(host.textContent).toContain("0 Battles · 0% Win Rate");
    expect(host.textContent).not.toContain("No battle data yet");
    expect(host.querySelector("[data-period]")).toBeNull();
  });

  it("an opponent's dialog shows the portrait the history recorded, and the dot only without one", async () => {
    const now = new Date().toISOString();
    const fight = { kind: "arena", won: true, xp: 10, timestamp: now, enemy_level: 12, enemy_race: "Elf", enemy_class: "Mage" };
    bridge(({ cmd }) =>
      cmd === "get_battle_history"
        ? [
            { ...fight, id: 1, enemy_name: "Drawn", enemy_portrait: { gender: 1, hair: 3, mouth: 2 } },
            { ...fight, id: 2, enemy_name: "Faceless" },
          ]
        : null,
    );
    serverDataStore.setState({ selectedCharacter: 0 });
    const { host } = await render(<ProgressReportPage />);
    await act(async () => button(host, "▸")[0].click());
    const open = async (name: string) => {
      const opponent = [...host.querySelectorAll("button")].find((b) => b.textContent?.startsWith(name))!;
      await act(async () => opponent.click());
      return host.querySelector<HTMLElement>("[role='dialog']")!;
    };
    const drawn = await open("Drawn");
    expect(drawn.querySelector(".portrait")).not.toBeNull();
    expect(drawn.querySelector(".dot")).toBeNull();
    await act(async () => button(drawn, "✕")[0].click());
    const faceless = await open("Faceless");
    expect(faceless.querySelector(".portrait")).toBeNull();
    expect(faceless.querySelector(".dot")).not.toBeNull();
  });
});

describe("battle summary levels", () => {
  it("an opponent whose level was not recorded shows none, in the breakdown and in the list", async () => {
    const now = new Date().toISOString();
    bridge(({ cmd }) =>
      cmd === "get_battle_history"
        ? [
            { id: 1, kind: "dungeon", source: "Tower", won: true, timestamp: now, enemy_name: "Ghost", enemy_level: 300 },
            { id: 2, kind: "dungeon", source: "Tower", won: false, timestamp: now, enemy_name: "Shade" },
            { id: 3, kind: "dungeon", source: "Tower", won: false, timestamp: now, enemy_name: "Wisp", enemy_level: 0 },
          ]
        : null,
    );
    serverDataStore.setState({ selectedCharacter: 0 });
    const report = await render(<ProgressReportPage />);
    await act(async () => button(report.host, "▸")[0].click());
    const opponents = (name: string) => [...report.host.querySelectorAll("button")].find((b) => b.textContent?.startsWith(name))?.textContent;
    expect([opponents("Ghost"), opponents("Shade"), opponents("Wisp")]).toEqual(["Ghost · Lv 300 · 1/0", "Shade · 0/1", "Wisp · 0/1"]);
    await unmountAll();
    const list = await render(<BattleHistoryPage />);
    expect(list.host.textContent).toContain("Lv 300");
    expect(list.host.textContent).not.toContain("Lv 0");
  });
});

describe("level gate", () => {
  it("the fortress at level 24 waits one level at 96 percent; no game state shows the page", async () => {
    serverDataStore.setState({ gameState: { character: { level: 24 } } });
    const gated = await render(<FortressPage />);
    expect(gated.host.textContent).toContain("1 to go");
    expect(gated.host.querySelector("[data-percent]")?.getAttribute("data-percent")).toBe("96");
    act(() => gated.root.unmount());
    serverDataStore.setState({ gameState: null });
    const open = await render(<FortressPage />);
    expect(open.host.querySelector("[data-card=level-gate]")).toBeNull();
    expect(open.host.textContent).toContain("Fortress not unlocked");
  });
});

describe("upgrade shop", () => {
  it("after Re-enable the shop's 5-second poll keeps replacing what is shown", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    try {
      const shop = { catalysts: 1, current_segment: "Middle", upgrades_latched_off: true, offers: [] as unknown[] };
      const posted = bridge(({ cmd }) => {
        if (cmd === "get_live_events") return { live: ["world_boss"] };
        if (cmd === "clear_world_boss_upgrade_latch") {
          shop.upgrades_latched_off = false;
          shop.catalysts = 2;
          return null;
        }
        return cmd === "get_world_boss_shop" ? { ...shop } : null;
      });
      serverDataStore.setState({ selectedCharacter: 0, gameState: { world_boss: { catalysts: 1 } } });
      const { host } = await render(<EventsPage />);
      const card = () => host.querySelector("[data-card=upgrade-shop]")?.textContent ?? "";
      expect(card()).toContain("1 catalyst · aiming Middle");
      await act(async () => button(host, "Re-enable")[0].click());
      await act(async () => new Promise((r) => setTimeout(r, 0)));
      expect(card()).toContain("2 catalysts");
      expect(button(host, "Re-enable")).toHaveLength(0);
      shop.catalysts = 3;
      await act(async () => vi.advanceTimersByTime(5_000));
      await act(async () => new Promise((r) => setTimeout(r, 0)));
      expect(card()).toContain("3 catalysts");
      expect(posted.filter((m) => m.cmd === "clear_world_boss_upgrade_latch")).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("windowed battle list", () => {
  it.each([
    // scrollTop, viewport, rowHeight, count, first, end
    [0, 600, 36, 10_000, 0, 25],
    [36_000, 600, 36, 10_000, 992, 1025],
    [359_400, 600, 36, 10_000, 9975, 10_000],
    [0, 72, 36, 2, 0, 2],
    [-50, 600, 36, 3, 0, 3],
  ])("scrolled %i in %i px of %i px rows over %i rows draws %i..%i", (top, viewport, height, count, first, end) => {
    expect(windowRange(top, viewport, height, count)).toEqual({ first, end });
  });

  it("10,000 records draw only the rows in view, and scrolling to the end draws the last", async () => {
    const records = Array.from({ length: 10_000 }, (_, i) => ({ id: i + 1, kind: "arena", won: true, enemy_name: `Enemy ${i + 1}` }));
    bridge(({ cmd }) => (cmd === "get_battle_history" ? records : null));
    serverDataStore.setState({ selectedCharacter: 0 });
    const { host } = await render(<BattleHistoryPage />);
    const list = host.querySelector<HTMLElement>("[data-records='10000']")!;
    const drawn = () => [...list.querySelectorAll(".battle-row strong")].map((n) => n.textContent);
    expect(drawn().length).toBeLessThan(40);
    expect(drawn()[0]).toBe("Enemy 1");
    await act(async () => {
      list.scrollTop = 10_000 * 36 - 600;
      list.dispatchEvent(new Event("scroll"));
    });
    expect(drawn()).toContain("Enemy 10000");
    expect(drawn()).not.toContain("Enemy 1");
    expect(drawn().length).toBeLessThan(40);
  });
});

describe("tooltip placement", () => {
  const view = { width: 1000, height: 800 };
  const tip = { width: 260, height: 120 };
  it.each([
    ["above with the gap", { top: 400, bottom: 430, left: 300, width: 100 }, { top: 272, left: 220 }],
    ["below when there is no room above", { top: 50, bottom: 80, left: 300, width: 100 }, { top: 88, left: 220 }],
    ["kept inside on the left", { top: 400, bottom: 430, left: 0, width: 40 }, { top: 272, left: 8 }],
    ["kept inside on the right", { top: 400, bottom: 430, left: 980, width: 20 }, { top: 272, left: 732 }],
    ["kept inside at the bottom", { top: 60, bottom: 760, left: 300, width: 100 }, { top: 672, left: 220 }],
  ])("%s", (_, anchor, place) => {
    expect(tooltipPlace(anchor, tip, view)).toEqual(place);
  });
});

describe("item tooltip", () => {
  it("opens over a worn item while the pointer rests on it and closes when it leaves", async () => {
    bridge(() => []);
    const hat = { typ: "Hat" as const, class: "Warrior", model_id: 95, color: 1, item_quality: 3, attributes: { Strength: 40 }, gem_slot: "Empty" as const };
    serverDataStore.setState({ selectedCharacter: 0, gameState: { character: { name: "Ann", level: 100, equipment: { Hat: hat, Belt: null }, inventory: { backpack: [] } } } });
    const { host } = await render(<InventoryPage />);
    const anchor = host.querySelector<HTMLElement>(".tooltip-anchor")!;
    await act(async () => anchor.dispatchEvent(new MouseEvent("mouseover", { bubbles: true, relatedTarget: document.body })));
    const tip = host.querySelector("[role=tooltip]");
    expect(tip?.className).toContain("tone-legendary");
    expect(tip?.textContent).toContain("LEGENDARY");
    expect(tip?.textContent).toContain("STR +40");
    expect(tip?.textContent).toContain("Empty socket");
    await act(async () => anchor.dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: document.body })));
    expect(host.querySelector("[role=tooltip]")).toBeNull();
  });
});

describe("cells the state cannot fill", () => {
  it.each([
    ["Middle", "2 catalysts · aiming Middle"],
    ["", "2 catalysts"],
    [undefined, "2 catalysts"],
  ])("a shop aiming at %j heads with %j", async (segment, head) => {
    bridge(({ cmd }) => (cmd === "get_live_events" ? { live: ["world_boss"] } : cmd === "get_world_boss_shop" ? { catalysts: 2, current_segment: segment, auto_upgrade_enabled: true, offers: [] } : null));
    serverDataStore.setState({ selectedCharacter: 0, gameState: { world_boss: { catalysts: 2 } } });
    const { host } = await render(<EventsPage />);
    const row = host.querySelector("[data-card=upgrade-shop] .row")?.textContent ?? "";
    expect(row.trim()).toBe(head);
  });

  it("the knights' hall shows the prices the state holds and no mushroom price", async () => {
    serverDataStore.setState({
      gameState: { character: { level: 200 }, fortress: { hall_of_knights_level: 3, hall_of_knights_upgrade_price: { silver: 12345, wood: 10, stone: 20 } } },
    });
    const { host } = await render(<FortressPage />);
    const labels = [...host.querySelectorAll(".tile-label")].map((l) => l.textContent);
    expect(labels).toEqual(expect.arrayContaining(["Level", "Upgrade Silver", "Max Unit Level"]));
    expect(labels).not.toContain("Upgrade Mushrooms");
    expect(host.textContent).toContain("123g 45s");
  });

  it("a guild member's row holds no empty cell where a class would go", async () => {
    bridge(() => []);
    serverDataStore.setState({
      selectedCharacter: 0,
      gameState: { character: { name: "Ann", level: 100 }, guild: { name: "Wolves", members: [{ name: "Ann", guild_rank: "Leader", level: 100 }] } },
    });
    const { host } = await render(<GuildPage />);
    const cells = [...(host.querySelector("[data-member=Ann]")?.querySelectorAll(":scope > span") ?? [])];
    expect(cells.length).toBeGreaterThan(0);
    expect(cells.filter((cell) => cell.textContent === "" && cell.querySelector("svg, [data-glyph]") === null)).toEqual([]);
  });
});

describe("dungeon calculator", () => {
  it("the re-entry mark reads with one decimal", async () => {
    bridge(({ cmd }) =>
      cmd === "get_live_events"
        ? { live: ["legendary_dungeon"] }
        : cmd === "get_legendary_dungeon_view"
          ? { status: "door_select", calculator: { on: true, reentry_at: 40, reentry_when: null, bands: [] } }
          : null,
    );
    serverDataStore.setState({ selectedCharacter: 0, gameState: {} });
    const { host } = await render(<EventsPage />);
    expect(host.textContent).toContain("Back in at 40.0 %");
  });
});
