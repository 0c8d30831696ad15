// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "./App";
import { preferencesStore } from "../lib/state/preferences";

declare global {
  // React's act() warns unless the environment says it is a test.
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

type BridgeScope = { webkit?: unknown };

afterEach(() => {
  delete (window as BridgeScope).webkit;
  document.body.replaceChildren();
});

async function renderApp() {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  await act(async () => root.render(<App />));
  // One more turn lets the version call settle.
  await act(async () => {});
  return host;
}

describe("App", () => {
  it("shows the version the shell answers", async () => {
    (window as BridgeScope).webkit = {
      messageHandlers: {
        tovik: { postMessage: async (m: { cmd?: string }) => (m.cmd === "plugin:app|version" ? "2.30.4" : null) },
      },
    };
    const host = await renderApp();
    expect(host.querySelector(".version")?.textContent).toBe("v2.30.4");
  });

  it("shows the built-in version when the page has no shell", async () => {
    const host = await renderApp();
    expect(host.querySelector(".version")?.textContent).toBe("v2.29.1");
  });

  it("shows the dashboard after a reload while the program still holds live characters", async () => {
    const sent: string[] = [];
    const replies: Record<string, unknown> = {
      get_app_settings: { auto_login_on_startup: true },
      get_characters: [{ index: 0, username: "Ann", server_url: "https://s1.example/" }],
    };
    (window as BridgeScope).webkit = {
      messageHandlers: {
        tovik: {
          postMessage: async (message: { cmd?: string }) => {
            if (message.cmd) sent.push(message.cmd);
            return message.cmd && message.cmd in replies ? replies[message.cmd] : null;
          },
        },
      },
    };
    const host = await renderApp();
    await act(async () => {});
    expect(host.querySelector(".frame")?.getAttribute("data-screen")).toBe("dashboard");
    // Nobody is out, so the automatic login sends nothing.
    expect(sent).not.toContain("auto_login_all");
  });
});

describe("a language change", () => {
  it("draws the whole interface afresh without starting the page again, data-cjk for Chinese and Japanese only", async () => {
    const sent: string[] = [];
    (window as BridgeScope).webkit = {
      messageHandlers: { tovik: { postMessage: async (m: { cmd?: string }) => void (m.cmd && sent.push(m.cmd)) } },
    };
    const host = await renderApp();
    const root = document.documentElement;
    const seen: Array<[string | null, boolean]> = [];
    for (const code of ["ja", "ko", "zh", "zh-tw", "de", "en"]) {
      const before = host.querySelector(".frame");
      await act(async () => preferencesStore.getState().setLanguage(code));
      seen.push([root.getAttribute("data-cjk"), host.querySelector(".frame") !== before]);
    }
    expect(seen).toEqual([["ja", true], [null, true], ["zh", true], ["zh-tw", true], [null, true], [null, true]]);
    expect(sent.filter((c) => c === "get_app_settings")).toHaveLength(1);
  });
});
