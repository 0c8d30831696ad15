// Every symbol the built pages can show is drawn by a font this machine has. Debian's default fonts
// carry no colour emoji or flags; Chromium then paints the font's empty box (the .notdef glyph),
// which is the same picture for every missing character. So a symbol counts as missing when its
// picture equals that of a code point no font has.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, test } from "node:test";
import { openPage, sharedBrowser, startReplies } from "./harness.mjs";

const env = sharedBrowser();

function builtFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return builtFiles(path);
    return /\.(js|css|html|json)$/.test(entry.name) ? [path] : [];
  });
}

// Symbols only: letters of other scripts are language names, judged apart from the pictures.
const SYMBOL = /[^\p{ASCII}\p{L}\p{M}\p{N}\p{Zs}\p{Cf}\p{Cc}]/gu;

function builtSymbols() {
  const tables = process.env.TSF_UI_TABLES;
  assert.ok(tables, "TSF_UI_TABLES is not set: run the test through ctest");
  const files = builtFiles(resolve(tables, "../../dist")).filter((f) => !f.includes("/data/"));
  const found = new Map();
  for (const file of files) {
    for (const [c] of readFileSync(file, "utf8").matchAll(SYMBOL)) if (!found.has(c)) found.set(c, file);
  }
  return found;
}

// In the page: for each text, whether its picture in the page's own font equals the empty box.
function missingInPage(texts) {
  const font = `40px ${getComputedStyle(document.body).fontFamily}`;
  const canvas = document.createElement("canvas");
  canvas.width = 64;
  canvas.height = 64;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const picture = (text) => {
    ctx.clearRect(0, 0, 64, 64);
    ctx.font = font;
    ctx.textBaseline = "middle";
    ctx.fillStyle = "#000";
    ctx.fillText(text, 4, 32);
    return Array.from(ctx.getImageData(0, 0, 64, 64).data).join(",");
  };
  const box = picture("\u{10FFFD}");
  return texts.filter((text) => picture(text) === box);
}

describe("symbols under the machine's fonts", () => {
  test("no symbol in the built pages falls back to the empty box", async () => {
    const { page, context } = await openPage(env.browser, env.server, { replies: startReplies() });
    try {
      await page.waitForSelector("#root > *");
      // The method itself: an emoji the fonts lack is caught, a symbol they have is not.
      assert.deepEqual(await page.evaluate(missingInPage, ["\u{1F344}", "\u{1F1E9}", "★", "A"]), [
        "\u{1F344}",
        "\u{1F1E9}",
      ]);
      const symbols = builtSymbols();
      assert.ok(symbols.size > 10, `only ${symbols.size} symbols found in the built pages`);
      const missing = await page.evaluate(missingInPage, [...symbols.keys()]);
      assert.deepEqual(
        missing.map((c) => `U+${c.codePointAt(0).toString(16).toUpperCase()} ${c} in ${symbols.get(c)}`),
        [],
      );
    } finally {
      await context.close();
    }
  });
});
