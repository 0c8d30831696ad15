// @vitest-environment jsdom
import { act } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { mount, unmountAll } from "../lib/testing/testDom";
import { Glyph, loadGlyph, symbol } from "./Glyph";

afterEach(unmountAll);

describe("named symbols", () => {
  it("draws a glyph name as an icon and leaves any other text as it is", async () => {
    await loadGlyph("lock");
    expect(renderToStaticMarkup(<>{symbol("lock")}</>)).toMatch(/^<svg[^>]*data-glyph="lock"/);
    expect(renderToStaticMarkup(<>{symbol("⚔")}</>)).toBe("⚔");
    expect(renderToStaticMarkup(<>{symbol("constructor")}</>)).toBe("constructor");
  });

  it("draws a symbol whose icon arrives after the first draw", async () => {
    const { host } = await mount(<Glyph name="heart" title="Lives" />);
    await act(() => loadGlyph("heart"));
    expect(host.querySelector('svg[data-glyph="heart"] title')?.textContent).toBe("Lives");
  });
});
