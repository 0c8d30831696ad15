/// <reference types="vite/client" />
// No text from a server or the user may become markup: the page never writes HTML from strings.
import { describe, expect, it } from "vitest";

const sources = import.meta.glob(["./**/*.{ts,tsx}", "!./**/no-html-sinks.test.ts"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

const SINKS = /\b(innerHTML|outerHTML|insertAdjacentHTML|dangerouslySetInnerHTML)\b|document\s*\.\s*write(ln)?\b/;

describe("interface sources", () => {
  it("are found", () => {
    expect(Object.keys(sources)).toContain("./app/App.tsx");
  });

  it("use no HTML-writing sink", () => {
    const offenders = Object.entries(sources)
      .filter(([, text]) => SINKS.test(text))
      .map(([file]) => file);
    expect(offenders).toEqual([]);
  });
});
