import { defineConfig } from "vitest/config";

// Node's own types are not part of the interface's dependencies.
declare const process: { env: Record<string, string | undefined> };

// The tables the build generates (tools/ui_tables): the build names the folder; Vitest, run after
// the test command's build, reads that build's.
const tables =
  process.env.TSF_UI_TABLES ?? decodeURIComponent(new URL("../build/asan/ui/generated/tables", import.meta.url).pathname);

const source = decodeURIComponent(new URL("./src/", import.meta.url).pathname);

// The modules every screen needs, which the frame and the pages share: the view library's runtime,
// the stores, the command client, the translation lookup (where a bundled table would go too) and
// the picture lookup and the dialog frame; with each module they import, so the shared chunk never imports the frame's.
const SHARED_ROOTS = [
  "lib/text/i18n.ts",
  "lib/transport/commands.ts",
  "lib/state/serverData.ts",
  "lib/state/activityFeed.ts",
  "lib/state/toasts.ts",
  "lib/state/preferences.ts",
  "lib/state/transportMode.ts",
  "lib/state/loginFlows.ts",
  "lib/game/art.ts",
  "components/Dialog.tsx",
].map((path) => source + path);
const SHARED_PACKAGES = /\/node_modules\/(react|react-dom|scheduler|zustand|use-sync-external-store)\//;
// The icon set's factory; each icon stays a small chunk of its own, loaded with what draws it.
const ICON_FACTORY = /\/node_modules\/lucide-react\/dist\/esm\/(createLucideIcon|Icon|context|shared\/.*)\.mjs$/;

type ModuleGraph = { getModuleInfo(id: string): { importedIds: readonly string[] } | null };
let shared: Set<string> | undefined;

function sharedModules(graph: ModuleGraph): Set<string> {
  const found = new Set<string>();
  const open = [...SHARED_ROOTS];
  while (open.length > 0) {
    const id = open.pop()!;
    if (found.has(id)) continue;
    found.add(id);
    open.push(...(graph.getModuleInfo(id)?.importedIds ?? []));
  }
  return found;
}

function chunkOf(id: string, graph: ModuleGraph): string | undefined {
  if (SHARED_PACKAGES.test(id) || ICON_FACTORY.test(id)) return "shared";
  shared ??= sharedModules(graph);
  return shared.has(id) ? "shared" : undefined;
}

// esbuild's automatic JSX runtime: no React plug-in needed.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  resolve: { alias: { "@generated": tables } },
  publicDir: `${tables}/public`,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The embedded store serves every script as a file: nothing may be inlined into the page.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        manualChunks: (id, graph) => chunkOf(id, graph),
      },
      // The icon set marks its modules "use client" for server rendering, which a page bundle has
      // no use for; every other warning still shows.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE" && warning.message.includes('"use client"')) return;
        warn(warning);
      },
    },
  },
  // The link's label (data/) and its known-answer vector live beside the C++ side that reads them too.
  server: { port: 1420, strictPort: true, fs: { allow: [".", "../data", "../tests/fixtures/link"] } },
  // Logic runs under node; a component test asks for jsdom in its first line
  // ("// @vitest-environment jsdom").
  // Style sheets are left out of the tests, but for those a test reads whole.
  test: { environment: "node", include: ["src/**/*.test.{ts,tsx}"], css: { include: [/\/flow\.css/] } },
});
