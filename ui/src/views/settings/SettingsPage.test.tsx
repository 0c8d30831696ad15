// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultBotConfig } from "../../lib/botDefaults";
import { installProgram } from "../../lib/scriptedProgram";
import { appStore, INITIAL_APP_SETTINGS } from "../../lib/store";
import { SettingsPage } from "./SettingsPage";
import { settingsStore } from "./settingsStore";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const layers = { server_key: "official", global: {}, server: {}, herkunft: { auto_quest: "charakter", auto_arena: "global" } };

let sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
beforeEach(() => {
  sent = installProgram({
    server_features: { fortress: false },
    load_character_config: { auto_quest: true },
    load_config_stufen: layers,
    update_bot_config: null,
    reset_config_feld: true,
    save_app_settings: null,
  });
  appStore.setState({
    characters: [{ index: 0, username: "amy", server_url: "https://s9.sfgame.net/" }],
    selectedCharacter: 0,
    botConfig: defaultBotConfig(),
    appSettings: { ...INITIAL_APP_SETTINGS, settings_mode: "advanced" },
  });
  settingsStore.setState({ configStufen: layers as never, aendernFuer: "charakter", syncGroups: [] });
});
const roots: Root[] = [];
afterEach(async () => {
  for (const root of roots.splice(0)) await act(async () => root.unmount());
  delete (globalThis as Record<string, unknown>).webkit;
  document.body.replaceChildren();
});

async function render() {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  roots.push(root);
  await act(async () => root.render(<SettingsPage />));
  await act(async () => {});
  return host;
}

const input = (host: HTMLElement, selector: string) => host.querySelector(selector) as HTMLInputElement;

describe("the settings page", () => {
  it("offers tabs by the server's features, badges origins and resets a value set here", async () => {
    const host = await render();
    const tabs = [...host.querySelectorAll("[data-tab]")].map((b) => b.getAttribute("data-tab"));
    expect(tabs).toContain("guild");
    expect(tabs).not.toContain("fortress");
    await act(async () => (host.querySelector('[data-tab="general"]') as HTMLButtonElement).click());
    const quest = host.querySelector('[data-key="auto_quest"]')!;
    expect(quest.querySelector(".origin-badge")?.textContent).toContain("Set here");
    expect(host.querySelector('[data-key="auto_arena"] .origin-badge')?.textContent).toBe("From all characters");
    sent.length = 0;
    await act(async () => (quest.querySelector(".origin-reset") as HTMLButtonElement).click());
    expect(sent[0]).toEqual({ cmd: "reset_config_feld", args: { index: 0, feld: "auto_quest" } });
    expect(appStore.getState().botConfig.auto_quest).toBe(true);
  });

  it("a switch sends the whole configuration; the search finds settings across tabs", async () => {
    const host = await render();
    sent.length = 0;
    await act(async () => input(host, '[data-key="auto_arena"] input').click());
    expect(sent.map((c) => c.cmd)).toEqual(["update_bot_config"]);
    expect((sent[0].args.config as Record<string, unknown>).auto_arena).toBe(false);
    const search = input(host, 'input[type="search"]');
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(search, "hellevator");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const titles = [...host.querySelectorAll("[data-section]")].map((s) => s.getAttribute("data-section"));
    expect(titles).toContain("Hellevator");
    expect(host.querySelector(".search-line")?.textContent).toContain("“hellevator”");
  });

  it("the mode toggle saves the other mode and simple mode shows three tabs", async () => {
    const host = await render();
    await act(async () => (host.querySelector(".mode-toggle") as HTMLButtonElement).click());
    expect(sent.find((c) => c.cmd === "save_app_settings")?.args.settings).toMatchObject({ settings_mode: "simple" });
    const tabs = [...host.querySelectorAll("[data-tab]")].map((b) => b.getAttribute("data-tab"));
    expect(tabs).toEqual(["general", "mushrooms", "system"]);
  });
});
