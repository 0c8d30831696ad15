// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultBotConfig } from "../../lib/settings/botDefaults";
import { setLocale } from "../../lib/text/i18n";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, typeInto as type, unmountAll } from "../../lib/testing/testDom";
import { serverDataStore } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { PresetChooser, ProfileLibrary } from "./PresetPanels";
import { ACTIVE_PRESET_KEY, PROFILE_META_KEY, PROFILE_NOTES_KEY, PROFILE_ORIGINS_KEY, PROFILES_CHANGED_EVENT, PROFILES_KEY } from "../../lib/settings/profiles";
import { settingsStore } from "../../lib/settings/settingsStore";


type Replies = Parameters<typeof installProgram>[0];
let sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
const program = (more: Replies = {}) => {
  sent = installProgram({ update_bot_config: null, get_app_version: "2.4.0", ...more });
};
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null");
const store = (key: string, value: unknown) => localStorage.setItem(key, JSON.stringify(value));
const toasts = () => toastStore.getState().toasts.map((t) => t.message);

beforeEach(() => {
  localStorage.clear();
  program();
  serverDataStore.setState({
    characters: [{ index: 0, username: "amy", server_url: "https://s9.sfgame.net/" }],
    selectedCharacter: 0,
    botConfig: defaultBotConfig(),
  });
  toastStore.setState({ toasts: [] });
  settingsStore.setState({ syncGroups: [], geladenFuer: 0 });
});
afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
  setLocale("en");
});

async function render(panel: "chooser" | "library") {
  const { host } = await mount(panel === "chooser" ? <PresetChooser /> : <ProfileLibrary />);
  await act(async () => {});
  return host;
}
const click = (element: Element | null | undefined) => act(async () => (element as HTMLElement).click());
const button = (host: HTMLElement, text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
const key = (element: Element, name: string) =>
  act(async () => void element.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true })));

describe("the preset chooser", () => {
  it("describes a built-in preset, and a saved one by its differences with the user's note", async () => {
    store(PROFILES_KEY, { Push: { auto_arena: false, keep_slots_free: 9 } });
    store(PROFILE_NOTES_KEY, { Push: "for the weekend" });
    const host = await render("chooser");
    const detail = () => host.querySelector(".preset-detail")!;
    expect(detail().querySelector("h4")?.textContent).toBe("Vemriks Config: what it does");
    expect(detail().textContent).toContain("The creator's own tuned setup: the default for every account.");
    expect(detail().querySelectorAll("li").length).toBeGreaterThanOrEqual(4);
    // The button shows the saved profile's first description line.
    const push = host.querySelector('[data-preset="Push"]')!;
    expect(push.querySelector("small")?.textContent).toBe("Keeps 9 bag slots free");
    await click(push);
    expect(detail().querySelector("h4")?.textContent).toBe("Push: your saved preset");
    expect([...detail().querySelectorAll("li")].map((li) => li.textContent)).toEqual(["Keeps 9 bag slots free", "No arena"]);
    expect(detail().querySelector(".profile-note")?.textContent).toBe("for the weekend");
    // The note is stored on leaving the field; an emptied one is removed.
    const note = detail().querySelector("input") as HTMLInputElement;
    await type(note, "");
    await act(async () => void note.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(stored(PROFILE_NOTES_KEY)).toEqual({});
    expect(detail().querySelector(".profile-note")).toBeNull();
  });

  it("asks the marketplace once about the entries profiles came from and tells of one no longer live", async () => {
    store(PROFILES_KEY, { Push: {}, Calm: { humanize_enabled: true }, Mine: { keep_slots_free: 1 } });
    store(PROFILE_ORIGINS_KEY, { Push: 7, Calm: 8, Copy: 7 });
    program({ marketplace_status: [{ id: 7, state: "hidden", reason: "Breaks the rules" }, { id: 8, state: "live", reason: null }] });
    const host = await render("chooser");
    expect(sent.filter((c) => c.cmd === "marketplace_status").map((c) => c.args)).toEqual([{ ids: [7, 8] }]);
    await click(host.querySelector('[data-preset="Push"]'));
    expect([...host.querySelectorAll(".origin-warning p")].map((p) => p.textContent)).toEqual([
      "The marketplace entry this came from has been hidden by a moderator.",
      "Reason given: Breaks the rules",
      "Your copy is untouched and still works. This is only so you know.",
    ]);
    for (const name of ["Calm", "Mine"]) {
      await click(host.querySelector(`[data-preset="${name}"]`));
      expect(host.querySelector(".origin-warning")).toBeNull();
    }
  });

  it("shows no warning when the check fails, and sends none without origins", async () => {
    store(PROFILES_KEY, { Push: {} });
    program({ marketplace_status: new Error("Sign in to your Tovik SF account first.") });
    let host = await render("chooser");
    expect(sent.some((c) => c.cmd === "marketplace_status")).toBe(false);
    store(PROFILE_ORIGINS_KEY, { Push: 7 });
    host = await render("chooser");
    expect(sent.filter((c) => c.cmd === "marketplace_status")).toHaveLength(1);
    await click(host.querySelector('[data-preset="Push"]'));
    expect(host.querySelector(".origin-warning")).toBeNull();
  });

  it("deletes a saved preset with what is kept under its name and returns to Vemriks Config", async () => {
    store(PROFILES_KEY, { Push: { keep_slots_free: 9 }, Calm: {} });
    store(PROFILE_META_KEY, { Push: { saved: "2026-01-05", version: "2.3.0" }, Calm: { saved: "2026-01-06", version: "?" } });
    store(PROFILE_ORIGINS_KEY, { Push: 7 });
    localStorage.setItem(ACTIVE_PRESET_KEY, "Push");
    let changes = 0;
    const counted = () => void changes++;
    globalThis.addEventListener(PROFILES_CHANGED_EVENT, counted);
    try {
      const host = await render("chooser");
      expect(host.querySelector(".preset-detail h4")?.textContent).toBe("Push: your saved preset");
      await click(button(host, "Delete this preset"));
      expect(changes).toBe(1);
      expect(Object.keys(stored(PROFILES_KEY))).toEqual(["Calm"]);
      expect(stored(PROFILE_META_KEY)).toEqual({ Calm: { saved: "2026-01-06", version: "?" } });
      expect(stored(PROFILE_ORIGINS_KEY)).toEqual({});
      expect(host.querySelector('[data-preset="Push"]')).toBeNull();
      expect(host.querySelector(".preset-detail h4")?.textContent).toBe("Vemriks Config: what it does");
      expect(toasts()).toEqual(["Deleted preset “Push”"]);
      // A built-in preset has nothing to delete.
      expect(button(host, "Delete this preset")).toBeUndefined();
    } finally {
      globalThis.removeEventListener(PROFILES_CHANGED_EVENT, counted);
    }
  });
});

describe("the profile library", () => {
  it("marks the profile in use over the union of keys and applies another with its count", async () => {
    const working = { ...defaultBotConfig(), keep_slots_free: 9, extra_key: 1 };
    serverDataStore.setState({ botConfig: working });
    store(PROFILES_KEY, {
      Same: { keep_slots_free: 9, extra_key: 1 },
      // Equal over the defaults' keys, but without the working copy's extra key.
      Short: { keep_slots_free: 9 },
      Two: { keep_slots_free: 9, extra_key: 1, auto_arena: false, min_mushrooms: 3 },
    });
    const host = await render("library");
    const row = (name: string) => host.querySelector(`[data-profile="${name}"]`)!;
    expect(row("Same").querySelector(".tag")?.textContent).toBe("in use");
    expect(button(row("Short") as HTMLElement, "Apply (1)")).toBeDefined();
    const apply = button(row("Two") as HTMLElement, "Apply (2)")!;
    expect(apply.title).toBe("2 settings differ from what is running");
    await click(apply);
    const config = sent.find((c) => c.cmd === "update_bot_config")!.args.config as Record<string, unknown>;
    expect([config.auto_arena, config.min_mushrooms]).toEqual([false, 3]);
    expect(toasts()).toEqual(["Applied the profile"]);
    expect(row("Two").querySelector(".tag")?.textContent).toBe("in use");
    expect(row("Same").querySelector(".tag")).toBeNull();
  });

  it("records the date and version, shows them in the user's locale, and sums the profile up", async () => {
    // West of UTC, a UTC day read as local time would show the day before.
    vi.stubEnv("TZ", "America/Los_Angeles");
    try {
      store(PROFILES_KEY, { Old: {} });
      store(PROFILE_META_KEY, { Old: { saved: "2026-01-05", version: "?" } });
      setLocale("de");
      const host = await render("library");
      expect(host.querySelector('[data-profile="Old"] .profile-saved')?.textContent).toBe("Saved 5.1.2026");
      expect(host.querySelector('[data-profile="Old"] .profile-summary')?.textContent).toMatch(/^Quests, Arena, Scrapbook \+9 · spends no mushrooms · /);
      await type(host.querySelector("input") as HTMLInputElement, " New ");
      await click(button(host, "Save"));
      const today = new Date().toISOString().slice(0, 10);
      expect(stored(PROFILE_META_KEY).New).toEqual({ saved: today, version: "2.4.0" });
      expect(host.querySelector('[data-profile="New"] .profile-saved')?.textContent).toMatch(/^Saved \d{1,2}\.\d{1,2}\.\d{4}, v2\.4\.0$/);
      await click(button(host.querySelector('[data-profile="Old"]') as HTMLElement, "Duplicate"));
      expect(stored(PROFILE_META_KEY)["Old (2)"]).toEqual({ saved: today, version: "2.4.0" });
      expect(toasts()).toEqual(['Saved the current settings as "New"', '"Old (2)"']);
    } finally {
      vi.unstubAllEnvs();
    }
  });

  it("renames in place with Enter, carrying the metadata and note; Escape and a taken name leave it", async () => {
    store(PROFILES_KEY, { B: {}, A: {}, C: {} });
    store(PROFILE_META_KEY, { A: { saved: "2026-01-05", version: "2.3.0" } });
    store(PROFILE_NOTES_KEY, { A: "mine", Z: "left over" });
    const host = await render("library");
    const rename = async (name: string) => {
      await click(button(host.querySelector(`[data-profile="${name}"]`) as HTMLElement, "Rename"));
      return host.querySelector(".profile-rename") as HTMLInputElement;
    };
    let field = await rename("A");
    await type(field, "C");
    await key(field, "Enter");
    expect(toasts()).toEqual(["A profile with that name already exists."]);
    await key(field, "Escape");
    expect(host.querySelector(".profile-rename")).toBeNull();
    field = await rename("A");
    await type(field, " Z ");
    await key(field, "Enter");
    expect(Object.keys(stored(PROFILES_KEY))).toEqual(["B", "Z", "C"]);
    expect(stored(PROFILE_META_KEY)).toEqual({ Z: { saved: "2026-01-05", version: "2.3.0" } });
    expect(stored(PROFILE_NOTES_KEY)).toEqual({ Z: "mine" });
    expect(toasts().at(-1)).toBe('"A" → "Z"');
    expect([...host.querySelectorAll(".profile-row strong")].map((s) => s.textContent)).toEqual(["B", "C", "Z"]);
    // An unchanged name cancels without a toast.
    field = await rename("B");
    await key(field, "Enter");
    expect(host.querySelector(".profile-rename")).toBeNull();
    expect(toasts()).toHaveLength(2);
  });
});
