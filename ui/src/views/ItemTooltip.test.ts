import { describe, expect, it } from "vitest";
import { TOOLTIP_WIDTH, tooltipPlace } from "./ItemTooltip";

describe("the item tooltip's place", () => {
  const child = (left: number, top: number) => ({ left, top, width: 40, height: 40 });
  it.each([
    ["above the child with a gap", child(500, 400), 100, { left: 520 - TOOLTIP_WIDTH / 2, top: 292 }],
    ["below it when there is no room above", child(500, 50), 100, { left: 520 - TOOLTIP_WIDTH / 2, top: 98 }],
    ["kept 8 px inside the left edge", child(0, 400), 100, { left: 8, top: 292 }],
    ["kept 8 px inside the right edge", child(990, 400), 100, { left: 1000 - 8 - TOOLTIP_WIDTH, top: 292 }],
    ["moved up to stay inside the bottom", child(500, 60), 700, { left: 520 - TOOLTIP_WIDTH / 2, top: 92 }],
  ])("%s", (_name, box, height, place) => {
    expect(tooltipPlace(box, height, 1000, 800)).toEqual(place);
  });
});
