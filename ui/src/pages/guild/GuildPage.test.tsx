// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { preferencesStore } from "../../lib/state/preferences";
import { serverDataStore } from "../../lib/state/serverData";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import GuildPage from "./GuildPage";

const settle = () => act(async () => {});

const measure = (name: string, averageStats: number, measured: number) => ({
  name,
  known_members: measured + 1,
  measured_members: measured,
  total_stats: averageStats * measured,
  average_stats: averageStats,
  average_level: 210,
  top_level: 300,
  strongest: null,
  last_seen: 0,
});

afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
  serverDataStore.setState({ gameState: null, selectedCharacter: null });
  preferencesStore.setState({ anonymousMode: false });
});

describe("the guild matchup", () => {
  it("compares our guild with a picked one, reads null and failures, and never pits us against ourselves", async () => {
    const sent = installProgram({
      guild_advice: null,
      guild_standing: null,
      guild_members: [],
      guild_overview: [measure("Wolves", 4000, 3), measure("Moonlight", 5000, 2), measure("Ghosts", 0, 0), measure("Broken", 1, 1)],
      guild_matchup: ({ ours, theirs }: Record<string, unknown>) =>
        theirs === "Moonlight"
          ? { ours: measure(String(ours), 4000, 3), theirs: measure("Moonlight", 5000, 2), strength_ratio: 1.25, sample: 2 }
          : theirs === "Broken"
            ? new Error("Invalid session index")
            : null,
    });
    serverDataStore.setState({
      selectedCharacter: 0,
      gameState: { character: { name: "Amy", level: 200 }, guild: { name: "Wolves", members: [{ name: "Amy", guild_rank: "Member" }] } },
    });
    const { host } = await mount(<GuildPage />);
    await settle();
    const pick = async (name: string) => {
      const row = [...host.querySelectorAll("tbody tr")].find((r) => r.firstElementChild?.textContent === name) as HTMLElement;
      await act(async () => row.click());
      await settle();
    };
    const matchup = () => host.querySelector("[data-matchup]");

    await pick("Moonlight");
    expect(sent.filter((c) => c.cmd === "guild_matchup").map((c) => c.args)).toEqual([{ index: 0, ours: "Wolves", theirs: "Moonlight" }]);
    expect(matchup()?.querySelector("strong")?.textContent).toBe("Our guild against Moonlight");
    const cells = [...matchup()!.querySelectorAll("tbody tr")].map((r) => [...r.children].map((c) => c.textContent));
    expect(cells).toContainEqual(["Avg. attributes", "4,000", "5,000"]);
    expect(cells).toContainEqual(["Seen", "4 (3 measured)", "3 (2 measured)"]);
    expect(matchup()?.querySelector("[data-ratio]")?.textContent).toBe("Strength ratio: 1.25 · Sample: 2");

    await pick("Ghosts");
    expect(matchup()?.textContent).toContain("Not enough known about these guilds");
    await pick("Broken");
    expect(matchup()?.querySelector(".warning-box")?.textContent).toBe("Invalid session index");

    const asked = sent.filter((c) => c.cmd === "guild_matchup").length;
    await pick("Wolves");
    expect(matchup()).toBeNull();
    expect(sent.filter((c) => c.cmd === "guild_matchup").length).toBe(asked);
  });

  it("is not asked for when the character's guild has no name", async () => {
    const sent = installProgram({ guild_advice: null, guild_standing: null, guild_members: [], guild_overview: [measure("Moonlight", 5000, 2)], guild_matchup: null });
    serverDataStore.setState({ selectedCharacter: 0, gameState: { character: { name: "Amy" }, guild: { members: [] } } });
    const { host } = await mount(<GuildPage />);
    await settle();
    await act(async () => (host.querySelector("tbody tr") as HTMLElement).click());
    await settle();
    expect(host.textContent).toContain("members seen");
    expect(host.querySelector("[data-matchup]")).toBeNull();
    expect(sent.some((c) => c.cmd === "guild_matchup")).toBe(false);
  });
});
