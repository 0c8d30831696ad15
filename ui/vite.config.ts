import { defineConfig } from "vitest/config";

// Node's own types are not part of the interface's dependencies.
declare const process: { env: Record<string, string | undefined> };

// The tables the build generates (tools/ui_tables): the build names the folder; Vitest, run after
// the test command's build, reads that build's.
const tables =
  process.env.TSF_UI_TABLES ?? decodeURIComponent(new URL("../build/asan/ui/generated/tables", import.meta.url).pathname);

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
  test: { environment: "node", include: ["src/**/*.test.{ts,tsx}"] },
});
