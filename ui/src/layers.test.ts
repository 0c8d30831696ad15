/// <reference types="vite/client" />
// The folders' import rule (ui/README.md): lib/ imports only lib/; components/ imports components/
// and lib/; a page imports its own folder, components/ and lib/; a screen imports screens/,
// components/ and lib/; only app/ imports everything. So no page can come to depend on another
// page or on the frame around it.
import { describe, expect, it } from "vitest";

const sources = import.meta.glob(["./**/*.{ts,tsx}"], { query: "?raw", import: "default", eager: true }) as Record<
  string,
  string
>;

const IMPORT = /(?:^|\n)\s*(?:import|export)\b[^;]*?\bfrom\s*["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']\s*\)|(?:^|\n)\s*import\s*["']([^"']+)["']/g;

/** The files a source names, as paths from src/ ("./lib/state/store"). */
function importsOf(file: string, text: string): string[] {
  const dir = file.split("/").slice(0, -1);
  return [...text.matchAll(IMPORT)]
    .map((m) => m[1] ?? m[2] ?? m[3])
    .filter((spec) => spec.startsWith("."))
    .map((spec) => {
      const parts = [...dir];
      for (const step of spec.split("?")[0].split("/")) {
        if (step === "..") parts.pop();
        else if (step !== ".") parts.push(step);
      }
      return parts.join("/");
    });
}

/** The area a path lies in: "lib", "components", "screens", "app", "pages/<page>" or "" (src/ itself). */
function area(path: string): string {
  const [, top, sub, ...rest] = path.split("/");
  if (top === "pages") return rest.length > 0 ? `pages/${sub}` : "pages";
  return sub === undefined ? "" : top;
}

const MAY_IMPORT: Record<string, (to: string) => boolean> = {
  lib: (to) => to === "lib",
  components: (to) => to === "components" || to === "lib",
  screens: (to) => to === "screens" || to === "components" || to === "lib",
};

/** Why `from` may not import `to`, or null when it may. */
function offence(from: string, to: string): string | null {
  const a = area(from);
  const b = area(to);
  if (!b.startsWith("pages") && !["lib", "components", "screens", "app"].includes(b)) return null; // outside src/
  if (a in MAY_IMPORT) return MAY_IMPORT[a](b) ? null : `${a}/ imports ${b}/`;
  if (a.startsWith("pages/")) {
    if (b === a || b === "components" || b === "lib") return null;
    return `${a}/ imports ${b}/`;
  }
  return null; // app/, and the tests beside src/ and pages/ that take several areas together
}

describe("the folders' import rule", () => {
  it("reads the sources", () => {
    expect(Object.keys(sources)).toContain("./app/App.tsx");
    expect(importsOf("./pages/arena/ArenaPage.tsx", 'import { x } from "../../lib/state/store";')).toEqual([
      "./lib/state/store",
    ]);
  });

  it("tells an allowed import from a forbidden one", () => {
    const cases: Array<[string, string, boolean]> = [
      ["./lib/state/store.ts", "./lib/transport/commands", true],
      ["./lib/state/frame.ts", "./pages/events/EventsPage", false],
      ["./lib/game/overview.ts", "./components/hooks", false],
      ["./components/parts.tsx", "./lib/game/items", true],
      ["./components/hooks.ts", "./app/Dashboard", false],
      ["./components/hooks.ts", "./screens/LoginScreen", false],
      ["./pages/arena/ArenaManagerPage.tsx", "./pages/arena/ArenaPage", true],
      ["./pages/arena/ArenaPage.tsx", "./pages/settings/SettingsPage", false],
      ["./pages/settings/SystemPanels.tsx", "./screens/ConnectScreens", false],
      ["./pages/settings/SystemPanels.tsx", "./app/App", false],
      ["./screens/LoginScreen.tsx", "./pages/overview/OverviewPage", false],
      ["./app/Dashboard.tsx", "./pages/overview/OverviewPage", true],
    ];
    expect(cases.filter(([from, to, ok]) => (offence(from, to) === null) !== ok)).toEqual([]);
  });

  it("holds for every source", () => {
    const offences = Object.entries(sources).flatMap(([file, text]) =>
      importsOf(file, text)
        .map((to) => offence(file, to))
        .filter((why) => why !== null)
        .map((why) => `${file}: ${why}`),
    );
    expect(offences).toEqual([]);
  });
});
