// Details of the served page a user meets on a phone or in the marketplace: the page head's
// viewport and web-app flags, and the listed cards coming in one after another.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { annReplies, fixture, loggedInTo, sharedBrowser, startReplies, withPage as withOpenPage } from "./harness.mjs";

const env = sharedBrowser();
const withPage = (options, body) => withOpenPage(env, options, body);

describe("the page head", () => {
  test("fixes the phone's viewport, colours its bar and runs as a web app", async () => {
    await withPage({ replies: startReplies() }, async (page) => {
      await page.waitForSelector(".login-screen");
      const meta = await page.evaluate(() =>
        Object.fromEntries([...document.head.querySelectorAll("meta[name]")].map((m) => [m.getAttribute("name"), m.getAttribute("content")])),
      );
      assert.deepEqual(meta, {
        viewport: "width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, viewport-fit=cover",
        "theme-color": "#0b0f17",
        "mobile-web-app-capable": "yes",
        "apple-mobile-web-app-capable": "yes",
        "apple-mobile-web-app-status-bar-style": "black-translucent",
      });
    });
  });
});

describe("the marketplace list", () => {
  const entry = (id) => ({ id, kind: "config", name: `Setup ${id}`, description: "Plays the day", my_vote: 0, score: 0, created_at: "2026-01-01T00:00:00Z", uses_mushrooms: false });
  // The dashboard shows its pages once the character's state has come.
  const VIEW = fixture("views/full_login.json");
  const script = annReplies(VIEW, {
    account_me: { value: { signed_in: false } },
    account_role: { value: {} },
    marketplace_warnings: { value: [] },
    marketplace_list: { value: Array.from({ length: 14 }, (_, i) => entry(i + 1)) },
  });
  const cards = (page) =>
    page.locator("article.entry").evaluateAll((all) => all.map((card) => [getComputedStyle(card).animationName, Math.round(parseFloat(getComputedStyle(card).animationDelay) * 1000)]));
  const lightOff = (page) => page.addInitScript(() => localStorage.setItem("tovik-sf-perf", "off"));

  test("cards come in 45 ms apart for the first twelve, and only with the light mode off", async () => {
    const staggered = Array.from({ length: 14 }, (_, i) => ["entry-appear", Math.min(i, 11) * 45]);
    for (const [options, expected] of [
      [{ beforeLoad: lightOff }, staggered],
      [{}, staggered.map(([, delay]) => ["none", delay])],
    ]) {
      await withPage({ replies: script, ...options }, async (page) => {
        await loggedInTo(page, "marketplace");
        await page.waitForSelector("article.entry[data-entry='14']");
        assert.deepEqual(await cards(page), expected);
      });
    }
  });

  test("an entry's tags stand apart from its version as labels of their own", async () => {
    const tagged = annReplies(VIEW, {
      account_me: { value: { signed_in: false } },
      account_role: { value: {} },
      marketplace_warnings: { value: [] },
      marketplace_list: { value: [{ ...entry(1), name: "My routine", app_version: "1.0.0", has_whiteboard: true }] },
    });
    await withPage({ replies: tagged }, async (page) => {
      await loggedInTo(page, "marketplace");
      await page.waitForSelector("article.entry[data-entry='1'] .tag");
      const seen = await page.locator("article.entry[data-entry='1']").evaluate((card) => {
        const version = [...card.querySelectorAll("span")].find((s) => s.textContent === " v1.0.0");
        const tags = [...card.querySelectorAll(".tag")];
        const style = getComputedStyle(tags[0]);
        return {
          gaps: [version, ...tags].slice(1).map((el, i, all) => {
            const before = i === 0 ? version : all[i - 1];
            return Math.round(el.getBoundingClientRect().left - before.getBoundingClientRect().right);
          }),
          padding: parseFloat(style.paddingLeft),
          round: parseFloat(style.borderTopLeftRadius),
        };
      });
      assert.ok(seen.gaps.length === 2 && seen.gaps.every((gap) => gap >= 4), `gaps ${seen.gaps}`);
      assert.ok(seen.padding > 0 && seen.round > 0, JSON.stringify(seen));
    });
  });

  test("a system that asks for less motion gets the cards at once", async () => {
    await withPage(
      {
        replies: script,
        beforeLoad: async (page) => {
          await lightOff(page);
          await page.emulateMedia({ reducedMotion: "reduce" });
        },
      },
      async (page) => {
        await loggedInTo(page, "marketplace");
        await page.waitForSelector("article.entry[data-entry='14']");
        assert.ok((await cards(page)).every(([name]) => name === "none"));
      },
    );
  });
});
