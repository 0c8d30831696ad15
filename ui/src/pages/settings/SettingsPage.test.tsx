// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultBotConfig } from "../../lib/settings/botDefaults";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { INITIAL_APP_SETTINGS, serverDataStore } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { preferencesStore } from "../../lib/state/preferences";
import { registerTable, resetTranslations } from "../../lib/text/i18n";
import { SettingsPage } from "./SettingsPage";
import { settingsStore } from "../../lib/settings/settingsStore";
import { quickSetupResult } from "./guided";
import view from "../../../../tests/fixtures/replies/get_black_market_view/two_shelves.json";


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
  serverDataStore.setState({
    characters: [{ index: 0, username: "amy", server_url: "https://s9.sfgame.net/" }],
    selectedCharacter: 0,
    botConfig: defaultBotConfig(),
    appSettings: { ...INITIAL_APP_SETTINGS, settings_mode: "advanced" },
  });
  settingsStore.setState({ configStufen: layers as never, aendernFuer: "charakter", syncGroups: [] });
});
afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
});

async function render() {
  const { host } = await mount(<SettingsPage />);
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
    expect(serverDataStore.getState().botConfig.auto_quest).toBe(true);
  });

  it("a translation holds each text whole: the layer's name and the upgrade toast", async () => {
    registerTable("de", {
      "All on {server}": "Alle auf {server}",
      "Upgraded {attribute}: {from} → {to}": "{attribute} gesteigert: {from} → {to}",
      "Failed: {error}": "Fehlgeschlagen: {error}",
    });
    preferencesStore.getState().setLanguage("de");
    const answers = [{ success: true, attribute: "Strength", from: 10, to: 11 }, { success: false, error: "no silver" }];
    try {
      installProgram({
        server_features: { fortress: false },
        load_character_config: {},
        load_config_stufen: { ...layers, server_key: "private-my_server" },
        skill_optimal_now: () => answers.shift(),
      });
      settingsStore.setState({ configStufen: { ...layers, server_key: "private-my_server" } as never });
      const host = await render();
      expect(host.querySelector(".layer-chooser")?.textContent).toContain("Alle auf private-my_server");
      await act(async () => (host.querySelector('[data-tab="skills"]') as HTMLButtonElement).click());
      const skill = host.querySelector(".skill-now button") as HTMLButtonElement;
      await act(async () => skill.click());
      expect(toastStore.getState().toasts.at(-1)?.message).toBe("Strength gesteigert: 10 → 11");
      await act(async () => skill.click());
      expect(toastStore.getState().toasts.at(-1)?.message).toBe("Fehlgeschlagen: no silver");
    } finally {
      preferencesStore.getState().setLanguage("en");
      resetTranslations();
    }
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

const click = (host: HTMLElement, selector: string) => act(async () => (host.querySelector(selector) as HTMLElement).click());
const lastConfig = () => [...sent].reverse().find((c) => c.cmd === "update_bot_config")?.args.config as Record<string, unknown>;

describe("the editors", () => {
  it("the gem ratio bar shows the plan's targets and a plus writes the six shares together", async () => {
    const rows = ["Strength", "Dexterity", "Constitution", "Intelligence", "Luck", "Black", "Legendary"].map((kind) => ({
      kind, is_main: kind === "Strength", target: { Strength: 4, Dexterity: 2 }[kind] ?? 0,
    }));
    sent = installProgram({ server_features: {}, load_config_stufen: layers, update_bot_config: null, gem_plan: { sockets: 6, active: true, rows } });
    serverDataStore.setState({ botConfig: { ...defaultBotConfig(), equip_gems_ratio_enabled: true, gem_ratio_dynamic: false } });
    const host = await render();
    await click(host, '[data-tab="equipment"]');
    await act(async () => {});
    const bar = host.querySelector(".gem-ratio")!;
    expect(bar.querySelector("h4")?.textContent).toBe("6 sockets on this character");
    expect([...bar.querySelectorAll(".ratio-slice")].map((s) => s.textContent)).toEqual(["4", "2"]);
    await click(host, '.ratio-row[data-slice="gem_ratio_dexterity"] button[aria-label="more"]');
    expect(lastConfig()).toMatchObject({
      gem_ratio_main: 0, gem_ratio_strength: 3, gem_ratio_dexterity: 3, gem_ratio_constitution: 0, gem_ratio_intelligence: 0, gem_ratio_luck: 0,
    });
    expect(sent.filter((c) => c.cmd === "gem_plan").length).toBeGreaterThanOrEqual(2);
  });

  it("the black-market panel groups this week's offers and names each verdict", async () => {
    sent = installProgram({ server_features: {}, load_config_stufen: layers, update_bot_config: null, get_black_market_view: view });
    const host = await render();
    await click(host, '[data-tab="mushrooms"]');
    await act(async () => {});
    const panel = host.querySelector(".black-market")!;
    expect(panel.querySelector("p")?.textContent).toMatch(/^0 of 60 mushrooms used this week\. New offers: /);
    expect([...panel.querySelectorAll("h5")].map((h) => h.textContent)).toEqual(["World Boss", "Deeds and titles"]);
    const potion = panel.querySelector('[data-offer="mixed-2"]')!;
    expect(potion.textContent).toBe("Potion: Strength (10 Mushrooms)Will buy");
    expect(potion.className).toContain("will-buy");
    expect(panel.querySelector('[data-offer="wb-1"] .verdict')?.textContent).toBe("Never bought");
    expect(sent.find((c) => c.cmd === "get_black_market_view")?.args).toEqual({ index: 0 });
  });

  it("the idle build order appends a building at level 50 and switches the strategy to Custom", async () => {
    const host = await render();
    await click(host, '[data-tab="arenaManager"]');
    const add = host.querySelector('.idle-order select') as HTMLSelectElement;
    await act(async () => {
      add.value = "Toilet";
      add.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(lastConfig()).toMatchObject({ idle_game_custom_order: [{ building: "Toilet", level: 50 }], idle_game_build_strategy: "Custom" });
  });
});

describe("the panels that ask the program", () => {
  const typed = (field: HTMLInputElement, value: string) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  };

  it("the autopilot lists its changes and trial, and Lock moves the key to the end of the locked list", async () => {
    const eintraege = { poll_interval_secs: { feld: "poll_interval_secs", nutzerwert: 8, wert: 12, grund: "slower" } };
    sent = installProgram({ server_features: {}, load_config_stufen: layers, update_bot_config: null, get_settings_autopilot: { eintraege, versuch: { feld: "min_gold" } } });
    serverDataStore.setState({ botConfig: { ...defaultBotConfig(), settings_autopilot: true, settings_autopilot_locked: ["poll_interval_secs", "min_gold"] } });
    const host = await render();
    await act(async () => {});
    const panel = host.querySelector(".autopilot")!;
    expect(panel.querySelector('[data-key="poll_interval_secs"]')?.textContent).toBe("poll_interval_secs: 8 -> 12Lock");
    expect(panel.textContent).toContain("Testing now: min_gold");
    await click(host, '.autopilot [data-key="poll_interval_secs"] button');
    expect(lastConfig().settings_autopilot_locked).toEqual(["min_gold", "poll_interval_secs"]);
  });

  it("a coupon is redeemed for the selected character with its code trimmed, and the field empties", async () => {
    sent = installProgram({ server_features: {}, load_config_stufen: layers, update_bot_config: null, redeem_coupon_code: "Coupon redeemed" });
    const host = await render();
    await click(host, '[data-tab="extras"]');
    const field = host.querySelector(".coupon input") as HTMLInputElement;
    await act(async () => typed(field, "  SPRING24 "));
    await click(host, ".coupon button");
    expect(sent.find((c) => c.cmd === "redeem_coupon_code")?.args).toEqual({ index: 0, code: "SPRING24" });
    expect(toastStore.getState().toasts.at(-1)).toMatchObject({ message: "Coupon redeemed", type: "success" });
    expect(field.value).toBe("");
  });

  it("the three learned-model panels share one models_status", async () => {
    const status = { bundle: "2026-12-01", models: [{ id: "arena", held: true, samples: 1234 }, { id: "item", held: false }], gear_agreement: { agreed: 3, disagreed: 1, too_close: 2 } };
    sent = installProgram({ server_features: {}, load_config_stufen: layers, update_bot_config: null, models_status: status });
    const host = await render();
    await click(host, '[data-tab="models"]');
    await act(async () => {});
    expect(sent.filter((c) => c.cmd === "models_status")).toHaveLength(1);
    expect(host.querySelector('[data-model="arena"] .control-note')?.textContent).toBe("In use, fitted from 1,234 observations");
    expect(host.querySelector('[data-model="item"] .tag')?.textContent).toBe("Measuring");
    expect(host.querySelector(".models-agreement")?.textContent).toBe("The weights and the simulator agreed 75 % of the time (3 of 4); 2 were too close to call.");
    expect(host.querySelector(".models-intro")?.textContent).toContain("Collection 2026-12-01 is in use.");
  });
});

describe("the guided setups", () => {
  it("the quick setup takes a key press, reviews the answers and sets this character up", async () => {
    const host = await render();
    await click(host, '[data-guide="quick"]');
    expect(host.querySelector(".guided-line")?.textContent).toBe("Question 1 of 7");
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "4" }));
      await new Promise((done) => setTimeout(done, 200));
    });
    expect(host.querySelector(".guided-line")?.textContent).toBe("Question 2 of 7");
    const steps = host.querySelectorAll(".guided-steps button");
    expect(steps[0].className).toBe("answered");
    await act(async () => (steps[7] as HTMLElement).click());
    const review = [...host.querySelectorAll(".review-row")].map((r) => r.textContent);
    expect(review[0]).toBe("What should this character be doing?: Building the fortress");
    expect(review[1]).toBe("Do you want it to spend mushrooms?: Never spend a mushroom · suggested");
    sent.length = 0;
    await click(host, '[data-action="this-character"]');
    expect(lastConfig()).toMatchObject({ auto_fortress: true, auto_fortress_upgrade_buildings: true });
    expect(toastStore.getState().toasts.at(-1)?.message).toMatch(/^Applied \d+ settings$/);
    expect(host.querySelector(".guided-dialog")).toBeNull();
  });

  it("the quick setup offers Close when its answers match the settings already running", async () => {
    serverDataStore.setState({ botConfig: quickSetupResult({}) });
    const host = await render();
    await click(host, '[data-guide="quick"]');
    await click(host, ".guided-steps button:last-child");
    expect(host.querySelector(".guided-review")?.textContent).toContain("Nothing to change: your settings already match those answers.");
    expect(host.querySelector('[data-action="this-character"]')?.textContent).toBe("Close");
    sent.length = 0;
    await click(host, '[data-action="this-character"]');
    expect(sent.filter((c) => c.cmd === "update_bot_config")).toEqual([]);
    expect(toastStore.getState().toasts.at(-1)?.message).toBe("Nothing to change: your settings already match those answers");
  });

  // Some forty clicks through the whole page: on a loaded machine more than the default 5 s.
  it("the wizard writes only what was answered, and closes without a change when nothing differs", async () => {
    serverDataStore.setState({ botConfig: { ...defaultBotConfig(), auto_enchant: false } });
    const host = await render();
    await click(host, '[data-guide="wizard"]');
    const skip = () => click(host, ".guided-dialog footer button:nth-child(2)");
    const next = host.querySelector(".guided-dialog footer button:nth-child(3)") as HTMLButtonElement;
    expect(next.disabled).toBe(true);
    for (let i = 0; i < 7; i++) await skip();
    expect(host.querySelector('.guided-question')?.getAttribute("data-question")).toBe("enchant");
    await click(host, '[data-option="yes"]');
    expect(host.querySelector(".guided-line")?.textContent).toBe("Question 8 of 17 · 1 answered");
    expect(next.disabled).toBe(false);
    await act(async () => next.click());
    for (let i = 0; i < 9; i++) await skip();
    expect(host.querySelector(".guided-line")?.textContent).toBe("Last step: nothing has been changed yet");
    expect([...host.querySelectorAll(".guided-review li")].map((li) => li.textContent)).toEqual(["auto enchant: off → on"]);
    sent.length = 0;
    await click(host, '[data-action="apply"]');
    expect(lastConfig().auto_enchant).toBe(true);
    await click(host, '[data-guide="wizard"]');
    for (let i = 0; i < 17; i++) await skip();
    expect(host.querySelector('[data-action="apply"]')?.textContent).toBe("Close");
  }, 30_000);

  it("the time plan needs a saved profile, and each edit stores the plan and clears its record", async () => {
    localStorage.setItem("tovik_profiles", JSON.stringify({ Night: { min_gold: 1 } }));
    localStorage.setItem("tovik-profile-plan-applied", JSON.stringify({ alle: "Night" }));
    try {
      const host = await render();
      await click(host, '[data-tab="general"]');
      const add = [...host.querySelectorAll(".time-plan button")].find((b) => b.textContent === "Add a time window") as HTMLElement;
      await act(async () => add.click());
      expect(JSON.parse(localStorage.getItem("tovik-profile-plan")!)).toEqual({
        an: false, regeln: [{ von: "22:00", bis: "06:00", profil: "Night", ziel: "alle" }],
      });
      expect(localStorage.getItem("tovik-profile-plan-applied")).toBeNull();
      expect(host.querySelectorAll(".plan-row")).toHaveLength(1);
    } finally {
      localStorage.clear();
    }
  });
});
