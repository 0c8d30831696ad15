// The panels of the Performance and System tabs: application settings saved globally, the remote
// server, proxies, the login list, the link server, backups and the version check.

import { createContext, useContext, useEffect, useRef, useState, type ReactElement } from "react";
import { anonymousName } from "../../lib/text/anonymous";
import { MAKER_SERVICE_HOST } from "../../lib/settings/botDefaults";
import { callCommand, errorText, isAndroid, shellKind } from "../../lib/transport/commands";
import { fill, formatNumber, translate } from "../../lib/text/i18n";
import { loginStore, savedAccounts, useLoginFlows, type SavedAccount } from "../../lib/state/loginFlows";
import { preferencesStore, usePreferences } from "../../lib/state/preferences";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { FLEET_HOST_REFUSED, FLEET_URL_KEY, transportStore, useTransportMode } from "../../lib/state/transportMode";
import { ChooseMode } from "../../components/ChooseMode";
import { batteryOptimized, openBatterySettings, phoneKeepStore, usePhoneKeep } from "../../lib/state/keepRunning";
import { useConnection } from "../../lib/state/connectionStore";
import { defaultBotConfig } from "../../lib/settings/botDefaults";
import { profileLayout, writeLayout } from "../../lib/settings/flow";
import { proxyAssignment, usableProxyLines } from "../../lib/settings/editors";
import { AreaPicker } from "./PresetPanels";
import { AREAS, BUILT_IN_NAMES, overDefaults, partApplied, presetConfig, PRESETS } from "../../lib/settings/presets";
import { profiles } from "./profileActions";
import { change, useT } from "../../components/SettingsControls";
import { settingsStore } from "../../lib/settings/settingsStore";
import { syncKey } from "../../lib/settings/values";
import {
  committedNumber, knownCharacters, linkState, serverLabel, SYSTEM_FIELDS, updateCheckLine, withNumber,
  type AppNumberField, type KnownCharacter, type LinkState,
} from "../../lib/settings/system";
import "./system.css";
import { Glyph } from "../../components/Glyph";
import { ask } from "../../lib/state/questions";

/** The frame's way to the Account page, handed to the settings page. */
export const OpenAccount = createContext<(() => void) | null>(null);

const MAKER_ADDRESS = `https://${MAKER_SERVICE_HOST}`;
// A proxy list is a few lines per account; a bigger file is not one.
const PROXY_LIST_MAX_BYTES = 1 << 20;
const COPIED_TICK_MS = 1_500;

function toast(text: string, type: "success" | "error" | "info", values?: Record<string, unknown>) {
  const translated = translate(preferencesStore.getState().language, text);
  toastStore.getState().addToast(values ? fill(translated, values) : translated, type);
}

function storedFleetUrl(): string {
  try {
    return globalThis.localStorage?.getItem(FLEET_URL_KEY) ?? "";
  } catch {
    return "";
  }
}

/** A number of the application settings: the typed text stays until it is committed. */
function AppNumberInput({ field }: { field: AppNumberField }) {
  const t = useT();
  const stored = useServerData((s) => s.appSettings[field.app]);
  const [text, setText] = useState(typeof stored === "number" ? String(stored) : "");
  useEffect(() => {
    if (typeof stored === "number") setText((typed) => (committedNumber(typed, field) === stored ? typed : String(stored)));
  }, [stored, field]);
  const save = (typed: string) => {
    // A committed field shows what was saved; a live one keeps the typing.
    if (field.live !== true) setText(String(committedNumber(typed, field)));
    const next = withNumber(serverDataStore.getState().appSettings, field, typed);
    if (next !== null) void settingsStore.getState().saveAppSettings(next, field.live === true ? null : undefined);
  };
  return (
    <label className="control control-number" data-app={field.app}>
      <span>{t(field.label)}</span>
      <input
        inputMode="numeric"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          if (field.live === true) save(e.target.value);
        }}
        onBlur={(e) => field.live !== true && save(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && field.live !== true && save(e.currentTarget.value)}
      />
      {field.unit !== undefined && <span className="unit">{t(field.unit)}</span>}
    </label>
  );
}

function Choice<T extends string | boolean>({ name, value, options, onPick }: {
  name: string; value: T; options: Array<[T, string]>; onPick: (value: T) => void;
}) {
  const t = useT();
  return (
    <div className="control control-choice" data-choice={name}>
      <span>{t(name)}</span>
      <div className="choice-options">
        {options.map(([option, label]) => (
          <button type="button" key={String(option)} aria-pressed={value === option} onClick={() => onPick(option)}>
            {t(label)}
          </button>
        ))}
      </div>
    </div>
  );
}

function PerformancePanel() {
  const t = useT();
  const perfMode = usePreferences((s) => s.perfMode);
  const logToDisk = useServerData((s) => s.appSettings[SYSTEM_FIELDS.logToDisk.app]);
  const [lines, diskSpace] = SYSTEM_FIELDS.performance;
  return (
    <div className="editor performance-panel">
      <p className="control-note">{t("What the app is allowed to cost. Saved globally, not per character.")}</p>
      <Choice name="Performance mode" value={perfMode === "off" ? "off" : "on"} options={[["on", "On"], ["off", "Full visuals"]]}
        onPick={(mode) => preferencesStore.getState().setPerfMode(mode)} />
      <AppNumberInput field={lines} />
      <Choice name={SYSTEM_FIELDS.logToDisk.label} value={logToDisk !== false} options={[[true, "On"], [false, "Off"]]}
        onPick={(on) => void settingsStore.getState().saveAppSettings({ ...serverDataStore.getState().appSettings, [SYSTEM_FIELDS.logToDisk.app]: on })} />
      <AppNumberInput field={diskSpace} />
      <p className="control-note">{t("How long data is kept, in days, is under System.")}</p>
    </div>
  );
}

function AccountBox() {
  const t = useT();
  const openAccount = useContext(OpenAccount);
  return (
    <div className="editor account-box">
      <h4>{t("Tovik SF account")}</h4>
      <p className="control-note">{t("Signing in, the confirmation mail and the name other people see are on the Account page now.")}</p>
      <button type="button" disabled={openAccount === null} onClick={() => openAccount?.()}>{t("Open the account page")}</button>
    </div>
  );
}

/** Android's battery optimisation, read again whenever the page comes back from its settings. */
function useBatteryOptimized(): boolean | null {
  const [optimized, setOptimized] = useState(() => batteryOptimized());
  useEffect(() => {
    const reread = () => document.visibilityState === "visible" && setOptimized(batteryOptimized());
    document.addEventListener("visibilitychange", reread);
    return () => document.removeEventListener("visibilitychange", reread);
  }, []);
  return optimized;
}

function BatteryRow() {
  const t = useT();
  const optimized = useBatteryOptimized();
  return (
    <div className="editor phone-keep" data-battery={optimized === null ? "unknown" : optimized ? "on" : "off"}>
      <h4>{t("Battery optimisation")}</h4>
      {optimized === true && <p className="control-note">{t("On: Android may stop the bots in the background.")}</p>}
      {optimized === false && <p className="control-note">{t("Off: the bots keep running in the background.")}</p>}
      <button type="button" onClick={() => openBatterySettings()}>{t("Open battery settings")}</button>
    </div>
  );
}

function ScreenOnSwitch() {
  const t = useT();
  const on = usePhoneKeep((s) => s.keepScreenOn);
  const unavailable = usePhoneKeep((s) => s.lockUnavailable);
  return (
    <div className="editor phone-keep">
      <label className={`control control-switch${unavailable ? " unavailable" : ""}`} data-key="keep_screen_on">
        <input type="checkbox" checked={on} onChange={() => phoneKeepStore.getState().setKeepScreenOn(!on)} />
        <span>{t("Keep the screen on while bots run")}</span>
        {unavailable && <span className="control-note">{t("This phone does not let the app keep its screen on.")}</span>}
      </label>
    </div>
  );
}

/** What keeps the phone's own bots running: Android's battery setting, or the screen on elsewhere. */
function PhoneKeepBox() {
  const mobileMode = useConnection((s) => s.mobileMode);
  if (mobileMode !== "local") return null;
  return isAndroid() ? <BatteryRow /> : <ScreenOnSwitch />;
}

function ServerBox() {
  const t = useT();
  const mode = useTransportMode((s) => s.transportMode);
  const fleetUrl = useTransportMode((s) => s.fleetUrl);
  const lastError = useTransportMode((s) => s.lastConnectError);
  const [address, setAddress] = useState(() => fleetUrl || storedFleetUrl() || MAKER_ADDRESS);
  const [busy, setBusy] = useState(false);
  const [tried, setTried] = useState(false);
  const shell = shellKind();
  if (shell === "mobile")
    return (
      <>
        <ChooseMode />
        <PhoneKeepBox />
      </>
    );
  if (shell !== "desktop") return null;
  const connected = mode === "remote";
  const run = async () => {
    setBusy(true);
    setTried(true);
    try {
      await transportStore.getState().connectFleet(connected ? "" : address.trim());
    } finally {
      setBusy(false);
    }
  };
  const refused = tried && !connected && lastError === FLEET_HOST_REFUSED;
  return (
    <div className="editor server-box" data-transport={connected ? "remote" : "local"}>
      <h4>
        {t("Run on my server")} <span className="tag">{connected ? t("Connected") : t("Local")}</span>
      </h4>
      {connected ? (
        <p>Accounts run on <code>{fleetUrl}</code> and keep running when this app is closed.</p>
      ) : (
        <>
          <p className={refused ? "form-error" : "control-note"} role={refused ? "alert" : undefined}>{t(FLEET_HOST_REFUSED)}</p>
          <input aria-label={t("Server address")} value={address} placeholder={MAKER_ADDRESS} onChange={(e) => setAddress(e.target.value)} />
        </>
      )}
      <button type="button" disabled={busy || (!connected && address.trim() === "")} onClick={() => void run()}>
        {busy ? "…" : connected ? t("Disconnect") : t("Connect")}
      </button>
      {tried && !connected && !refused && lastError !== null && <p className="form-error">{lastError}</p>}
    </div>
  );
}

function ProxyRow({ account, loggedIn, checkUrl, reload }: {
  account: SavedAccount; loggedIn: boolean; checkUrl: string; reload: () => Promise<void>;
}) {
  const t = useT();
  const anonymous = usePreferences((s) => s.anonymousMode);
  const [typed, setTyped] = useState("");
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState<{ ip?: string; error?: string } | null>(null);
  const proxy = typeof account.proxy_host === "string" && account.proxy_host !== "" ? account.proxy_host : null;
  const save = async (url: string | null) => {
    try {
      await callCommand("set_account_proxy", { username: account.username, proxyUrl: url });
      setTyped("");
      await reload();
      toast(url === null ? "Proxy removed" : "Proxy saved", "success");
    } catch (error) {
      toast(errorText(error), "error");
    }
  };
  const saveTyped = () => typed.trim() !== "" && void save(typed.trim());
  const check = async () => {
    setChecking(true);
    try {
      const reply = await callCommand<{ ip?: unknown }>("check_account_proxy", { username: account.username, echoUrl: checkUrl });
      setChecked({ ip: typeof reply?.ip === "string" ? reply.ip : "?" });
    } catch (error) {
      setChecked({ error: errorText(error) });
    } finally {
      setChecking(false);
    }
  };
  return (
    <li data-account={account.username}>
      <strong>{anonymousName(account.label || account.username, "account", anonymous)}</strong>
      {proxy !== null && <code className="proxy-host">{proxy}</code>}
      <input
        aria-label={t("Proxy")}
        value={typed}
        placeholder={proxy !== null ? t("Type a new URL to replace it") : "socks5://user:password@host:1080"}
        onChange={(e) => setTyped(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && saveTyped()}
      />
      <button type="button" disabled={typed.trim() === ""} onClick={saveTyped}>{t("Save")}</button>
      {proxy !== null && (
        <>
          <button type="button" title={t("Connect directly")} onClick={() => void save(null)}>{t("Clear")}</button>
          <span className="control-note">
            {loggedIn ? t("logged in through this proxy") : t("not logged in: nothing has gone through it yet")}
          </span>
          {checkUrl.trim() !== "" && (
            <button type="button" disabled={checking} onClick={() => void check()}>
              {checking ? t("Checking…") : t("Show the address")}
            </button>
          )}
          {checked?.ip !== undefined && <span>{t("traffic leaves from")} <code>{checked.ip}</code></span>}
          {checked?.error !== undefined && <span className="form-error">{checked.error}</span>}
        </>
      )}
    </li>
  );
}

function Proxies() {
  const t = useT();
  const characters = useServerData((s) => s.characters);
  const checkUrl = useServerData((s) => s.appSettings[SYSTEM_FIELDS.proxyCheck.app]);
  const [accounts, setAccounts] = useState<SavedAccount[] | null>(null);
  const [listOpen, setListOpen] = useState(false);
  const [listText, setListText] = useState("");
  const [assigning, setAssigning] = useState(false);
  const reload = () => savedAccounts().then(setAccounts, () => setAccounts([]));
  useEffect(() => void reload(), []);
  if (accounts === null) return null;
  if (accounts.length === 0)
    return <p className="editor proxies control-note">{t("Save an account first: a proxy belongs to an account, not to the app.")}</p>;
  const url = typeof checkUrl === "string" ? checkUrl : "";

  const loadFile = async (file: File | undefined) => {
    if (file === undefined) return;
    if (file.size > PROXY_LIST_MAX_BYTES) return toast("That file is too large for a proxy list", "error");
    try {
      setListText(await file.text());
    } catch (error) {
      toast(errorText(error), "error");
    }
  };
  const assign = async () => {
    const { pairs, leftOver } = proxyAssignment(listText, accounts.map((a) => a.username));
    setAssigning(true);
    let assigned = 0;
    for (const pair of pairs) {
      try {
        await callCommand("set_account_proxy", pair);
        assigned += 1;
      } catch (error) {
        toast(errorText(error), "error");
      }
    }
    await reload();
    setAssigning(false);
    toast(`${formatNumber(assigned)} ${translate(preferencesStore.getState().language, "proxies assigned")}`, "success");
    if (leftOver > 0) toast(`${formatNumber(leftOver)} ${translate(preferencesStore.getState().language, "lines left over: more proxies than accounts")}`, "info");
  };
  return (
    <div className="editor proxies">
      <h4>{t("Proxy per account")}</h4>
      <ul>
        {accounts.map((a) => (
          <ProxyRow key={a.username} account={a} checkUrl={url} reload={reload}
            loggedIn={characters.some((c) => c.username === a.username)} />
        ))}
      </ul>
      <button type="button" aria-expanded={listOpen} onClick={() => setListOpen(!listOpen)}>{t("Add a list")}</button>
      {listOpen && (
        <div className="proxy-list">
          <p className="control-note">
            {t("One proxy per line, handed out to the accounts below in order. Blank lines and lines starting with # are ignored. Fewer lines than accounts leaves the rest untouched.")}
          </p>
          <textarea aria-label={t("Proxy list")} rows={5} value={listText} onChange={(e) => setListText(e.target.value)} />
          <label className="file-button">
            {t("Load a .txt")}
            <input type="file" accept=".txt,text/plain" onChange={(e) => void loadFile(e.target.files?.[0])} />
          </label>
          <span className="proxy-count">
            {formatNumber(usableProxyLines(listText).length)} {t("for")} {formatNumber(accounts.length)} {t("accounts")}
          </span>
          <button type="button" disabled={assigning || usableProxyLines(listText).length === 0} onClick={() => void assign()}>
            {t("Assign in order")}
          </button>
        </div>
      )}
      <label className="control control-text" data-app={SYSTEM_FIELDS.proxyCheck.app}>
        <span>{t("Address check")}</span>
        <input
          value={url}
          placeholder={t("empty: no address check")}
          onChange={(e) =>
            void settingsStore.getState().saveAppSettings({ ...serverDataStore.getState().appSettings, [SYSTEM_FIELDS.proxyCheck.app]: e.target.value }, null)
          }
        />
        <span className="control-note">
          {t("Optional. A secure (https) web address that answers with the address it was called from. Whoever runs it learns that address. Nothing is sent while this is empty.")}
        </span>
      </label>
    </div>
  );
}

function LoginList() {
  const t = useT();
  const anonymous = usePreferences((s) => s.anonymousMode);
  const [known, setKnown] = useState<KnownCharacter[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const reload = () => callCommand("known_characters").then((reply) => setKnown(knownCharacters(reply)), () => setKnown([]));
  useEffect(() => void reload(), []);
  if (known.length === 0) return null;
  const flip = async (c: KnownCharacter) => {
    setBusy(c.key);
    try {
      await callCommand("set_character_skipped", { key: c.key, skipped: !c.skipped });
    } catch (error) {
      toast(errorText(error), "error");
    }
    await reload();
    setBusy(null);
  };
  return (
    <div className="editor login-list">
      <h4>{t("Characters to log in with")}</h4>
      <p className="control-note">{t("Unticking one leaves it logged out from the next login onwards. The bot never sees it and the game never hears from it.")}</p>
      <ul>
        {known.map((c) => (
          <li key={c.key} data-known={c.key}>
            {anonymousName(c.username, "account", anonymous)} {serverLabel(c.server_url)}
            {!c.logged_in && <> · {t("not logged in")}</>}
            <button type="button" aria-pressed={!c.skipped} disabled={busy === c.key} onClick={() => void flip(c)}>
              {c.skipped ? t("Left out") : t("Logs in")}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function DataStorage() {
  return (
    <div className="editor data-storage">
      {SYSTEM_FIELDS.dataStorage.map((field) => <AppNumberInput key={field.app} field={field} />)}
    </div>
  );
}

function QuickActions() {
  const t = useT();
  const selected = useServerData((s) => s.selectedCharacter);
  const autoLoggingIn = useLoginFlows((s) => s.autoLoggingIn);
  const loggingIn = useLoginFlows((s) => s.loggingIn);
  // The button stays where it is while the logins run, so the one beside it never moves under the pointer.
  return (
    <div className="editor quick-actions">
      <h4>{t("Quick Actions")}</h4>
      <button type="button" data-action="login-all" disabled={loggingIn} onClick={() => void loginStore.getState().autoLoginAll()}>
        {t(autoLoggingIn ? "Logging in all saved accounts…" : "Login All Saved Accounts Now")}
      </button>
      {selected !== null && (
        <button type="button" onClick={() => void settingsStore.getState().reconnectCharacter(selected)}>{t("Reconnect Current Character")}</button>
      )}
    </div>
  );
}

function CopyButton({ text }: { text: string }) {
  const t = useT();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      return toast(errorText(error), "error");
    }
    setCopied(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_TICK_MS);
  };
  return <button type="button" className="copy" aria-label={t("Copy")} onClick={() => void copy()}>{copied ? "✓" : <Glyph name="copy" />}</button>;
}

function LinkServer() {
  const t = useT();
  const [state, setState] = useState<LinkState | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const act = async (name: "link_status" | "link_start" | "link_stop" | "link_new_code") => {
    setBusy(true);
    setError(null);
    try {
      const next = linkState(await callCommand(name));
      if (next !== null) setState(next);
      return next;
    } catch (failure) {
      setError(errorText(failure));
      return null;
    } finally {
      setBusy(false);
    }
  };
  useEffect(() => void act("link_status"), []);
  const renew = async () => {
    const wasRunning = state?.running === true;
    if ((await act("link_new_code")) !== null && wasRunning) await act("link_start");
  };
  const running = state?.running === true;
  return (
    <div className="editor link-server" data-running={running}>
      {error !== null && <p className="form-error" role="alert">{error}</p>}
      <label className="control control-switch">
        <input type="checkbox" checked={running} disabled={busy} onChange={() => void act(running ? "link_stop" : "link_start")} />
        <span>{t("Use this app as a server")}</span>
      </label>
      <p className="control-note">{t("Lets the phone app drive the bots on this PC. Everything between the two is encrypted end to end.")}</p>
      {running && state !== null && (
        <dl>
          <dt>{t("Address")}</dt>
          <dd data-link="address">
            <code>{state.address ?? t("No network connection")}</code>
            {state.address !== null && <CopyButton text={state.address} />}
            <span className="control-note">{t("Type this into the app on your phone.")}</span>
          </dd>
          <dt>{t("Pairing code")}</dt>
          <dd data-link="code">
            <code className="pairing-code">{state.code}</code>
            <CopyButton text={state.code} />
            <span className="control-note">
              {t("Asked for once, on the phone. It is what proves the two devices are talking to each other and nobody else.")}
            </span>
          </dd>
        </dl>
      )}
      <button type="button" disabled={busy} onClick={() => void renew()}>{t("New pairing code")}</button>
      <p className="control-note">{t("A new code signs every paired device out. They have to be given the new one.")}</p>
    </div>
  );
}

function BackupButtons() {
  const t = useT();
  return (
    <div className="editor backup-buttons">
      <h4>{t("Backup & Restore")}</h4>
      <p className="control-note">
        {t("Save all of your settings (bot config, system settings and saved profiles) to a file, or restore them from a previous backup.")}
      </p>
      <button type="button" onClick={() => void profiles.exportBackup()}>{t("Export Backup")}</button>
      <button type="button" onClick={() => void profiles.importBackup()}>{t("Import Backup")}</button>
    </div>
  );
}

function VersionCheck() {
  const t = useT();
  const [version, setVersion] = useState("");
  const [checking, setChecking] = useState(false);
  const [line, setLine] = useState<{ text: string; error: boolean } | null>(null);
  useEffect(() => {
    void callCommand<unknown>("get_app_version").then((v) => typeof v === "string" && setVersion(v), () => {});
    const onResult = (event: Event) => {
      const shown = updateCheckLine((event as CustomEvent).detail);
      if (shown === null) return;
      setChecking(false);
      setLine(shown === "done" ? null : shown);
    };
    window.addEventListener("tovik:update-check-result", onResult);
    return () => window.removeEventListener("tovik:update-check-result", onResult);
  }, []);
  const check = () => {
    setChecking(true);
    setLine(null);
    window.dispatchEvent(new CustomEvent("tovik:check-updates"));
  };
  return (
    <div className="editor version-check">
      <p>Tovik SF v{version}</p>
      <button type="button" disabled={checking} onClick={check}>{checking ? t("Checking…") : t("Check for updates")}</button>
      {line !== null && <p className={line.error ? "form-error" : "control-note"}>{t(line.text)}</p>}
    </div>
  );
}

/** The characters a layout is stored for: the selected one's sync group, else that one. */
function layoutKeysOfSelected(): string[] {
  const { characters, selectedCharacter } = serverDataStore.getState();
  const own = characters.find((c) => c.index === selectedCharacter);
  if (own === undefined) return [];
  const key = syncKey(own.username, own.server_url);
  return settingsStore.getState().syncGroups.find((g) => g.includes(key)) ?? [key];
}

function ProfilesAndPresets() {
  const t = useT();
  const working = useServerData((s) => s.botConfig);
  const [version, setVersion] = useState(0);
  const bump = () => setVersion(version + 1);
  const saved = profiles.profiles();
  const savedNames = Object.keys(saved).filter((n) => !BUILT_IN_NAMES.has(n));
  const options = [
    ...PRESETS.map((p) => ({ name: p.name, label: p.label, preset: p, config: presetConfig(p.name)! })),
    ...savedNames.map((n) => ({ name: n, label: n, preset: null, config: overDefaults(saved[n]) })),
  ];
  const [chosen, setChosen] = useState("Vemriks Config");
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(AREAS.map((a) => a.id)));
  const [profileName, setProfileName] = useState("");
  const [pasted, setPasted] = useState("");
  const pick = options.find((o) => o.name === chosen) ?? options[0];
  const characters = useServerData((s) => s.characters);

  const applyHere = () => {
    if (!change(partApplied(serverDataStore.getState().botConfig, pick.config, ticked))) return;
    const layout = profileLayout(pick.name);
    if (layout !== null) writeLayout(layoutKeysOfSelected(), layout);
    toast("Applied “{name}” to this character", "success", { name: pick.label });
  };
  const applyAll = async () => {
    const question = fill(translate(preferencesStore.getState().language, "Apply “{label}” to all {n} character(s)?"), { label: pick.label, n: formatNumber(characters.length) });
    const consequence = translate(preferencesStore.getState().language, "Every setting they each have that this preset does not name goes back to its default. You can undo it straight afterwards from this panel.");
    if (!(await ask(`${question}\n\n${consequence}`))) return;
    if (!(await profiles.applyConfigToAllCharacters(pick.config))) return;
    const layout = profileLayout(pick.name);
    if (layout !== null) writeLayout(characters.map((c) => syncKey(c.username, c.server_url)), layout);
    bump();
  };
  const reset = (config: ReturnType<typeof defaultBotConfig>, text: string) => {
    if (!change(config)) return;
    toast(text, "success");
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(JSON.stringify(serverDataStore.getState().botConfig));
      toast("Config copied to clipboard", "success");
    } catch {
      toast("Copy failed", "error");
    }
  };
  const importPasted = async () => {
    const result = await profiles.applyBackupJson(pasted);
    if (result.status !== "error") setPasted("");
    bump();
  };
  return (
    <div className="editor profiles-and-presets" data-version={version}>
      <div className="preset-buttons">
        {options.map((o) => (
          <button type="button" key={o.name} data-preset={o.name} aria-pressed={o.name === pick.name} onClick={() => setChosen(o.name)}>
            {o.name === "Vemriks Config" ? "★ " : o.preset === null ? "◆ " : ""}{t(o.label)}
          </button>
        ))}
      </div>
      <div className="preset-detail">
        {pick.preset !== null ? (
          <>
            <h4>{t(pick.preset.label)} {t("preset: what it does")}</h4>
            <p>{t(pick.preset.tagline)}</p>
            <ul>{pick.preset.lines.map((line) => <li key={line}>{t(line)}</li>)}</ul>
          </>
        ) : (
          <>
            <h4>“{pick.name}”{t(": your own saved profile")}</h4>
            <p>{t("Settings you saved under this name. Applying it replaces this character's settings with them.")}</p>
          </>
        )}
        <p className="control-note">{t("Nothing has changed yet. Choose below, then press Start. You can still fine-tune any individual setting afterwards.")}</p>
        <AreaPicker config={working} ticked={ticked} onChange={setTicked} />
      </div>
      <button type="button" disabled={ticked.size === 0} onClick={applyHere}>Apply “{pick.label}” to this character</button>
      <button type="button" onClick={() => void applyAll()}>Apply “{pick.label}” to ALL characters &amp; save</button>
      {profiles.hasApplyToAllUndo() && (
        <button type="button" onClick={() => void profiles.undoApplyToAll().then(bump)}>{t("Undo the last apply to ALL characters")}</button>
      )}
      <button type="button" onClick={() => reset(presetConfig("Recommended (F2P)") ?? defaultBotConfig(), "Reset to Recommended (F2P) defaults")}>
        {t("Reset to Recommended (F2P)")}
      </button>
      <button type="button" onClick={() => reset(defaultBotConfig(), "Reset all settings to defaults")}>{t("Reset all to defaults")}</button>

      <h4>{t("Saved Profiles")}</h4>
      <input aria-label={t("Profile name")} placeholder={t("Profile name")} value={profileName} onChange={(e) => setProfileName(e.target.value)} />
      <button type="button" onClick={() => {
        const name = profileName.trim();
        if (name === "") return;
        profiles.storeProfiles({ ...profiles.profiles(), [name]: structuredClone(serverDataStore.getState().botConfig) });
        setProfileName("");
        toast("Saved profile “{name}”", "success", { name });
      }}>{t("Save Current")}</button>
      {savedNames.length === 0 ? (
        <p>{t("No saved profiles yet.")}</p>
      ) : (
        <ul className="saved-profiles">
          {savedNames.map((name) => (
            <li key={name} data-profile={name}>
              {name}
              <button type="button" onClick={() => setChosen(name)}>{t("Load")}</button>
              <button type="button" onClick={() => {
                profiles.deleteProfile(name);
                bump();
              }}>{t("Delete")}</button>
            </li>
          ))}
        </ul>
      )}

      <h4>{t("Import / Export")}</h4>
      <button type="button" onClick={() => void copy()}>{t("Copy current config to clipboard")}</button>
      <textarea aria-label={t("Import")} placeholder={t("Paste a config JSON string here to import…")} value={pasted} onChange={(e) => setPasted(e.target.value)} />
      <button type="button" onClick={() => void importPasted()}>{t("Import")}</button>
    </div>
  );
}

/** The Performance and System tabs' panels by their editor name in the settings table. */
export const SYSTEM_EDITORS: Readonly<Record<string, () => ReactElement | null>> = {
  performance: PerformancePanel,
  profilesAndPresets: ProfilesAndPresets,
  accountBox: AccountBox,
  serverBox: ServerBox,
  proxies: Proxies,
  loginList: LoginList,
  dataStorage: DataStorage,
  quickActions: QuickActions,
  linkServer: LinkServer,
  backup: BackupButtons,
  version: VersionCheck,
};
