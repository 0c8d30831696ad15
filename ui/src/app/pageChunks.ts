// The pages the dashboard loads on first opening. The frame owns this table, not lib/state/frame:
// the navigation's decisions must not depend on the pages they choose between.

import type { ComponentType } from "react";
import type { PageId } from "../lib/state/frame";

/** What the frame hands every page: the Marketplace and Settings pages can open the Account page. */
export interface PageProps {
  openAccount?: () => void;
}

type Chunk = () => Promise<{ default: ComponentType<PageProps> }>;

/** Every page but the overview (built into the frame), each in a chunk loaded when first opened. */
export const PAGE_CHUNKS: Partial<Record<PageId, Chunk>> = {
  events: () => import("../pages/events/EventsPage"),
  arena: () => import("../pages/arena/ArenaPage"),
  guild: () => import("../pages/guild/GuildPage"),
  dungeon: () => import("../pages/dungeon/DungeonPage"),
  fortress: () => import("../pages/fortress/FortressPage"),
  underworld: () => import("../pages/underworld/UnderworldPage"),
  inventory: () => import("../pages/inventory/InventoryPage"),
  "blacksmith-witch": () => import("../pages/blacksmith-witch/BlacksmithWitchPage"),
  progress: () => import("../pages/progress/ProgressPage"),
  achievements: () => import("../pages/achievements/AchievementsPage"),
  tavern: () => import("../pages/tavern/TavernPage"),
  quest: () => import("../pages/quest/QuestPage"),
  pets: () => import("../pages/pets/PetsPage"),
  "server-start": () => import("../pages/server-start/ServerStartPage"),
  "arena-manager": () => import("../pages/arena/ArenaManagerPage"),
  simulation: () => import("../pages/simulation/SimulationPage"),
  settings: () => import("../pages/settings/SettingsPage").then((m) => ({ default: m.SettingsPage })),
  logs: () => import("../pages/logs/LogPage").then((m) => ({ default: m.LogPage })),
  twitch: () => import("../pages/twitch/TwitchPage").then((m) => ({ default: m.TwitchPage })),
  flow: () => import("../pages/flow/FlowPage").then((m) => ({ default: m.FlowPage })),
  account: () => import("../pages/account/AccountPage").then((m) => ({ default: m.AccountPage })),
  marketplace: () => import("../pages/account/MarketplacePage").then((m) => ({ default: m.MarketplacePage })),
};
