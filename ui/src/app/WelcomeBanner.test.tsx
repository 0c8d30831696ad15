// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { WelcomeBanner } from "./WelcomeBanner";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.replaceChildren();
  localStorage.clear();
});

async function drawn() {
  const host = document.createElement("div");
  document.body.append(host);
  await act(async () => createRoot(host).render(<WelcomeBanner />));
  return host;
}

describe("the welcome banner", () => {
  it("opens the quick setup from its question button, and closing the setup dismisses it for good", async () => {
    const host = await drawn();
    const ask = host.querySelector<HTMLButtonElement>(".welcome-banner button[data-guide=quick]")!;
    expect(ask.textContent).toBe("Answer 7 questions");
    await act(async () => ask.click());
    // The setup's chunk loads when first asked for.
    await act(() => import("../pages/settings/GuidedDialogs"));
    const dialog = host.querySelector("[role=dialog][aria-label='Quick setup']")!;
    expect(dialog).not.toBeNull();
    await act(async () => dialog.querySelector<HTMLButtonElement>("header button[aria-label=Close]")!.click());
    expect(host.querySelector(".welcome-banner")).toBeNull();
    expect(localStorage.getItem("tovik_onboarded_v1")).toBe("1");
    expect((await drawn()).querySelector(".welcome-banner")).toBeNull();
  });
});
