// The frame's decisions that do not depend on drawing: the navigation table, page gating by the
// server's features and the game state, the screen to show, and the polling intervals.

import type { ShellKind, TransportMode } from "../transport/commands";

export type PageId =
  | "overview" | "tavern" | "quest" | "arena" | "dungeon" | "events" | "server-start" | "fortress"
  | "underworld" | "pets" | "guild" | "inventory" | "blacksmith-witch" | "progress" | "simulation"
  | "arena-manager" | "achievements" | "twitch" | "marketplace" | "account" | "flow" | "settings" | "logs";

export type NavGroup =
  | "top" | "Playing" | "Building" | "Character" | "Progress" | "Collection" | "Community" | "Customization"
  | "bottom";

export interface NavEntry {
  id: PageId;
  label: string;
  group: NavGroup;
  needs?: string;
  badge?: string;
}

export const NAVIGATION: readonly NavEntry[] = [
  { id: "overview", label: "Overview", group: "top" },
  { id: "tavern", label: "Tavern & Rewards", group: "Playing" },
  { id: "quest", label: "Quests", group: "Playing" },
  { id: "arena", label: "Arena & Scrapbook", group: "Playing" },
  { id: "dungeon", label: "Dungeons", group: "Playing", needs: "dungeons" },
  { id: "events", label: "Events", group: "Playing" },
  { id: "server-start", label: "Server Start", group: "Playing" },
  { id: "fortress", label: "Fortress", group: "Building", needs: "fortress" },
  { id: "underworld", label: "Underworld", group: "Building", needs: "underworld" },
  { id: "pets", label: "Pets", group: "Building", needs: "pets" },
  { id: "guild", label: "Guild", group: "Building" },
  { id: "inventory", label: "Inventory", group: "Character" },
  { id: "blacksmith-witch", label: "Blacksmith & Witch", group: "Character" },
  { id: "progress", label: "Progress", group: "Progress" },
  { id: "simulation", label: "Battle Sim", group: "Progress" },
  { id: "arena-manager", label: "Hall of Fame", group: "Collection" },
  { id: "achievements", label: "Achievements", group: "Collection" },
  { id: "twitch", label: "Twitch Drops", group: "Community", badge: "Beta" },
  { id: "marketplace", label: "Marketplace", group: "Community" },
  { id: "account", label: "Account", group: "Community" },
  { id: "flow", label: "Whiteboard", group: "Customization" },
  { id: "settings", label: "Settings", group: "bottom" },
  { id: "logs", label: "Logs", group: "bottom" },
];

export const NAV_GROUP_ORDER: readonly NavGroup[] = [
  "top", "Playing", "Building", "Character", "Progress", "Collection", "Community", "Customization", "bottom",
];

/** The frame's feature list until the program answers: every flag true. */
export const DEFAULT_FEATURES: Readonly<Record<string, boolean>> = {
  expeditions: true, underworld: true, pets: true, fortress: true, dungeons: true, hellevator: true,
  legendary_dungeon: true, world_boss: true, idle_game: true, scrapbook: true, games_of_chance: true,
  single_sign_on: true,
};

/** A flag counts as missing only when the answer holds it as false. */
export function hasFeature(features: Readonly<Record<string, unknown>> | null | undefined, flag: string): boolean {
  return features?.[flag] !== false;
}

/** The side bar's sections in order, each with its shown entries; empty sections left out. */
export function navigationSections(features: Readonly<Record<string, unknown>> | null | undefined) {
  return NAV_GROUP_ORDER.map((group) => ({
    group,
    entries: NAVIGATION.filter((e) => e.group === group && (e.needs === undefined || hasFeature(features, e.needs))),
  })).filter((section) => section.entries.length > 0);
}

/** The page to show: a page whose feature turned out missing goes back to the overview. */
export function gatedPage(page: PageId, features: Readonly<Record<string, unknown>> | null | undefined): PageId {
  const entry = NAVIGATION.find((e) => e.id === page);
  return entry?.needs !== undefined && !hasFeature(features, entry.needs) ? "overview" : page;
}

const OPEN_WITHOUT_STATE: ReadonlySet<PageId> = new Set(["settings", "logs", "progress", "twitch", "overview"]);

/** What the page area shows: the page, or the waiting text. */
export function pageArea(page: PageId, hasGameState: boolean, loggedIn: boolean): { page: PageId } | { waiting: string } {
  if (hasGameState || OPEN_WITHOUT_STATE.has(page)) return { page };
  return {
    waiting: loggedIn
      ? "Loading game state… (last known data will appear once loaded)"
      : "Add an account to see live data. Settings and Logs are available in the sidebar.",
  };
}

export type Screen = "dashboard" | "login" | "web-sign-in" | "choose-mode" | "connecting" | "server-setup";

export interface ScreenInputs {
  shell: ShellKind;
  isLoggedIn: boolean;
  webSignedIn: boolean;
  mobileMode: TransportMode | null;
  transportMode: TransportMode;
  connecting: boolean;
}

export function chooseScreen(s: ScreenInputs): Screen {
  const t: Screen = s.isLoggedIn ? "dashboard" : "login";
  if (s.shell === "desktop") return t;
  if (s.shell === "browser") return s.webSignedIn ? t : "web-sign-in";
  const waiting: Screen = s.connecting ? "connecting" : "server-setup";
  switch (s.mobileMode) {
    case null:
      return "choose-mode";
    case "local":
      return t;
    case "link":
      return s.transportMode === "link" ? t : waiting;
    case "remote":
      if (!s.webSignedIn) return "web-sign-in";
      return s.transportMode === "remote" || s.transportMode === "link" ? t : waiting;
  }
}

/** Poll and status-refresh intervals in milliseconds. */
export function pollIntervals(visible: boolean, botRunning: boolean): { poll: number; status: number } {
  const poll = visible ? (botRunning ? 5_000 : 20_000) : botRunning ? 30_000 : 120_000;
  return { poll, status: poll * 2 };
}

/** One server of the single-sign-on account, as `sso_servers` lists it. */
export interface SsoServer {
  server_url: string;
  characters?: string[];
}

/** The login targets of a server: its address alone without character names, else one per name. */
export function serverTargets(server: SsoServer): string[] {
  const names = server.characters ?? [];
  return names.length === 0 ? [server.server_url] : names.map((name) => `${server.server_url}|${name}`);
}

/** What `login_sso` is sent: per server its address when all its targets are ticked, else each ticked one. */
export function chosenTargets(servers: readonly SsoServer[], ticked: ReadonlySet<string>): string[] {
  return servers.flatMap((server) => {
    const targets = serverTargets(server);
    return targets.every((t) => ticked.has(t)) ? [server.server_url] : targets.filter((t) => ticked.has(t));
  });
}

const featureAnswers = new Map<string, Promise<Record<string, unknown> | null>>();

/** The server's feature list, asked once per address for the life of the page; null when it failed. */
export function serverFeatures(
  serverUrl: string,
  call: (name: string, args: Record<string, unknown>) => Promise<unknown>,
): Promise<Record<string, unknown> | null> {
  let answer = featureAnswers.get(serverUrl);
  if (answer === undefined) {
    answer = call("server_features", { serverUrl }).then(
      (reply) => (reply && typeof reply === "object" && !Array.isArray(reply) ? (reply as Record<string, unknown>) : null),
      () => null,
    );
    featureAnswers.set(serverUrl, answer);
    // A failure is not kept: the next look-up asks again.
    void answer.then((reply) => reply === null && featureAnswers.delete(serverUrl));
  }
  return answer;
}
