import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { symbol } from "./Glyph";

describe("named symbols", () => {
  it("draws a glyph name as an icon and leaves any other text as it is", () => {
    expect(renderToStaticMarkup(<>{symbol("lock")}</>)).toMatch(/^<svg[^>]*data-glyph="lock"/);
    expect(renderToStaticMarkup(<>{symbol("⚔")}</>)).toBe("⚔");
    expect(renderToStaticMarkup(<>{symbol("constructor")}</>)).toBe("constructor");
  });
});
