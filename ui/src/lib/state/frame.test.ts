import { describe, expect, it } from "vitest";
import { chooseScreen, chosenTargets, gatedPage, navigationSections, pageArea, pollIntervals, type ScreenInputs } from "./frame";

describe("page gating", () => {
  it("hides the pages whose feature is false and sends an open one to the overview", () => {
    const noPets = { pets: false, fortress: true };
    const ids = navigationSections(noPets).flatMap((s) => s.entries.map((e) => e.id));
    expect(ids).not.toContain("pets");
    expect(ids).toContain("fortress");
    expect(gatedPage("pets", noPets)).toBe("overview");
    expect(gatedPage("pets", null)).toBe("pets");
    expect(navigationSections({}).map((s) => s.group)[0]).toBe("top");
  });

  it("opens only five pages without a game state", () => {
    const open = ["settings", "logs", "progress", "twitch", "overview", "pets", "quest"].filter(
      (page) => "page" in pageArea(page as never, false, true),
    );
    expect(open).toEqual(["settings", "logs", "progress", "twitch", "overview"]);
    expect(pageArea("quest", false, false)).toEqual({
      waiting: "Add an account to see live data. Settings and Logs are available in the sidebar.",
    });
    expect(pageArea("quest", true, true)).toEqual({ page: "quest" });
  });
});

describe("screens", () => {
  const base: ScreenInputs = {
    shell: "desktop",
    isLoggedIn: false,
    webSignedIn: false,
    mobileMode: null,
    transportMode: "local",
    connecting: false,
  };
  it.each<[Partial<ScreenInputs>, string]>([
    [{}, "login"],
    [{ isLoggedIn: true }, "dashboard"],
    [{ shell: "browser", isLoggedIn: true }, "web-sign-in"],
    [{ shell: "mobile" }, "choose-mode"],
    [{ shell: "mobile", mobileMode: "link", connecting: true }, "connecting"],
    [{ shell: "mobile", mobileMode: "link" }, "server-setup"],
    [{ shell: "mobile", mobileMode: "remote", webSignedIn: true, transportMode: "remote", isLoggedIn: true }, "dashboard"],
  ])("%o shows %s", (inputs, screen) => {
    expect(chooseScreen({ ...base, ...inputs })).toBe(screen);
  });
});

describe("polling", () => {
  it.each([
    [true, true, 5_000],
    [true, false, 20_000],
    [false, true, 30_000],
    [false, false, 120_000],
  ])("visible %s, running %s: every %d ms", (visible, running, poll) => {
    expect(pollIntervals(visible, running)).toEqual({ poll, status: poll * 2 });
  });
});

describe("single-sign-on targets", () => {
  const servers = [
    { server_url: "https://s1.example/", characters: ["Ann", "Bob"] },
    { server_url: "https://s2.example/", characters: [] },
  ];
  it.each([
    ["everything ticked sends the server addresses", ["https://s1.example/|Ann", "https://s1.example/|Bob", "https://s2.example/"], ["https://s1.example/", "https://s2.example/"]],
    ["one character unticked sends the other one", ["https://s1.example/|Ann", "https://s2.example/"], ["https://s1.example/|Ann", "https://s2.example/"]],
    ["a server wholly unticked is left out", ["https://s2.example/"], ["https://s2.example/"]],
  ])("%s", (_name, ticked, sent) => {
    expect(chosenTargets(servers, new Set(ticked))).toEqual(sent);
  });
});
