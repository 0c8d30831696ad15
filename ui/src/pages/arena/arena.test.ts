import { describe, expect, it } from "vitest";
import { albumItemPicture, calibrationText, decisionCountdown, hofNamesView, opponentRows, valueBar } from "./arena";
import { isListed, toggleListed } from "./opponentLists";

describe("arena page", () => {
  it("empty places give no rows; ids keep their order and colours", () => {
    expect(opponentRows([0, 0, 0], [])).toEqual([]);
    const rows = opponentRows([7, 0, 9], [{ id: 9, name: "B" }]);
    expect(rows.map((r) => [r.id, r.colour, r.entry?.name ?? null])).toEqual([
      [7, "#0A84FF", null],
      [9, "#BF5AF2", "B"],
    ]);
  });

  it("the largest base at a quarter's chance fills the row with three quarters dimmed", () => {
    const bar = valueBar({ base: 8, win_chance: 0.25, item_score: 3, xp_score: 1, rank_score: 0 }, 8);
    expect(bar.width).toBe(1);
    expect(bar.dimmed).toBe(0.75);
    expect(bar.parts).toEqual([
      { key: "item", share: 0.75 },
      { key: "xp", share: 0.25 },
    ]);
  });

  it.each([
    [{ samples: 40, bias: -0.004, brier_before: 0.2, brier_after: 0.2 }, "and the preview has been about right", null, "Correcting it scores no better than leaving it alone, so there is nothing to gain here yet."],
    [{ samples: 41, bias: 0.06, brier_before: 0.2, brier_after: 0.1 }, "and the preview has been optimistic by", 6, "Correcting it scores better than leaving it alone. Turn it on under Arena settings."],
    [{ samples: 39, bias: -0.05, brier_before: 0.2, brier_after: 0.1 }, "and the preview has been pessimistic by", 5, "Under forty fights the correction stays switched off however it is set: a fit from fewer is noise."],
  ])("calibration %j", (c, bias, percent, advice) => {
    expect(calibrationText(c)).toEqual({ bias, percent, advice });
  });

  it("cooldown shows minutes with two-digit seconds, nothing when past", () => {
    expect(decisionCountdown(1000 + 125, 1000)).toBe("2m 05s");
    expect(decisionCountdown(1000 + 42, 1000)).toBe("42s");
    expect(decisionCountdown(999, 1000)).toBeNull();
  });

  it("a Mage's ring asks for class number 1, a Mage's hat for 2", () => {
    expect(albumItemPicture({ typ: "Ring", model_id: 4, color: 2, class: "Mage" })).toBe("items/itm9_4_2_1");
    expect(albumItemPicture({ typ: "Hat", model_id: 4, color: 2, class: "Mage" })).toBe("items/itm6_4_2_2");
    expect(albumItemPicture({ typ: "Gem", model_id: 4 })).toBe("");
  });
});

describe("opponent lists", () => {
  it("a favourite taken from the never-attack list leaves it", () => {
    const lists = { arena_favorite_chars: ["Anna"], arena_never_attack: ["Bob ", "cara"] };
    expect(toggleListed(lists, "arena_favorite_chars", " BOB")).toEqual({
      arena_favorite_chars: ["Anna", "BOB"],
      arena_never_attack: ["cara"],
    });
  });

  it("toggling a listed name removes it and keeps the partner", () => {
    const lists = { arena_favorite_chars: ["Anna"], arena_never_attack: ["anna"] };
    expect(toggleListed(lists, "arena_favorite_chars", "ANNA")).toEqual({ arena_favorite_chars: [], arena_never_attack: ["anna"] });
    expect(isListed(["  Zed "], "zed")).toBe(true);
  });
});

describe("collected names", () => {
  it("counts the non-empty lines and keeps the newest, newest first", () => {
    expect(hofNamesView("a\r\n\n  \nb\nc\n", 2)).toEqual({ count: 3, shown: ["c", "b"], leftOut: 1 });
    expect(hofNamesView("")).toEqual({ count: 0, shown: [], leftOut: 0 });
    expect(hofNamesView(null)).toEqual({ count: 0, shown: [], leftOut: 0 });
  });
});
