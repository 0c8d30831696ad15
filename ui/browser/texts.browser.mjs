// The texts the pages are meant to show (browser/fixtures/page-texts.txt, one a line) are all in
// the built pages. The bundles hold them as script strings, so escapes are undone before looking.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

function builtFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "data" ? [] : builtFiles(path);
    return /\.(js|html)$/.test(entry.name) ? [path] : [];
  });
}

const unescape = (text) =>
  text
    .replace(/\\u\{([0-9a-fA-F]+)\}/g, (_, hex) => String.fromCodePoint(parseInt(hex, 16)))
    .replace(/\\u([0-9a-fA-F]{4})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)))
    .replace(/\\x([0-9a-fA-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)))
    .replace(/\\(['"`\\])/g, "$1")
    .replace(/&#x27;|&apos;/g, "'")
    .replace(/&quot;/g, '"')
    .replace(/&amp;/g, "&");

test("every text the pages are meant to show is in the built pages", () => {
  const tables = process.env.TSF_UI_TABLES;
  assert.ok(tables, "TSF_UI_TABLES is not set: run the test through ctest");
  const built = builtFiles(resolve(tables, "../../dist"))
    .map((file) => unescape(readFileSync(file, "utf8")))
    .join("\n");
  const fixture = fileURLToPath(new URL("./fixtures/page-texts.txt", import.meta.url));
  const texts = readFileSync(fixture, "utf8").split("\n").filter((line) => line !== "");
  assert.ok(texts.length > 100, `the list holds only ${texts.length} texts`);
  assert.deepEqual(texts.filter((text) => !built.includes(text)), []);
});
