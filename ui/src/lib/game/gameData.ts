// The game tables served with the pages under /data/: fetched once per page life, then looked up.
// Nothing here throws; a failed fetch answers nothing and is tried again on the next call.

export interface Runes {
  damage?: number;
  res?: number[];
  type?: number;
}

export interface MonsterEntry {
  id?: number;
  monster_id?: number;
  name?: string;
  class?: string;
  level?: number;
  life?: number;
  strength?: number;
  dexterity?: number;
  intelligence?: number;
  constitution?: number;
  luck?: number;
  min_dmg?: number | null;
  max_dmg?: number | null;
  armor?: number;
  runes?: Runes;
  special?: string;
}

export interface DungeonEntry {
  levels?: number;
  monsters?: MonsterEntry[];
}

export type DungeonTable = Record<string, DungeonEntry>;

export interface PetEntry {
  id?: number;
  level?: number;
  name?: string;
  class?: string;
}

export type PetTable = Record<string, PetEntry[]>;

export interface MonsterRow {
  id: number;
  monster_id: number;
  name: string;
  class: string;
  level: number;
  life: number;
  strength: number;
  dexterity: number;
  intelligence: number;
  constitution: number;
  luck: number;
  min_dmg: number;
  max_dmg: number;
  armor: number;
  runes: Runes | null;
}

export interface PetListEntry {
  globalId: number;
  name: string;
  element: string;
  class: string;
  level: number;
}

/** Habitats in the order of the global pet ids. */
export const PET_HABITATS = ["Shadow", "Light", "Earth", "Fire", "Water"] as const;

type Fetcher = (url: string) => Promise<Response>;

async function fetchTable<T>(path: string, fetcher: Fetcher): Promise<T | undefined> {
  try {
    const response = await fetcher(path);
    if (!response.ok) {
      console.warn(`game data: ${path} answered ${response.status}`);
      return undefined;
    }
    const type = response.headers.get("content-type");
    if (type && !type.includes("json")) {
      console.warn(`game data: ${path} is ${type}, not JSON`);
      return undefined;
    }
    return (await response.json()) as T;
  } catch (error) {
    console.warn(`game data: ${path} could not be read`, error);
    return undefined;
  }
}

/** One loader per table: the held table after a success, a new fetch after a failure. */
function tableLoader<T>(path: string) {
  let held: T | undefined;
  let pending: Promise<T | undefined> | undefined;
  return {
    load(fetcher: Fetcher = (url) => fetch(url)): Promise<T | undefined> {
      if (held !== undefined) return Promise.resolve(held);
      pending ??= fetchTable<T>(path, fetcher).then((table) => {
        held = table;
        pending = undefined;
        return table;
      });
      return pending;
    },
    current: (): T | undefined => held,
    reset(): void {
      held = undefined;
      pending = undefined;
    },
  };
}

// Relative to the page's root ("/"), whatever route the page shows.
const dungeons = tableLoader<DungeonTable>("/data/dungeons.json");
const pets = tableLoader<PetTable>("/data/pets.json");

export const loadDungeons = dungeons.load;
export const loadPets = pets.load;

/** Forgets the held tables (tests). */
export function resetGameData(): void {
  dungeons.reset();
  pets.reset();
}

function normalise(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]/g, "");
}

/** The table key for a dungeon name as pages know it, or undefined. */
export function dungeonKey(name: string, table: DungeonTable | undefined = dungeons.current()): string | undefined {
  if (!table) return undefined;
  if (Object.hasOwn(table, name)) return name;
  const wanted = normalise(name);
  const byNormal = (normal: string) => Object.keys(table).find((key) => normalise(key) === normal);
  const found = byNormal(wanted);
  if (found !== undefined) return found;
  // A shadow dungeon without an entry of its own borrows the normal one.
  if (wanted.startsWith("shadow")) return byNormal(wanted.slice("shadow".length));
  return undefined;
}

function dungeonEntry(name: string, table: DungeonTable | undefined): DungeonEntry | undefined {
  const key = dungeonKey(name, table);
  return key === undefined || !table ? undefined : table[key];
}

/** The table's monsters of a row of the program's dungeon list; a shadow row is looked up by its shadow name. */
export function listedMonsters(
  row: { key?: string; kind?: string },
  table: DungeonTable | undefined = dungeons.current(),
): MonsterEntry[] {
  const key = row.key ?? "";
  if (key === "") return [];
  return dungeonEntry(row.kind === "shadow" ? `Shadow_${key}` : key, table)?.monsters ?? [];
}

export function levelCount(name: string, table: DungeonTable | undefined = dungeons.current()): number {
  const entry = dungeonEntry(name, table);
  if (!entry) return 0;
  if (typeof entry.levels === "number") return entry.levels;
  return entry.monsters?.length ?? 0;
}

const spaced = (name: string | undefined) => (name ?? "").replace(/_/g, " ");

export function monsterNames(name: string, table: DungeonTable | undefined = dungeons.current()): string[] {
  return (dungeonEntry(name, table)?.monsters ?? []).map((m) => spaced(m.name)).filter((n) => n !== "");
}

const num = (value: number | null | undefined) => (typeof value === "number" ? value : 0);

export function monsterRows(name: string, table: DungeonTable | undefined = dungeons.current()): MonsterRow[] {
  return (dungeonEntry(name, table)?.monsters ?? []).map((m) => ({
    id: num(m.id),
    monster_id: num(m.monster_id),
    name: spaced(m.name),
    class: m.class ?? "Warrior",
    level: num(m.level),
    life: num(m.life),
    strength: num(m.strength),
    dexterity: num(m.dexterity),
    intelligence: num(m.intelligence),
    constitution: num(m.constitution),
    luck: num(m.luck),
    min_dmg: num(m.min_dmg),
    max_dmg: num(m.max_dmg),
    armor: num(m.armor),
    runes: m.runes ?? null,
  }));
}

function habitatName(habitat: string): string {
  return habitat.charAt(0).toUpperCase() + habitat.slice(1).toLowerCase();
}

/** The name of pet number `n` (1-based, wrapping every 20) of a habitat, or undefined. */
export function petName(n: number, habitat: string, table: PetTable | undefined = pets.current()): string | undefined {
  const list = table?.[habitatName(habitat)];
  if (!list) return undefined;
  const id = (((n - 1) % 20) + 20) % 20;
  const pet = list.find((p) => p.id === id) ?? list[id];
  return pet ? spaced(pet.name) : undefined;
}

export function petList(table: PetTable | undefined = pets.current()): PetListEntry[] {
  if (!table) return [];
  return PET_HABITATS.flatMap((habitat, position) =>
    (table[habitat] ?? []).map((pet, index) => ({
      globalId: position * 20 + (pet.id ?? index) + 1,
      name: spaced(pet.name),
      element: habitat,
      class: pet.class ?? "Warrior",
      level: pet.level ?? 1,
    })),
  );
}

/** The 100 global pet ids, strongest first, interleaved across the habitats. */
export function petOrder(table: PetTable | undefined = pets.current()): number[] {
  const all = petList(table);
  const byHabitat = PET_HABITATS.map((habitat) =>
    all.filter((pet) => pet.element === habitat).sort((a, b) => b.level - a.level),
  );
  const order: number[] = [];
  const longest = Math.max(0, ...byHabitat.map((list) => list.length));
  for (let i = 0; i < longest; ++i) {
    for (const list of byHabitat) if (i < list.length) order.push(list[i].globalId);
  }
  return order;
}
