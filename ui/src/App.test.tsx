// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "./App";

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
      messageHandlers: { tovik: { postMessage: async () => "2.29.1" } },
    };
    const host = await renderApp();
    expect(host.querySelector(".version")?.textContent).toBe("v2.29.1");
  });

  it("shows why the version is missing when the page has no shell", async () => {
    const host = await renderApp();
    expect(host.querySelector(".version")?.textContent).toBe('webBackend does not implement "get_app_version"');
  });
});
