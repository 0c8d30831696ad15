// The harness's first check: Debian's Chromium and the held playwright-core speak to each other.
import assert from "node:assert/strict";
import { test } from "node:test";
import { launchChromium } from "./harness.mjs";

test("playwright-core drives Debian's Chromium", async () => {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.setContent("<p id='probe'>ready</p>");
    assert.equal(await page.textContent("#probe"), "ready");
    assert.match(browser.version(), /^\d+\./);
    console.log(`# Chromium ${browser.version()}`);
  } finally {
    await browser.close();
  }
});
