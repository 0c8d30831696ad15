// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultBotConfig } from "../../lib/settings/botDefaults";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { answerQuestion, mount, typeInto as type, unmountAll } from "../../lib/testing/testDom";
import { Questions } from "../../components/Dialog";
import { preferencesStore } from "../../lib/state/preferences";
import { INITIAL_APP_SETTINGS, serverDataStore } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { transportStore } from "../../lib/state/transportMode";
import { SettingsPage } from "./SettingsPage";
import { SYSTEM_EDITORS } from "./SystemPanels";
import { connectionStore } from "../../lib/state/connectionStore";
import { KEEP_SCREEN_ON_KEY, phoneKeepStore } from "../../lib/state/keepRunning";
import { settingsStore } from "../../lib/settings/settingsStore";
import { FLOW_LAYOUT_KEY, PROFILE_BOARDS_KEY } from "../../lib/settings/flow";
import { PROFILES_KEY, UNDO_KEY } from "../../lib/settings/profiles";
import { committedNumber, linkState, serverLabel, SYSTEM_FIELDS, updateCheckLine, withNumber } from "../../lib/settings/system";


const layers = { server_key: "official", global: {}, server: {}, herkunft: {} };
const ACCOUNTS = ["amy", "bob", "cid"].map((username) => ({ username, proxy_host: null }));
const LINK_OFF = { running: false, port: 7331, address: null, code: "ABCD-EFGH" };
const LINK_ON = { running: true, port: 7331, address: "192.168.1.20:7331", code: "ABCD-EFGH" };

type Sent = Array<{ cmd: string; args: Record<string, unknown> }>;
let sent: Sent = [];
const program = (more: Record<string, unknown> = {}) => {
  sent = installProgram({
    server_features: {},
    load_character_config: {},
    load_config_stufen: layers,
    update_bot_config: null,
    save_app_settings: null,
    get_app_version: "4.5.6",
    get_saved_credentials: { accounts: ACCOUNTS },
    set_account_proxy: null,
    known_characters: [],
    link_status: LINK_OFF,
    ...more,
  });
};

beforeEach(() => {
  program();
  serverDataStore.setState({
    characters: [{ index: 0, username: "amy", server_url: "https://s9.sfgame.net/" }],
    selectedCharacter: 0,
    botConfig: defaultBotConfig(),
    appSettings: { ...INITIAL_APP_SETTINGS, settings_mode: "advanced", log_memory_lines: 5000, retention_days: 10 },
  });
  toastStore.setState({ toasts: [] });
  transportStore.setState({
    transportMode: "local",
    fleetUrl: "",
  });
  settingsStore.setState({ configStufen: layers as never, aendernFuer: "charakter", syncGroups: [], geladenFuer: 0 });
});
afterEach(async () => {
  vi.restoreAllMocks();
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
});

const settle = () => act(async () => {});
async function openTab(tab: string) {
  const { host } = await mount(<><SettingsPage /><Questions /></>);
  await act(async () => (host.querySelector(`[data-tab="${tab}"]`) as HTMLButtonElement).click());
  await settle();
  return host;
}
const button = (host: HTMLElement, text: string) =>
  [...host.querySelectorAll("button")].find((b) => b.textContent === text) as HTMLButtonElement;
const savedSettings = () => sent.filter((c) => c.cmd === "save_app_settings").map((c) => c.args.settings as Record<string, unknown>);
const toasts = () => toastStore.getState().toasts.map((t) => `${t.type}: ${t.message}`);

describe("the application-settings numbers", () => {
  it("read an integer, fall back when unreadable and stay in range", () => {
    const [lines, disk] = SYSTEM_FIELDS.performance;
    const [days, hours] = SYSTEM_FIELDS.dataStorage;
    const cases: Array<[typeof lines, string, number]> = [
      [lines, "abc", 5000], [lines, " 1234.9 ", 1234], [lines, "10", 200], [lines, "999999", 50000],
      [disk, "", 1024], [disk, "70000", 51200],
      [days, "x", 10], [days, "0", 1], [days, "4000", 3650],
      // Saved as typed, at least 1.
      [hours, "", 24], [hours, "-5", 1], [hours, "9000", 9000],
    ];
    for (const [field, text, value] of cases) expect([field.app, text, committedNumber(text, field)]).toEqual([field.app, text, value]);
    expect(withNumber({ log_memory_lines: 5000 }, lines, "zzz")).toBeNull();
    expect(withNumber({ log_memory_lines: 5000, keep: 1 }, lines, "300")).toEqual({ log_memory_lines: 300, keep: 1 });
  });

  it("the replies the panels read", () => {
    expect(["https://s9.sfgame.net/", "s1.example", "http://10.0.0.5:8080/x"].map(serverLabel)).toEqual(["s9", "s1", "10"]);
    expect(linkState({ ...LINK_ON, address: "" })).toEqual({ ...LINK_ON, address: null });
    expect([null, [], { running: "yes" }].map(linkState)).toEqual([null, null, null]);
    expect(updateCheckLine({ status: "checking" })).toBeNull();
    expect(updateCheckLine({ status: "uptodate" })).toEqual({ text: "You're on the latest version.", error: false });
    expect(updateCheckLine({ status: "error", message: "offline" })).toEqual({ text: "offline", error: true });
    expect(updateCheckLine({ status: "available", version: "9" })).toBe("done");
  });
});

describe("the Performance tab", () => {
  it("commits typed numbers on leaving or Enter, only when they differ, and sets the modes", async () => {
    const host = await openTab("performance");
    const lines = host.querySelector('[data-app="log_memory_lines"] input') as HTMLInputElement;
    await type(lines, "abc");
    await act(async () => lines.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(savedSettings()).toEqual([]);
    expect(lines.value).toBe("5000");
    await type(lines, "999999");
    expect(savedSettings()).toEqual([]);
    await act(async () => lines.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(savedSettings().at(-1)?.log_memory_lines).toBe(50000);
    expect(lines.value).toBe("50000");
    await act(async () => button(host, "Full visuals").click());
    expect(preferencesStore.getState().perfMode).toBe("off");
    await act(async () => button(host, "Off").click());
    expect(savedSettings().at(-1)).toMatchObject({ log_to_disk: false, log_memory_lines: 50000 });
  });
});

describe("the System tab", () => {
  it("refuses a server other than the maker's with the link-server hint and sends nothing", async () => {
    const host = await openTab("system");
    const address = host.querySelector(".server-box input") as HTMLInputElement;
    expect(address.value).toMatch(/^https:\/\//);
    await type(address, "  ");
    expect(button(host, "Connect").disabled).toBe(true);
    await type(address, "https://my-vps.example");
    sent.length = 0;
    await act(async () => button(host, "Connect").click());
    const refusal = host.querySelector(".server-box [role=alert]");
    expect(refusal?.textContent).toBe(
      "Only the Tovik SF service can run your accounts remotely; to drive this PC from a phone, use the link server below.",
    );
    expect(sent).toEqual([]);
  });

  it("five proxies for three accounts set three in order and report two left over", async () => {
    const host = await openTab("system");
    await act(async () => button(host, "Add a list").click());
    const list = host.querySelector(".proxy-list textarea") as HTMLTextAreaElement;
    await type(list, "# mine\nsocks5://a:1\n\nhttp://b:2\nsocks5://c:3\nhttp://d:4\nhttp://e:5\n");
    expect(host.querySelector(".proxy-count")?.textContent).toBe("5 for 3 accounts");
    sent.length = 0;
    await act(async () => button(host, "Assign in order").click());
    await settle();
    expect(sent.filter((c) => c.cmd === "set_account_proxy").map((c) => c.args)).toEqual([
      { username: "amy", proxyUrl: "socks5://a:1" },
      { username: "bob", proxyUrl: "http://b:2" },
      { username: "cid", proxyUrl: "socks5://c:3" },
    ]);
    expect(toasts()).toEqual(["success: 3 proxies assigned", "info: 2 lines left over: more proxies than accounts"]);
  });

  it("a saved proxy is cleared with null and the list reloaded; without accounts the panel says why", async () => {
    program({ get_saved_credentials: { accounts: [{ username: "amy", proxy_host: "p.example:1080" }] } });
    let host = await openTab("system");
    expect(host.querySelector('[data-account="amy"]')?.textContent).toContain("logged in through this proxy");
    sent.length = 0;
    await act(async () => button(host, "Clear").click());
    await settle();
    expect(sent.map((c) => c.cmd)).toEqual(["set_account_proxy", "get_saved_credentials"]);
    expect(sent[0].args).toEqual({ username: "amy", proxyUrl: null });
    expect(toasts()).toEqual(["success: Proxy removed"]);

    program({ get_saved_credentials: { accounts: [] } });
    host = await openTab("system");
    expect(host.textContent).toContain("Save an account first: a proxy belongs to an account, not to the app.");
  });

  it("the login list flips a character's skip and reloads", async () => {
    let skipped = false;
    program({
      known_characters: () => [{ username: "amy", server_url: "https://s9.sfgame.net/", logged_in: false, skipped, key: "k1" }],
      set_character_skipped: (args: Record<string, unknown>) => {
        skipped = args.skipped === true;
        return null;
      },
    });
    const host = await openTab("system");
    const row = host.querySelector('[data-known="k1"]')!;
    expect(row.textContent).toBe("amy s9 · not logged inLogs in");
    await act(async () => (row.querySelector("button") as HTMLButtonElement).click());
    await settle();
    expect(sent.find((c) => c.cmd === "set_character_skipped")?.args).toEqual({ key: "k1", skipped: true });
    expect(host.querySelector('[data-known="k1"] button')?.textContent).toBe("Left out");
  });

  it("the link server starts, shows its address and code, and a new code restarts a running one", async () => {
    let running = false;
    program({
      link_start: () => ((running = true), LINK_ON),
      link_new_code: () => ((running = false), { ...LINK_OFF, code: "WXYZ-1234" }),
      link_stop: () => ((running = false), LINK_OFF),
    });
    const host = await openTab("system");
    expect(sent.some((c) => c.cmd === "link_status")).toBe(true);
    const toggle = host.querySelector(".link-server input[type=checkbox]") as HTMLInputElement;
    await act(async () => toggle.click());
    await settle();
    expect(host.querySelector('[data-link="address"] code')?.textContent).toBe("192.168.1.20:7331");
    expect(host.querySelector('[data-link="code"] code')?.textContent).toBe("ABCD-EFGH");
    sent.length = 0;
    await act(async () => button(host, "New pairing code").click());
    await settle();
    expect(sent.map((c) => c.cmd)).toEqual(["link_new_code", "link_start"]);
    expect(running).toBe(true);
  });

  it("a failed link action shows its text above the panel", async () => {
    program({ link_start: new Error("port 7331 is taken") });
    const host = await openTab("system");
    await act(async () => (host.querySelector(".link-server input[type=checkbox]") as HTMLInputElement).click());
    await settle();
    expect(host.querySelector(".link-server [role=alert]")?.textContent).toBe("port 7331 is taken");
    expect((host.querySelector(".link-server input[type=checkbox]") as HTMLInputElement).checked).toBe(false);
  });

  it("auto-start asks the shell first, then saves; a refusal saves nothing", async () => {
    program({ set_auto_start_windows: null });
    let host = await openTab("system");
    await act(async () => (host.querySelector('[data-app="auto_start_with_windows"] input') as HTMLInputElement).click());
    await settle();
    expect(sent.filter((c) => c.cmd.startsWith("set_auto") || c.cmd === "save_app_settings").map((c) => c.cmd)).toEqual([
      "set_auto_start_windows",
      "save_app_settings",
    ]);
    expect(savedSettings()[0].auto_start_with_windows).toBe(true);
    expect(toasts()).toEqual(["success: Auto-start with Windows enabled"]);

    toastStore.setState({ toasts: [] });
    serverDataStore.setState({ appSettings: { ...INITIAL_APP_SETTINGS, settings_mode: "advanced" } });
    program({ set_auto_start_windows: new Error("no autostart folder") });
    host = await openTab("system");
    await act(async () => (host.querySelector('[data-app="auto_start_with_windows"] input') as HTMLInputElement).click());
    await settle();
    expect(savedSettings()).toEqual([]);
    expect(toasts()).toEqual(["error: Failed to set auto-start: no autostart folder"]);
  });

  it("the version line asks the update checker and shows its answer", async () => {
    const host = await openTab("system");
    expect(host.querySelector(".version-check p")?.textContent).toBe("Tovik SF v4.5.6");
    let asked = 0;
    const onAsk = () => (asked += 1);
    window.addEventListener("tovik:check-updates", onAsk);
    await act(async () => button(host, "Check for updates").click());
    window.removeEventListener("tovik:check-updates", onAsk);
    expect(asked).toBe(1);
    expect(button(host, "Checking…").disabled).toBe(true);
    await act(async () => {
      window.dispatchEvent(new CustomEvent("tovik:update-check-result", { detail: { status: "error", message: "offline" } }));
    });
    expect(host.querySelector(".version-check .form-error")?.textContent).toBe("offline");
    expect(button(host, "Check for updates").disabled).toBe(false);
  });
});

describe("the Profiles & Presets panel", () => {
  beforeEach(() => localStorage.clear());

  it("applies a saved profile's ticked areas and its board to this character, and stores profiles", async () => {
    localStorage.setItem(PROFILES_KEY, JSON.stringify({ Night: { auto_quest: false, min_gold: 777 } }));
    localStorage.setItem(PROFILE_BOARDS_KEY, JSON.stringify({ Night: { Quest: { x: 5, y: 6 } } }));
    const host = await openTab("system");
    const panel = host.querySelector(".profiles-and-presets") as HTMLElement;
    expect(host.querySelector('[data-preset="Vemriks Config"]')?.textContent).toBe("★ Vemriks Config");
    await act(async () => (panel.querySelector('[data-preset="Night"]') as HTMLButtonElement).click());
    expect(panel.querySelector('[data-preset="Night"]')?.textContent).toBe("◆ Night");
    sent.length = 0;
    await act(async () => button(panel, "Apply “Night” to this character").click());
    const config = sent.find((c) => c.cmd === "update_bot_config")?.args.config as Record<string, unknown>;
    expect([config.auto_quest, config.min_gold]).toEqual([false, 777]);
    expect(JSON.parse(localStorage.getItem(FLOW_LAYOUT_KEY)!)).toEqual({ "amy|s9.sfgame.net": { Quest: { x: 5, y: 6 } } });
    expect(toasts()).toContain("success: Applied “Night” to this character");

    await type(panel.querySelector("[aria-label='Profile name']") as HTMLInputElement, "  Day ");
    await act(async () => button(panel, "Save Current").click());
    expect(Object.keys(JSON.parse(localStorage.getItem(PROFILES_KEY)!))).toEqual(["Night", "Day"]);
    await act(async () => (panel.querySelector('[data-profile="Night"] button:last-child') as HTMLButtonElement).click());
    expect([...panel.querySelectorAll("[data-profile]")].map((li) => li.getAttribute("data-profile"))).toEqual(["Day"]);
  });

  it("applying to all asks first: Cancel sends nothing, OK applies and offers the undo", async () => {
    program({ load_character_config: {}, apply_config_to_all_bots: null, save_character_config: null });
    const host = await openTab("system");
    const panel = host.querySelector(".profiles-and-presets") as HTMLElement;
    sent.length = 0;
    await act(async () => button(panel, "Apply “Vemriks Config” to ALL characters & save").click());
    expect(await answerQuestion(false)).toMatch(/^Apply “Vemriks Config” to all 1 character\(s\)\?\n\nEvery setting/);
    expect(sent.filter((c) => c.cmd !== "update_bot_config")).toEqual([]);
    await act(async () => button(panel, "Apply “Vemriks Config” to ALL characters & save").click());
    expect(await answerQuestion(true)).not.toBeNull();
    await settle();
    expect(sent.map((c) => c.cmd)).toContain("apply_config_to_all_bots");
    expect(localStorage.getItem(UNDO_KEY)).not.toBeNull();
    expect(button(panel, "Undo the last apply to ALL characters")).toBeDefined();
  });
});

describe("the phone's keep-running settings", () => {
  const ANDROID = "Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile";
  const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile";
  const asPhone = (userAgent: string) => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
    connectionStore.setState({ mobileMode: "local" });
  };
  afterEach(() => {
    delete (globalThis as Record<string, unknown>).TovikAndroid;
    connectionStore.setState({ mobileMode: null });
    phoneKeepStore.setState({ keepScreenOn: false, lockUnavailable: false });
  });

  it("shows Android's battery optimisation and opens its settings", async () => {
    asPhone(ANDROID);
    let opened = 0;
    (globalThis as Record<string, unknown>).TovikAndroid = { batteryOptimized: () => true, openBatterySettings: () => opened++ };
    const { host } = await mount(<SYSTEM_EDITORS.serverBox />);
    expect(host.querySelector("[data-battery]")?.getAttribute("data-battery")).toBe("on");
    expect(host.textContent).toContain("On: Android may stop the bots in the background.");
    await act(async () => [...host.querySelectorAll("button")].find((b) => b.textContent === "Open battery settings")!.click());
    expect(opened).toBe(1);
    expect(host.querySelector("[data-key=keep_screen_on]")).toBeNull();
  });

  it("offers the screen switch on other phones and says when the lock is unavailable", async () => {
    asPhone(IPHONE);
    const { host } = await mount(<SYSTEM_EDITORS.serverBox />);
    const box = host.querySelector("[data-key=keep_screen_on] input") as HTMLInputElement;
    await act(async () => box.click());
    expect([phoneKeepStore.getState().keepScreenOn, localStorage.getItem(KEEP_SCREEN_ON_KEY)]).toEqual([true, "1"]);
    await act(async () => phoneKeepStore.getState().setLockUnavailable(true));
    expect(host.textContent).toContain("This phone does not let the app keep its screen on.");
    expect(host.querySelector("[data-battery]")).toBeNull();
  });
});
