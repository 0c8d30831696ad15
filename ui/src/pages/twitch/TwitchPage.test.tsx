// @vitest-environment jsdom
import { act } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { TwitchPage } from "./TwitchPage";

afterEach(async () => {
  await unmountAll();
  delete (globalThis as unknown as { webkit?: unknown }).webkit;
});

const button = (host: HTMLElement, scope: string, words: string) =>
  [...host.querySelectorAll<HTMLButtonElement>(`${scope} button`)].find((b) => b.textContent === words);

async function openTab(host: HTMLElement, tab: string) {
  await vi.waitFor(() => expect(button(host, ".twitch-tabs", tab)).toBeDefined());
  await act(async () => button(host, ".twitch-tabs", tab)!.click());
}

function program(embed: unknown) {
  return installProgram({
    twitch_status: { known: true, live: false },
    twitch_embed_state: embed,
    twitch_viewer_open: false,
    twitch_link_open_now: false,
    twitch_embed_sync: null,
    twitch_embed_navigate: null,
    twitch_multi_hide: null,
  });
}

it.each([
  [{ present: false, probe: {} }, "Open the viewer", { cmd: "twitch_embed_sync", page: null }],
  [{ present: true, probe: { known: true, signed_in: false } }, "Log in to Twitch", { cmd: "twitch_embed_navigate", page: "login" }],
])("the Rewards tab's step before the rewards has its own button (%#)", async (embed, words, wanted) => {
  const sent = program(embed);
  const { host } = await mount(<TwitchPage />);
  await vi.waitFor(() => expect(sent.some((c) => c.cmd === "twitch_embed_state")).toBe(true));
  await openTab(host, "Rewards");
  await vi.waitFor(() => expect(button(host, ".twitch-rewards", words)).toBeDefined());
  await act(async () => button(host, ".twitch-rewards", words)!.click());
  await vi.waitFor(() => expect(sent.find((c) => c.cmd === wanted.cmd)?.args.page).toBe(wanted.page));
  // The viewer shows on the Watch tab.
  expect(host.querySelector(".twitch-viewer-area")).not.toBeNull();
});

it("the rewards show each drop's picture", async () => {
  program({
    present: true,
    probe: {
      known: true,
      signed_in: true,
      login: "viewer",
      drops: {
        dropCampaignsInProgress: [
          {
            id: "c1",
            name: "Winter",
            timeBasedDrops: [
              { id: "t1", requiredMinutesWatched: 60, self: { currentMinutesWatched: 30 }, benefitEdges: [{ benefit: { name: "Hat", imageAssetURL: "https://static-cdn.jtvnw.net/hat.png" } }] },
              { id: "t2", requiredMinutesWatched: 60, benefitEdges: [{ benefit: { name: "Cloak" } }] },
            ],
          },
        ],
        gameEventDrops: [{ id: "g1", name: "Mount", imageURL: "https://static-cdn.jtvnw.net/mount.png", totalCount: 2 }],
      },
    },
  });
  const { host } = await mount(<TwitchPage />);
  await openTab(host, "Rewards");
  await vi.waitFor(() => expect(host.querySelectorAll(".twitch-rewards .drop").length).toBe(3));
  expect([...host.querySelectorAll(".twitch-rewards .drop")].map((d) => d.querySelector("img")?.getAttribute("src") ?? null)).toEqual([
    "https://static-cdn.jtvnw.net/hat.png",
    null,
    "https://static-cdn.jtvnw.net/mount.png",
  ]);
});

it("the Settings tab's channel field names the game's own channel", async () => {
  program({ present: false, probe: {} });
  const { host } = await mount(<TwitchPage />);
  await openTab(host, "Settings");
  const label = [...host.querySelectorAll(".twitch-settings label")].find((l) => l.textContent?.startsWith("Channel"))!;
  expect(label.querySelector(".control-note")!.textContent).toBe(
    "The game's official channel is sfgameofficial. While a drop campaign runs, partnered creators carry the same drops on their streams.",
  );
});
