import { describe, expect, it } from "vitest";
import { activity, beers, exploration, petToFeed, taskBar } from "./tavern";

describe("tavern and quests", () => {
  it("beer_max 0 with three drunk reads 22 / 25", () => {
    expect(beers({ beer_max: 0, beer_drunk: 3 })).toEqual({ left: 22, max: 25 });
  });

  it("a task with target 0 is done with an empty bar", () => {
    expect(taskBar(0, 0)).toEqual({ done: true, percent: 0 });
    expect(taskBar(5, 4)).toEqual({ done: true, percent: 100 });
  });

  it.each([
    ["Idle", "Idle"],
    [{ CityGuard: { hours: 3 } }, "City Guard (3h)"],
    [{ Quest: { quest_idx: 1 } }, "Questing"],
    [{ Sleeping: {} }, "Unknown"],
  ])("activity %j", (action, name) => {
    expect(activity(action).name).toBe(name);
  });
  it("an unknown action shows the question mark", () => {
    expect(activity({ Sleeping: {} }).picture).toBe("question");
  });
});

describe("pets", () => {
  it("no fruits anywhere sends nothing", () => {
    expect(petToFeed({ Fire: { fruits: 0, pets: [{ id: 3, level: 5 }] } })).toBeNull();
  });

  it("the first owned pet above level 0 of the first habitat with fruits and such a pet", () => {
    const habitats = {
      Shadow: { fruits: 2, pets: [{ id: 1, level: 0 }, { id: 2, level: 4, can_be_found: true }] },
      Light: { fruits: 1, pets: [{ id: 21, level: 0 }, { id: 22, level: 3 }, { id: 23, level: 9 }] },
    };
    expect(petToFeed(habitats)).toBe(22);
  });

  it("25 fights fill the bar and read 25/20", () => {
    expect(exploration({ Exploring: { fights_won: 25, next_fight_lvl: 9 } })).toMatchObject({ label: "Exploring (25/20)", percent: 100 });
  });
});
