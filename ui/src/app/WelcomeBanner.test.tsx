// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { WelcomeBanner } from "./WelcomeBanner";
import { installProgram } from "../lib/testing/scriptedProgram";
import { serverDataStore } from "../lib/state/serverData";
import { toastStore } from "../lib/state/toasts";
import { settingsStore } from "../lib/settings/settingsStore";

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

  it.each([
    ["Stopped", "Applied Vemriks Config: press Start!"],
    ["Running", "Applied Vemriks Config: the running bot uses it now."],
  ])("applying the preset while the bot is %s says what comes next", async (status, said) => {
    installProgram({ update_bot_config: null });
    serverDataStore.setState({ selectedCharacter: 0, botStatuses: { 0: status as "Running" | "Stopped" } });
    settingsStore.setState({ geladenFuer: 0 });
    toastStore.setState({ toasts: [] });
    const host = await drawn();
    const apply = [...host.querySelectorAll<HTMLButtonElement>(".welcome-banner button")].find((b) => b.textContent === "Apply Vemriks Config")!;
    await act(async () => apply.click());
    expect(toastStore.getState().toasts.map((t) => t.message)).toEqual([said]);
    serverDataStore.setState({ selectedCharacter: null, botStatuses: {} });
  });
});
