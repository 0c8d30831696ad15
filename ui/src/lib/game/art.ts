// Maps the game's picture names onto the program's own pictures under /art/. No pictures ship
// yet: the lookup still answers their addresses, and the broken-picture handler shows the
// fallback text in their place.

const GEM_KINDS = ["strength", "dexterity", "intelligence", "constitution", "luck", "all", "legendary"];
const GEM_SIZES = ["small", "medium", "large"];
const ITEM_SLOTS = ["weapon", "shield", "armor", "boots", "gloves", "helmet", "belt", "amulet", "ring", "talisman"];
const ITEM_CLASSES = ["warrior", "mage", "scout"];
const JEWELLERY = new Set(["amulet", "ring", "talisman"]);
const RACES = new Set(["human", "elf", "dwarf", "gnome", "orc", "darkelf", "goblin", "demon"]);
const PORTRAIT_CLASSES = new Set([
  "warrior",
  "mage",
  "hunter",
  "assassin",
  "warlock",
  "berserker",
  "demonhunter",
  "druid",
  "bard",
]);
const HABITATS = ["shadow", "light", "earth", "fire", "water"];
const LD_GROUPS = new Set(["doors", "effects", "gems", "themes", "traps", "ui"]);
const MONSTER_PICTURES = 48;

/** Names of the pictures under /art/ui/; none ships, so every such name is "unknown". */
export const UI_PICTURES: ReadonlySet<string> = new Set<string>();

function gemPicture(model: number): string {
  const digit = model % 10;
  if (digit > 6) return "items/misc";
  const size = Math.min(3, Math.max(1, Math.floor(model / 10))) - 1;
  return `items/gem_${GEM_KINDS[digit]}_${GEM_SIZES[size]}`;
}

function itemPicture(rest: string): string | undefined {
  const match = /^itm(\d+)_(\d+)(?:_(\d+))?(?:_(\d+))?$/.exec(rest);
  if (!match) return undefined;
  const type = Number(match[1]);
  const model = Number(match[2]);
  if (type === 15) return gemPicture(model);
  if (type < 1 || type > 10) return "items/misc";
  const slot = ITEM_SLOTS[type - 1];
  const rarity = model >= 90 ? "legendary" : model >= 50 ? "epic" : "common";
  if (JEWELLERY.has(slot)) return `items/${slot}_${rarity}`;
  const classNumber = match[4] === undefined ? 1 : Number(match[4]);
  const itemClass = ITEM_CLASSES[classNumber - 1] ?? "warrior";
  return `items/${slot}_${itemClass}_${rarity}`;
}

function portraitPicture(rest: string): string | undefined {
  if (/^special\d+$/.test(rest)) return "portraits/special";
  const match = /^face-([a-z]+)_(female_)?([a-z]+)$/.exec(rest);
  if (!match || !RACES.has(match[1]) || !PORTRAIT_CLASSES.has(match[3])) return undefined;
  return `portraits/${match[1]}_${match[2] ? "f" : "m"}_${match[3]}`;
}

function nameHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; ++i) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h;
}

function monsterPicture(rest: string): string {
  const match = /^monster(\d+)$/.exec(rest);
  const n = match ? Number(match[1]) : nameHash(rest);
  return `monsters/m${n % MONSTER_PICTURES}`;
}

function petPicture(rest: string): string | undefined {
  const egg = /^icon_egg_([a-z]+)_open$/.exec(rest);
  if (egg) return `pets/egg_${egg[1]}`;
  const pet = /^monster8(\d+)$/.exec(rest);
  if (!pet) return undefined;
  const r = Number(pet[1]) % 100;
  return `pets/${HABITATS[Math.floor(r / 20) % 5]}_${r % 4}`;
}

function uiPicture(path: string): string {
  let name = path.replace(/-\d+$/, "").replace(/\//g, "_");
  if (name === "sprites_duration_icon") name = "duration_icon";
  if (name === "potion_life_large") name = "potion_life";
  return UI_PICTURES.has(name) ? `ui/${name}` : "ui/unknown";
}

/** The address of the program's picture for a game picture path, or "" when none fits. */
export function artUrl(gamePath: string): string {
  const path = gamePath.replace(/^\//, "").replace(/\.webp$/, "");
  const slash = path.indexOf("/");
  const folder = slash < 0 ? path : path.slice(0, slash);
  const rest = slash < 0 ? "" : path.slice(slash + 1);
  let answer: string | undefined;
  switch (slash < 0 ? "" : folder) {
    case "items":
      answer = itemPicture(rest);
      break;
    case "portraits":
      answer = portraitPicture(rest);
      break;
    case "monsters":
      answer = monsterPicture(rest);
      break;
    case "pets":
      answer = petPicture(rest);
      break;
    case "ld":
      answer = LD_GROUPS.has(rest.split("/")[0]) ? `ld/${rest}` : undefined;
      break;
    default:
      answer = uiPicture(path);
  }
  return answer === undefined ? "" : `/art/${answer}.webp`;
}

/** The frame's icon set: game picture paths, each resolved through the art lookup. */
export const ICONS = {
  quest: "sprites/expeditions_icon",
  arena: "glory_points_icon",
  dungeon: "circus_monster_level_icon",
  guild: "guild_leader_icon",
  underworld: "underworld_units",
  pets: "pet_bonus_icon",
  level: "item_level_icon",
  silver: "resource_gold_icon",
  mushroom: "resource_mushroom_icon",
  xp: "resource_xp_icon",
  honor: "resource_honor_icon",
  hourglass: "resource_hourglass_small_icon",
  runtime: "duration_icon",
  wood: "resource_wood_icon",
  stone: "resource_stone_icon",
  soul: "resource_soul_icon",
  cityGuard: "sprites/cityguards_icon",
  tavern: "tavern_features_icon",
} as const;

/** The current action's picture by the action card's title. */
export const actionPicture = (title: string): string => (title === "City Guard" ? ICONS.cityGuard : ICONS.tavern);

const RACE_NAMES: Record<string, string> = {
  Human: "human",
  Elf: "elf",
  Dwarf: "dwarf",
  Gnome: "gnome",
  Orc: "orc",
  DarkElf: "darkelf",
  Goblin: "goblin",
  Demon: "demon",
};
const CLASS_PORTRAITS: Record<string, string> = {
  Warrior: "warrior",
  Mage: "mage",
  Scout: "hunter",
  Assassin: "assassin",
  BattleMage: "warlock",
  Berserker: "berserker",
  DemonHunter: "demonhunter",
  Druid: "druid",
  Bard: "bard",
  Necromancer: "warlock",
  Paladin: "warrior",
  PlagueDoctor: "warlock",
};

export interface PortraitLike {
  special_portrait?: number;
  /** The game's number (1 male) or, as the game-state view writes it, the name. */
  gender?: number | string;
}

export function portraitUrl(portrait: PortraitLike | undefined, race: string, charClass: string): string {
  const special = portrait?.special_portrait ?? 0;
  if (special > 0) return artUrl(`portraits/special${special}.webp`);
  const raceName = RACE_NAMES[race] ?? "human";
  const className = CLASS_PORTRAITS[charClass] ?? "warrior";
  const female = portrait?.gender === 1 || portrait?.gender === "Male" ? "" : "female_";
  return artUrl(`portraits/face-${raceName}_${female}${className}.webp`);
}

export function petUrl(petNumber: number): string {
  return artUrl(`pets/monster8${petNumber}.webp`);
}

export function monsterUrl(monster: unknown): string {
  if (typeof monster !== "number" || !Number.isFinite(monster) || monster < 0) return "";
  return artUrl(`monsters/monster${Math.trunc(monster)}.webp`);
}

/** The picture of where a fight's opponent was found. */
export const SOURCE_ICONS: Readonly<Record<string, string>> = { Arena: "⚔", Pool: "pool", "Hall of Fame": "trophy", Scrapbook: "book" };
