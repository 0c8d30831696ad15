import { useState } from "react";
import { taskName } from "../lib/text/names";
import { MAKER_COMMUNITY_URL, MAKER_SUPPORT_URL } from "@generated/bot_defaults";
import { navigationSections, type PageId } from "../lib/state/frame";
import { usePreferences } from "../lib/state/preferences";
import { selectTask, useServerData, type BotStatus } from "../lib/state/serverData";
import { anonymousName } from "../lib/text/anonymous";
import { formatNumber, translate } from "../lib/text/i18n";
import { openOutside } from "../lib/transport/outside";
import { storedText, storeText } from "../lib/state/storage";
import { AddAccount } from "../screens/AddAccount";
import { useAppVersion } from "./appVersion";
import iconUrl from "./icon.webp";
import { failureToast } from "../lib/state/failureToast";

export const ACCOUNTS_COLLAPSED_KEY = "accountsCollapsed";

export const statusMark = (status: BotStatus | undefined) =>
  status === "Running" ? "●" : typeof status === "object" && status !== null ? "⚠" : "○";

function OutsideLink({ url, label }: { url: string; label: string }) {
  return (
    <a
      className="side-link"
      href={url}
      rel="noopener noreferrer"
      onClick={(e) => {
        e.preventDefault();
        void openOutside(url).catch(failureToast("Could not open the browser"));
      }}
    >
      {label}
    </a>
  );
}

export function SideBar({
  features,
  shown,
  choose,
}: {
  features: Readonly<Record<string, unknown>> | null;
  shown: PageId;
  choose: (page: PageId) => void;
}) {
  const language = usePreferences((s) => s.language);
  const t = (key: string) => translate(language, key);
  const version = useAppVersion();
  return (
    <>
      <div className="side-product">
        <img className="side-icon" src={iconUrl} alt="" width={28} height={28} />
        <span className="side-name">Tovik SF</span>
        {version && <span className="side-version">v{version}</span>}
      </div>
      <div className="side-nav">
        {navigationSections(features).map((section) => (
          <div className="nav-section" key={section.group} data-group={section.group}>
            {section.group !== "top" && section.group !== "bottom" && <h3>{t(section.group)}</h3>}
            {section.entries.map((entry) => (
              <button
                type="button"
                key={entry.id}
                data-nav={entry.id}
                className={entry.id === shown ? "nav-entry active" : "nav-entry"}
                onClick={() => choose(entry.id)}
              >
                {t(entry.label)}
                {entry.badge && <span className="badge">{t(entry.badge)}</span>}
              </button>
            ))}
          </div>
        ))}
      </div>
      <div className="side-links">
        <OutsideLink url={MAKER_SUPPORT_URL} label={t("Support on Ko-fi")} />
        <OutsideLink url={MAKER_COMMUNITY_URL} label={t("Join my Discord")} />
      </div>
      <BotPanel />
    </>
  );
}

/** A character's current task while its bot runs, in the store's one text for it. */
function CurrentTask({ index, as: Tag }: { index: number | null; as: "p" | "small" }) {
  const language = usePreferences((s) => s.language);
  const task = useServerData((s) => selectTask(s, index));
  if (!task) return null;
  const text = taskName(translate(language, task));
  return (
    <Tag className={Tag === "p" ? "task" : "account-task"} title={text}>
      {text}
    </Tag>
  );
}

function BotPanel() {
  const language = usePreferences((s) => s.language);
  const characters = useServerData((s) => s.characters);
  const selected = useServerData((s) => s.selectedCharacter);
  const botStatuses = useServerData((s) => s.botStatuses);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const startBot = useServerData((s) => s.startBot);
  const stopBot = useServerData((s) => s.stopBot);
  const startAllBots = useServerData((s) => s.startAllBots);
  const stopAllBots = useServerData((s) => s.stopAllBots);
  const selectCharacter = useServerData((s) => s.selectCharacter);
  const t = (key: string) => translate(language, key);
  const [collapsed, setCollapsed] = useState(() => storedText(ACCOUNTS_COLLAPSED_KEY) === "1");
  const fold = () => {
    storeText(ACCOUNTS_COLLAPSED_KEY, collapsed ? "0" : "1");
    setCollapsed(!collapsed);
  };

  const status = selected !== null ? botStatuses[selected] : undefined;
  const running = status === "Running";
  const anyRunning = Object.values(botStatuses).some((s) => s === "Running");
  const runningCount = characters.filter((c) => botStatuses[c.index] === "Running").length;
  const stopped = characters.filter((c) => botStatuses[c.index] !== "Running");
  // The program's start-all restarts every bot: with some running, only the stopped ones start.
  const startAll = () => {
    if (!anyRunning) return void startAllBots();
    for (const c of stopped) void startBot(c.index);
  };

  return (
    <div className="bot-panel panel">
      <div className="bot-engine">
        <h3>{t("Bot Engine")}</h3>
        <span className={running ? "bot-state running" : "bot-state"}>{running ? t("RUNNING") : t("STOPPED")}</span>
      </div>
      <CurrentTask index={selected} as="p" />
      {selected !== null && (
        <button
          type="button"
          className="bot-toggle"
          onClick={() => void (running ? stopBot(selected) : startBot(selected))}
        >
          {running ? t("Stop Bot") : t("Start Bot")}
        </button>
      )}
      {characters.length > 1 && (
        <div className="bot-all">
          <button type="button" data-all="start" disabled={stopped.length === 0} onClick={startAll}>
            {t("Start All")}
          </button>
          <button type="button" data-all="stop" disabled={!anyRunning} onClick={() => void stopAllBots()}>
            {t("Stop All")}
          </button>
        </div>
      )}
      {characters.length > 0 && (
        <div className="accounts">
          <button type="button" className="accounts-head" aria-expanded={!collapsed} onClick={fold}>
            <span>{collapsed ? "▸" : "▾"} {t("Accounts")}</span>
            <span className="accounts-count">
              {formatNumber(runningCount)}/{formatNumber(characters.length)}
            </span>
          </button>
          {!collapsed && (
            <ul className="account-list">
              {characters.map((c) => {
                const own = botStatuses[c.index];
                const on = own === "Running";
                const error = typeof own === "object" && own !== null ? own.Error : null;
                return (
                  <li key={c.index} data-account={c.index} className={c.index === selected ? "selected" : undefined}>
                    <div className="account-row">
                      <button type="button" className="account-name" onClick={() => void selectCharacter(c.index)}>
                        <span className={on ? "mark running" : error !== null ? "mark error" : "mark"}>{statusMark(own)}</span>{" "}
                        {anonymousName(c.username, "player", anonymous)}
                      </button>
                      <button
                        type="button"
                        className="account-toggle"
                        aria-label={on ? t("Stop Bot") : t("Start Bot")}
                        title={on ? t("Stop Bot") : t("Start Bot")}
                        onClick={() => void (on ? stopBot(c.index) : startBot(c.index))}
                      >
                        {on ? "■" : "▶"}
                      </button>
                    </div>
                    <CurrentTask index={c.index} as="small" />
                    {error !== null && <small className="account-error">{error}</small>}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
      <AddAccount />
    </div>
  );
}
