import dungeonsJson from "@generated/public/data/dungeons.json";
import petsJson from "@generated/public/data/pets.json";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  dungeonKey,
  levelCount,
  loadDungeons,
  monsterNames,
  monsterRows,
  petList,
  petName,
  petOrder,
  resetGameData,
  type DungeonTable,
  type PetTable,
} from "./gameData";

const dungeons = dungeonsJson as DungeonTable;
const pets = petsJson as PetTable;

afterEach(() => {
  resetGameData();
  vi.restoreAllMocks();
});

describe("the generated game tables", () => {
  it("hold the 76 dungeons with the sizes of the game", () => {
    expect(Object.keys(dungeons)).toHaveLength(76);
    const sizes = Object.fromEntries(
      ["Continuous_Loop_of_Idols", "Tower", "Twister", "Sandstorm", "Hell", "Class_World_Mage"].map((k) => [
        k,
        levelCount(k, dungeons),
      ]),
    );
    expect(sizes).toEqual({
      Continuous_Loop_of_Idols: 30,
      Tower: 100,
      Twister: 1000,
      Sandstorm: 1000,
      Hell: 10,
      Class_World_Mage: 10,
    });
    for (const [key, entry] of Object.entries(dungeons)) expect(entry.levels, key).toBe(entry.monsters?.length);
  });

  it("give the Pyramids' mirror stage the default class and zero figures", () => {
    for (const key of ["Pyramids_of_Madness", "Shadow_Pyramids_of_Madness"]) {
      const tenth = monsterRows(key, dungeons)[9];
      expect(tenth).toMatchObject({ id: 10, class: "Warrior", level: 0, life: 0, min_dmg: 0, max_dmg: 0, runes: null });
      expect(dungeons[key].monsters?.[9]).toEqual({ id: 10, special: "mirror", min_dmg: null, max_dmg: null });
    }
  });

  it("leave the Portal and the Training Camp without monsters", () => {
    expect(levelCount("Portal", dungeons)).toBe(0);
    expect(monsterRows("Training_Camp", dungeons)).toEqual([]);
  });

  it("hold 20 pets per habitat with the levels of the game", () => {
    const levels = [1, 3, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62, 66, 70, 75];
    for (const habitat of ["Water", "Light", "Earth", "Shadow", "Fire"]) {
      expect(pets[habitat].map((p) => p.id)).toEqual([...Array(20).keys()]);
      expect(pets[habitat].map((p) => p.level)).toEqual(levels);
    }
  });
});

describe("dungeon lookups", () => {
  it.each(["Shadow Hell", "shadow_hell", "SHADOW-HELL", "Shadow_Hell"])("%s is Shadow_Hell", (name) => {
    expect(dungeonKey(name, dungeons)).toBe("Shadow_Hell");
  });

  it("lets a shadow name without an entry borrow the normal one", () => {
    const table: DungeonTable = { Foo: { levels: 3, monsters: [] } };
    expect(dungeonKey("Shadow Foo", table)).toBe("Foo");
    expect(dungeonKey("Bar", table)).toBeUndefined();
    expect(levelCount("Unknown dungeon", dungeons)).toBe(0);
    expect(levelCount("Twister")).toBe(0); // not loaded yet
  });

  it("names monsters with spaces and drops empty names", () => {
    const table: DungeonTable = {
      X: { monsters: [{ name: "Biting_Mutt" }, { name: "" }, {}] },
    };
    expect(monsterNames("X", table)).toEqual(["Biting Mutt"]);
    expect(levelCount("X", table)).toBe(3);
    expect(monsterRows("X", table)[0]).toMatchObject({ name: "Biting Mutt", class: "Warrior", armor: 0 });
  });
});

describe("pet lookups", () => {
  it("wraps pet numbers per habitat and fixes the habitat's case", () => {
    const table: PetTable = { Fire: [{ id: 0, name: "Fire_Imp" }, { id: 1, name: "Ember" }] };
    expect(petName(21, "fire", table)).toBe("Fire Imp");
    expect(petName(2, "FIRE", table)).toBe("Ember");
    expect(petName(0, "Fire", table)).toBeUndefined(); // id 19
    expect(petName(1, "water", table)).toBeUndefined();
  });

  it("numbers pets globally and orders them strongest first, interleaved", () => {
    const list = petList(pets);
    expect(list).toHaveLength(100);
    expect(list[0]).toMatchObject({ globalId: 1, element: "Shadow", level: 1 });
    expect(list[99]).toMatchObject({ globalId: 100, element: "Water", level: 75 });
    const order = petOrder(pets);
    expect(order.slice(0, 6)).toEqual([20, 40, 60, 80, 100, 19]);
    expect(new Set(order).size).toBe(100);
  });
});

describe("loading", () => {
  it("fetches once after a success and again after a failure", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const fetcher = vi
      .fn<(url: string) => Promise<Response>>()
      .mockResolvedValueOnce(new Response("gone", { status: 404 }))
      .mockResolvedValueOnce(new Response("<p>", { headers: { "content-type": "text/html" } }))
      .mockResolvedValue(new Response(JSON.stringify({ A: { levels: 1 } }), { headers: { "content-type": "application/json" } }));
    expect(await loadDungeons(fetcher)).toBeUndefined();
    expect(await loadDungeons(fetcher)).toBeUndefined();
    expect(await loadDungeons(fetcher)).toEqual({ A: { levels: 1 } });
    expect(await loadDungeons(fetcher)).toEqual({ A: { levels: 1 } });
    expect(fetcher).toHaveBeenCalledTimes(3);
    expect(fetcher).toHaveBeenCalledWith("/data/dungeons.json");
    expect(warn.mock.calls.map((c) => String(c[0]))).toEqual([
      "game data: /data/dungeons.json answered 404",
      "game data: /data/dungeons.json is text/html, not JSON",
    ]);
    expect(levelCount("A")).toBe(1);
  });
});
