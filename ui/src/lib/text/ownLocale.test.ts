/// <reference types="vite/client" />
// Numbers and dates follow the language chosen in the interface, whatever the system's is: only
// the formatters here call the browser's locale functions, and always with that language.
import { expect, it } from "vitest";

const sources = import.meta.glob(["../../**/*.{ts,tsx}", "!../../**/*.test.{ts,tsx}", "!../../lib/text/**"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

const SYSTEM_LOCALE = /\.toLocale(String|DateString|TimeString)\s*\(|\bnew\s+Intl\.|\bIntl\.\w+\s*\(/;

it("no page formats a number or date in the system's locale", () => {
  expect(Object.keys(sources)).toContain("../../app/App.tsx");
  const offenders = Object.entries(sources).flatMap(([file, text]) =>
    text.split("\n").flatMap((line, i) => (SYSTEM_LOCALE.test(line) ? [`${file}:${i + 1}: ${line.trim()}`] : [])),
  );
  expect(offenders).toEqual([]);
});
