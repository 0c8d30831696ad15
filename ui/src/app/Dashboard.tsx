import { lazy, Suspense, useEffect, useState, type ComponentType, type LazyExoticComponent } from "react";
import { callCommand } from "../lib/transport/commands";
import { gatedPage, navigationSections, pageArea, serverFeatures, type PageId } from "../lib/state/frame";
import { PAGE_CHUNKS } from "./pageChunks";
import { translate } from "../lib/text/i18n";
import { useShallow } from "zustand/react/shallow";
import { useAppStore, type BotStatus } from "../lib/state/store";
import { AddAccount } from "../screens/AddAccount";
import { ErrorBoundary } from "./ErrorBoundary";
import { OverviewPage } from "../pages/overview/OverviewPage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import { FlowPage } from "../pages/flow/FlowPage";
import { LogPage } from "../pages/logs/LogPage";
import { TwitchPage } from "../pages/twitch/TwitchPage";
import { AccountPage } from "../pages/account/AccountPage";
import { MarketplacePage } from "../pages/account/MarketplacePage";
import { settingsStore } from "../lib/settings/settingsStore";
import { WelcomeBanner } from "./WelcomeBanner";
import { taskName } from "../lib/text/names";

const chunks = new Map<PageId, LazyExoticComponent<ComponentType>>();

/** The page's component, its chunk asked for the first time it is shown. */
function chunkPage(page: PageId): LazyExoticComponent<ComponentType> | undefined {
  const load = PAGE_CHUNKS[page];
  if (!load) return undefined;
  let component = chunks.get(page);
  if (!component) chunks.set(page, (component = lazy(load)));
  return component;
}

const statusMark = (status: BotStatus | undefined) =>
  status === "Running" ? "●" : typeof status === "object" && status !== null ? "⚠" : "○";

export function Dashboard() {
  const language = useAppStore((s) => s.language);
  const characters = useAppStore((s) => s.characters);
  const selected = useAppStore((s) => s.selectedCharacter);
  const botStatuses = useAppStore((s) => s.botStatuses);
  const currentTasks = useAppStore((s) => s.currentTasks);
  const hasGameState = useAppStore((s) => s.gameState !== null);
  const loadingState = useAppStore((s) => s.loadingState);
  const queueLength = useAppStore((s) => s.queueLength);
  // The actions only: the whole state would re-render the dashboard on every poll.
  const actions = useAppStore(
    useShallow((s) => ({
      startBot: s.startBot, stopBot: s.stopBot, startAllBots: s.startAllBots, stopAllBots: s.stopAllBots,
      selectCharacter: s.selectCharacter, toggleTheme: s.toggleTheme, refreshGameState: s.refreshGameState,
      logout: s.logout,
    })),
  );
  const t = (key: string) => translate(language, key);

  const [page, setPage] = useState<PageId>("overview");
  const [features, setFeatures] = useState<Record<string, unknown> | null>(null);
  const current = characters.find((c) => c.index === selected);
  const serverUrl = current?.server_url;

  useEffect(() => {
    setFeatures(null);
    if (serverUrl === undefined) return;
    // An answer for an address that is no longer current is dropped.
    let stillCurrent = true;
    void serverFeatures(serverUrl, (name, args) => callCommand(name, args)).then((reply) => {
      if (stillCurrent) setFeatures(reply);
    });
    return () => {
      stillCurrent = false;
    };
  }, [serverUrl]);

  // The selected character's configuration, for every page that edits it.
  useEffect(() => {
    if (selected !== null) void settingsStore.getState().loadCharacterConfig();
  }, [selected]);

  // A page whose feature turns out missing goes back to the overview.
  const shown = gatedPage(page, features);
  useEffect(() => {
    if (shown !== page) setPage(shown);
  }, [shown, page]);

  const status = selected !== null ? botStatuses[selected] : undefined;
  const running = status === "Running";
  const anyRunning = Object.values(botStatuses).some((s) => s === "Running");
  const area = pageArea(shown, hasGameState, characters.length > 0);

  return (
    <div className="dashboard">
      <nav className="side-bar" aria-label={t("Navigation")}>
        <div className="side-product">Tovik SF</div>
        {navigationSections(features).map((section) => (
          <div className="nav-section" key={section.group} data-group={section.group}>
            {section.group !== "top" && section.group !== "bottom" && <h3>{t(section.group)}</h3>}
            {section.entries.map((entry) => (
              <button
                type="button"
                key={entry.id}
                data-nav={entry.id}
                className={entry.id === shown ? "nav-entry active" : "nav-entry"}
                onClick={() => setPage(entry.id)}
              >
                {t(entry.label)}
                {entry.badge && <span className="badge">{t(entry.badge)}</span>}
              </button>
            ))}
          </div>
        ))}
        <div className="bot-panel panel">
          <h3>{t("Bot Engine")}</h3>
          <span className={running ? "bot-state running" : "bot-state"}>{running ? t("RUNNING") : t("STOPPED")}</span>
          {running && selected !== null && currentTasks[selected] && <p className="task">{taskName(currentTasks[selected])}</p>}
          {selected !== null && (
            <button
              type="button"
              className="bot-toggle"
              onClick={() => void (running ? actions.stopBot(selected) : actions.startBot(selected))}
            >
              {running ? t("Stop Bot") : t("Start Bot")}
            </button>
          )}
          {characters.length > 1 && (
            <div className="bot-all">
              <button type="button" disabled={anyRunning} onClick={() => void actions.startAllBots()}>
                {t("Start All")}
              </button>
              <button type="button" disabled={!anyRunning} onClick={() => void actions.stopAllBots()}>
                {t("Stop All")}
              </button>
            </div>
          )}
          {characters.length > 0 && (
            <ul className="account-list">
              {characters.map((c) => (
                <li key={c.index}>
                  <button type="button" onClick={() => void actions.selectCharacter(c.index)}>
                    {statusMark(botStatuses[c.index])} {c.username}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <AddAccount />
        </div>
      </nav>
      <div className="main-column">
        <header className="header">
          <select
            aria-label={t("Select Character")}
            value={selected ?? ""}
            onChange={(e) => void actions.selectCharacter(Number(e.target.value))}
          >
            {current === undefined && <option value="">{t("Select Character")}</option>}
            {characters.map((c) => (
              <option key={c.index} value={c.index}>
                {c.username} ({c.server_url})
              </option>
            ))}
          </select>
          {running && selected !== null && currentTasks[selected] && (
            <span className="header-task">{taskName(currentTasks[selected])}</span>
          )}
          {queueLength > 0 && (
            <span className="header-queue">
              {t("Queue")}: {queueLength}
            </span>
          )}
          <span className="header-spacer" />
          <button type="button" onClick={() => actions.toggleTheme()}>
            {t("Theme")}
          </button>
          <button type="button" className={loadingState ? "spinning" : undefined} onClick={() => void actions.refreshGameState()}>
            {t("Refresh")}
          </button>
          {selected !== null && (
            <button type="button" onClick={() => void actions.logout(selected)}>
              {t("Logout")}
            </button>
          )}
        </header>
        <WelcomeBanner />
        {typeof status === "object" && status !== null && <div className="bot-error">{status.Error}</div>}
        <main className="page-area">
          {"waiting" in area ? (
            <div className="page-waiting">
              <span className="spinner" />
              <p>{t(area.waiting)}</p>
            </div>
          ) : (
            <ErrorBoundary key={`${selected}-${area.page}`}>
              {area.page === "overview" ? (
                <OverviewPage />
              ) : area.page === "settings" ? (
                <SettingsPage openAccount={() => setPage("account")} />
              ) : area.page === "flow" ? (
                <FlowPage />
              ) : area.page === "logs" ? (
                <LogPage />
              ) : area.page === "twitch" ? (
                <TwitchPage />
              ) : area.page === "account" ? (
                <AccountPage />
              ) : area.page === "marketplace" ? (
                <MarketplacePage openAccount={() => setPage("account")} />
              ) : chunkPage(area.page) ? (
                <ChunkPage page={area.page} waiting={t("Loading…")} />
              ) : (
                <section className="page" data-page={area.page}>
                  <h2>{t(navigationLabel(area.page))}</h2>
                </section>
              )}
            </ErrorBoundary>
          )}
        </main>
      </div>
    </div>
  );
}

function ChunkPage({ page, waiting }: { page: PageId; waiting: string }) {
  const Component = chunkPage(page)!;
  return (
    <Suspense
      fallback={
        <section className="page" data-page={page}>
          <p>{waiting}</p>
        </section>
      }
    >
      <Component />
    </Suspense>
  );
}

function navigationLabel(page: PageId): string {
  return navigationSections(null)
    .flatMap((s) => s.entries)
    .find((e) => e.id === page)!.label;
}
