// The whiteboard as a user meets it in the window: its dialogs hide the page behind their
// question, and in the smallest window the wide board scrolls in its own box while the page keeps
// still and the bin under it takes the first click. Scroll bars are drawn, as a window draws them.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { annReplies, coloursBehind, escapeFrom, fixture, loggedInTo, sharedBrowser, widerThanTheirBox, withPage as withOpenPage } from "./harness.mjs";

const env = sharedBrowser([], { scrollbars: true });
const withPage = (options, body) => withOpenPage(env, options, body);

// Six modules: four to a row make the board 956 px wide, wider than the page at 900 px.
const CATALOGUE = ["Quest", "Arena", "Tavern", "Guild", "Toilet", "Pets"].map((id, i) => ({ id, label: id, group: i % 3, group_name: `Group ${i % 3}`, setting: null }));
const LINKS = [["Quest", "Arena"], ["Arena", "Tavern"], ["Tavern", "Guild"], ["Guild", "Toilet"]];
const BOARD = { id: "wb-1", name: "Mine", savedAt: "2026-01-01T00:00:00Z", links: LINKS, layout: {} };

const replies = annReplies(fixture("views/full_login.json"), {
  load_character_config: { value: { whiteboard_links: LINKS, module_priorities: LINKS.map(([a]) => a).concat("Toilet") } },
  load_config_stufen: { error: "this server keeps no settings layers" },
  update_bot_config: { value: null },
  get_module_catalogue: { value: CATALOGUE },
  get_module_settings: { value: ["guild_auto_join"] },
});
// One saved board, and the theme, before the page's own scripts read them.
const stored = (theme) =>
  `localStorage.setItem("tovik_whiteboards", ${JSON.stringify(JSON.stringify([BOARD]))});` +
  `localStorage.setItem("tovik_whiteboards_seeded", "1"); localStorage.setItem("tovik-sf-theme", "${theme}");`;

const onBoard = async (page, size) => {
  await page.setViewportSize(size);
  await loggedInTo(page, "flow");
  await page.waitForSelector("[data-module=Pets]");
  await page.waitForSelector("[data-board=Mine] [data-delete]");
};

describe("the whiteboard's dialogs", () => {
  for (const theme of ["dark", "light"]) {
    test(`in the ${theme} theme the bin's question and a module's settings hide the page behind them`, async () => {
      await withPage({ replies, scripts: [stored(theme)] }, async (page) => {
        await onBoard(page, { width: 1280, height: 800 });
        const dialogs = [
          ["the bin's question", "[data-board=Mine] [data-delete]", "click", "[role=dialog][data-question]", ".dialog-backdrop"],
          ["a module's settings", "[data-module=Guild] rect", "dblclick", "[role=dialog].module-dialog", ".dialog-backdrop"],
        ];
        for (const [what, opener, action, dialog, backdrop] of dialogs) {
          await page[action](opener);
          await page.waitForSelector(`${dialog} >> text=/Delete|Guild auto join/`);
          const { low, high } = await coloursBehind(page, dialog);
          assert.ok(high.every((h, c) => h - low[c] <= 2), `the page shows through ${what}: colours ${low} to ${high}`);
          // The panel keeps to its theme: dark behind light text, light behind dark text.
          assert.equal(low[0] < 128, theme === "dark", `${what} in the ${theme} theme is ${low}`);
          await page.click(backdrop, { position: { x: 5, y: 5 } });
          await page.waitForSelector(dialog, { state: "detached" });
        }
      });
    });
  }
});

test("Escape closes the bin's question (a no: the board stays) and a module's settings, and the focus comes back", async () => {
  await withPage({ replies, scripts: [stored("dark")] }, async (page) => {
    await onBoard(page, { width: 1280, height: 800 });
    const bin = "[data-board=Mine] [data-delete]";
    await page.click(bin);
    assert.deepEqual(await escapeFrom(page, "[role=dialog][data-question]", bin), { focusInside: true, focusBack: true });
    assert.equal(await page.locator("[data-board=Mine]").count(), 1);
    await page.dblclick("[data-module=Guild] rect");
    await page.waitForSelector("[role=dialog].module-dialog >> text=Guild auto join");
    assert.deepEqual(await escapeFrom(page, "[role=dialog].module-dialog"), { focusInside: true, focusBack: null });
  });
});

describe("the whiteboard in the smallest window", () => {
  test("at 900 x 600 only the board's own box scrolls sideways, the heading stays in view, and the bin takes the first click", async () => {
    await withPage({ replies, scripts: [stored("dark")] }, async (page) => {
      await onBoard(page, { width: 900, height: 600 });
      const wide = await widerThanTheirBox(page);
      assert.deepEqual(wide.filter((s) => !s.startsWith("div.flow-board-box:")), []);
      assert.equal(wide.length, 1, "the board should be wider than the page here");
      const heading = await page.evaluate(() => {
        const h = document.querySelector(".flow-page h2").getBoundingClientRect();
        const area = document.querySelector(".page-area").getBoundingClientRect();
        return h.left >= area.left && h.right <= area.right;
      });
      assert.equal(heading, true, "the heading is cut by the page area");

      // The bin at the page area's foot, where a sideways scroll bar would lie: a press at the foot
      // of its visible part opens the question at once.
      const at = await page.evaluate(() => {
        const area = document.querySelector(".page-area");
        const bin = document.querySelector("[data-board=Mine] [data-delete]");
        const foot = area.getBoundingClientRect().bottom;
        area.scrollTop += bin.getBoundingClientRect().top - (foot - 10);
        const r = bin.getBoundingClientRect();
        const x = r.left + r.width / 2, y = foot - 4;
        // A scroll bar answers for its own strip of the box: the box, not the bin, is found there.
        return { x, y, top: r.top, foot, bin: document.elementFromPoint(x, y)?.closest("[data-delete]") === bin };
      });
      assert.ok(at.top < at.y && at.y < at.foot, `the bin is not at the foot: ${JSON.stringify(at)}`);
      assert.equal(at.bin, true, "something lies over the bin at the page area's foot");
      await page.mouse.click(at.x, at.y);
      await page.waitForSelector("[role=dialog][data-question]:has-text('Mine')");
    });
  });
});
