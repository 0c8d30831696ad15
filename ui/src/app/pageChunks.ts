// The pages the dashboard loads on first opening. The frame owns this table, not lib/state/frame:
// the navigation's decisions must not depend on the pages they choose between.

import type { ComponentType } from "react";
import type { PageId } from "../lib/state/frame";

/** Pages kept in chunks of their own, each loaded the first time it is opened. */
export const PAGE_CHUNKS: Partial<Record<PageId, () => Promise<{ default: ComponentType }>>> = {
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
};
