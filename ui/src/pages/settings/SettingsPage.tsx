// The settings page: head, sync bar, layer chooser, search, the tab bar and the sections of the
// active tab (or of every tab while searching), all drawn from the one settings table.

import { useEffect, useMemo, useState } from "react";
import { anonymousName } from "../../lib/text/anonymous";
import { callCommand, shellKind } from "../../lib/transport/commands";
import { serverFeatures } from "../../lib/state/frame";
import { fill, formatNumber, languageIncluded, LANGUAGES } from "../../lib/text/i18n";
import { preferencesStore, usePreferences } from "../../lib/state/preferences";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { controlShown, keptTab, settingsMode, shownSections, tabBar, type Context, type Section } from "../../lib/settings/inventory";
import { ControlView, NotLoadedNotice, change, useT } from "../../components/SettingsControls";
import { EditorView } from "./SettingsEditors";
import { OpenAccount } from "./SystemPanels";
import { QuickSetup, SettingsWizard } from "./GuidedDialogs";
import { QUICK_QUESTIONS, WIZARD_QUESTIONS } from "./guided";
import { profiles } from "./profileActions";
import { settingsStore, useSettingsStore } from "../../lib/settings/settingsStore";
import { channelActive, NOTIFY_CHANNELS } from "../../lib/settings/editors";
import { sameWorld, syncKey } from "../../lib/settings/values";
import { inAddress, putInAddress } from "../../lib/state/address";
import "./settings.css";

function SectionView({ section, only, plain, ctx }: { section: Section; only: Section["controls"] | null; plain: boolean; ctx: Context }) {
  const t = useT();
  const masterOff = section.master !== undefined && ctx.config[section.master] !== true;
  const noticeOff = section.notice !== undefined && ctx.config[section.notice] !== true;
  const anyChannel = NOTIFY_CHANNELS.some((c) => channelActive(ctx.config, c.id));
  const controls = (only ?? section.controls).filter((c) => controlShown(c, ctx));
  return (
    <section className={`settings-section${plain ? " plain" : ""}${masterOff && !plain ? " dimmed" : ""}`} data-section={section.title}>
      <h3>
        {t(section.title)}
        {masterOff && <span className="master-off"> {t("Off")}: {t(section.masterName ?? "")}</span>}
      </h3>
      {noticeOff && (
        <div className="module-off">
          <span>{t(section.noticeText ?? "")} {t("These settings are saved, but nothing here runs until it is on.")}</span>
          <button type="button" onClick={() => change({ [section.notice!]: true })}>
            {t("Turn on")} {t(section.noticeName ?? "")}
          </button>
        </div>
      )}
      {controls.map((control, i) =>
        control.editor !== undefined ? (
          <EditorView key={i} control={control} />
        ) : (
          <ControlView key={i} control={control} faded={control.fadeUnlessChannel === true && !anyChannel} />
        ),
      )}
    </section>
  );
}

function SyncBar() {
  const t = useT();
  const characters = useServerData((s) => s.characters);
  const selected = useServerData((s) => s.selectedCharacter);
  const overviews = useServerData((s) => s.accountOverviews);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const groups = useSettingsStore((s) => s.syncGroups);
  const [open, setOpen] = useState(false);
  const own = characters.find((c) => c.index === selected);
  if (own === undefined || characters.length < 2) return null;
  const ownKey = syncKey(own.username, own.server_url);
  const group = groups.find((g) => g.includes(ownKey)) ?? [];
  const others = characters.filter((c) => c.index !== own.index);
  const listed = others.filter((c) => sameWorld(c.server_url, own.server_url));
  const nameOf = (c: (typeof characters)[number]) => {
    const row = overviews.find((o) => o.index === c.index);
    const name = typeof row?.name === "string" && row.name !== "" ? row.name : c.username;
    return anonymousName(name, "player", anonymous);
  };
  const linked = others.filter((c) => group.includes(syncKey(c.username, c.server_url)));
  const setGroup = (keys: string[]) => settingsStore.getState().setSyncGroupFor(ownKey, keys);
  return (
    <div className="sync-bar">
      {linked.length > 0 ? (
        <span>{t("Settings synced with")}: {linked.map(nameOf).join(", ")}</span>
      ) : (
        <span>{t("Not synced: this character uses its own settings")}</span>
      )}
      <button type="button" onClick={() => setOpen(!open)}>{open ? t("Done") : t("Manage Sync")}</button>
      {open && (
        <div className="sync-picker">
          {listed.map((c) => {
            const key = syncKey(c.username, c.server_url);
            const on = group.includes(key);
            return (
              <label key={c.index}>
                <input type="checkbox" checked={on} onChange={() => {
                  const current = group.filter((k) => k !== ownKey);
                  setGroup(on ? current.filter((k) => k !== key) : [...current, key]);
                }} />
                {nameOf(c)}
              </label>
            );
          })}
          {listed.length < others.length && (
            <p className="control-note">
              {t("Characters on a different world are not listed: they do not have the same features, so they cannot share one set of settings.")}
            </p>
          )}
          <button type="button" onClick={() => setGroup(listed.map((c) => syncKey(c.username, c.server_url)))}>{t("Sync All Characters")}</button>
          {linked.length > 0 && <button type="button" onClick={() => setGroup([])}>{t("Unsync This Character")}</button>}
        </div>
      )}
    </div>
  );
}

function LayerChooser() {
  const t = useT();
  const layers = useSettingsStore((s) => s.configStufen);
  const chosen = useSettingsStore((s) => s.aendernFuer);
  const selected = useServerData((s) => s.selectedCharacter);
  if (layers === null || selected === null) return null;
  const server = layers.server_key === "official" ? t("official servers") : layers.server_key;
  const choices: Array<["charakter" | "server" | "global", string]> = [
    ["charakter", t("This character")],
    ["server", fill(t("All on {server}"), { server })],
    ["global", t("All characters")],
  ];
  return (
    <div className="layer-chooser">
      <span>{t("Save changes for")}</span>
      {choices.map(([layer, label]) => (
        <button type="button" key={layer} data-layer={layer} aria-pressed={chosen === layer} onClick={() => settingsStore.getState().setAendernFuer(layer)}>
          {label}
        </button>
      ))}
      {chosen !== "charakter" && (
        <p className="control-note">{t("Only what you change on this page is saved there. Characters that set a value themselves keep it.")}</p>
      )}
    </div>
  );
}

// A page loaded again comes back on the tab that was open; opening the page again, or for another
// character, starts on General.
let tabAfterReload = inAddress("tab");

/** `openAccount` is the frame's way to the Account page. */
export function SettingsPage({ openAccount }: { openAccount?: () => void } = {}) {
  const t = useT();
  const config = useServerData((s) => s.botConfig);
  const appSettings = useServerData((s) => s.appSettings);
  const characters = useServerData((s) => s.characters);
  const selected = useServerData((s) => s.selectedCharacter);
  const status = useServerData((s) => (s.selectedCharacter !== null ? s.botStatuses[s.selectedCharacter] : undefined));
  const language = usePreferences((s) => s.language);
  const density = usePreferences((s) => s.density);
  const layers = useSettingsStore((s) => s.configStufen);
  const groups = useSettingsStore((s) => s.syncGroups);
  const [tab, setTab] = useState(() => tabAfterReload ?? "general");
  useEffect(() => {
    tabAfterReload = null;
  }, []);
  const [search, setSearch] = useState("");
  const [features, setFeatures] = useState<Record<string, unknown> | null>(null);
  const [guide, setGuide] = useState<"quick" | "wizard" | null>(null);
  const own = characters.find((c) => c.index === selected);
  const serverUrl = own?.server_url;
  const mode = settingsMode(appSettings);

  useEffect(() => {
    setFeatures(null);
    if (serverUrl === undefined) return;
    let current = true;
    void serverFeatures(serverUrl, (name, args) => callCommand(name, args)).then((reply) => current && setFeatures(reply));
    return () => {
      current = false;
    };
  }, [serverUrl]);

  const active = keptTab(tab, mode, features);
  useEffect(() => {
    if (active !== tab) setTab(active);
  }, [active, tab]);
  useEffect(() => putInAddress({ tab: active }), [active]);

  const ctx: Context = { config, mode, features, serverKind: layers?.server_key ?? null };
  const shown = useMemo(() => shownSections(active, search, ctx, t), [active, search, config, mode, features, layers, language]);
  const searching = search.trim() !== "";
  const ownKey = own ? syncKey(own.username, own.server_url) : null;
  const grouped = ownKey !== null && (groups.find((g) => g.includes(ownKey))?.length ?? 0) > 1;

  const toggleMode = () => {
    const next = mode === "advanced" ? "simple" : "advanced";
    void settingsStore.getState().saveAppSettings({ ...serverDataStore.getState().appSettings, settings_mode: next });
  };

  return (
    <OpenAccount.Provider value={openAccount ?? null}>
    <div className={`page settings-page${grouped ? " sync-glow" : ""}`} data-page="settings">
      <header className="settings-head">
        <h2>{t("Settings")}</h2>
        <p>{t("Bot configuration")}</p>
        {/* Both say how many questions they ask, so the shorter one is not the one that sounds longer. */}
        <button type="button" data-guide="quick" onClick={() => setGuide("quick")}>{fill(t("Quick setup: {n} questions"), { n: formatNumber(QUICK_QUESTIONS.length) })}</button>
        <button type="button" data-guide="wizard" onClick={() => setGuide("wizard")}>{fill(t("Full setup: {n} questions"), { n: formatNumber(WIZARD_QUESTIONS.length) })}</button>
        <button type="button" className="mode-toggle" data-mode={mode} onClick={toggleMode}>
          {`${t("Advanced Mode")} ${t(mode === "advanced" ? "ON" : "OFF")}`}
        </button>
        <select aria-label={t("Language")} value={language} onChange={(e) => preferencesStore.getState().setLanguage(e.target.value)}>
          {LANGUAGES.map((l) => {
            const included = languageIncluded(l.code);
            return (
              <option key={l.code} value={l.code} disabled={!included}>
                {l.flag} {l.name}
                {included ? "" : ` ${t("(not included)")}`}
              </option>
            );
          })}
        </select>
        <select aria-label={t("Density")} value={density} onChange={(e) => preferencesStore.getState().setDensity(e.target.value)}>
          <option value="comfortable">{t("Comfortable")}</option>
          <option value="compact">{t("Compact")}</option>
        </select>
        <button type="button" onClick={() => void settingsStore.getState().saveCharacterConfig()}>{t("Save")}</button>
        <button type="button" onClick={() => void settingsStore.getState().applyToRunningBot()}>{t("Save & Apply")}</button>
        {shellKind() === "desktop" && (
          <>
            <button type="button" onClick={() => void profiles.exportBackup()}>{t("Export")}</button>
            <button type="button" onClick={() => void profiles.importBackup()}>{t("Import")}</button>
          </>
        )}
      </header>
      <NotLoadedNotice />
      {guide === "quick" && <QuickSetup onClose={() => setGuide(null)} />}
      {guide === "wizard" && <SettingsWizard onClose={() => setGuide(null)} />}
      <SyncBar />
      <LayerChooser />
      {status === "Running" && <div className="running-banner">{t("Bot is currently running. Changes will apply on the next cycle.")}</div>}
      {mode === "simple" && (
        <div className="simple-banner">
          <strong>{t("Simple Mode")}</strong>
          <p>Just pick a preset below: Vemriks Config is the recommended default and can be applied to every character with one click. Tovik SF manages all the individual options for you. Switch to Advanced Mode for full control over every setting.</p>
        </div>
      )}
      <div className="settings-search">
        <input type="search" placeholder={t("Search settings…")} value={search} onChange={(e) => setSearch(e.target.value)} />
        {search !== "" && <button type="button" onClick={() => setSearch("")}>{t("Clear")}</button>}
      </div>
      {searching ? (
        <p className="search-line">{t("Showing settings matching")} “{search.trim()}” {t("across all tabs.")}</p>
      ) : (
        <nav className="settings-tabs" aria-label={t("Settings")}>
          {tabBar(mode, features).map((g) => (
            <div className="tab-group" key={g.group ?? "simple"}>
              {g.group !== null && <h4>{t(g.group)}</h4>}
              {g.tabs.map((tb) => (
                <button type="button" key={tb.id} data-tab={tb.id} aria-pressed={tb.id === active} onClick={() => setTab(tb.id)}>
                  {t(tb.label)}
                </button>
              ))}
            </div>
          ))}
        </nav>
      )}
      <div className="settings-sections">
        {shown.map(({ section, controls }, i) => (
          <SectionView key={`${section.tab}-${section.title}-${i}`} section={section} only={controls} plain={searching} ctx={ctx} />
        ))}
      </div>
    </div>
    </OpenAccount.Provider>
  );
}
