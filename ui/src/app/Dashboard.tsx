import { lazy, Suspense, useEffect, useRef, useState, type ComponentType, type LazyExoticComponent } from "react";
import { callCommand } from "../lib/transport/commands";
import { gatedPage, NAVIGATION, navigationSections, pageArea, serverFeatures, type PageId } from "../lib/state/frame";
import { PAGE_CHUNKS, type PageProps } from "./pageChunks";
import { translate } from "../lib/text/i18n";
import { usePreferences } from "../lib/state/preferences";
import { useServerData } from "../lib/state/serverData";
import { pushCloser } from "../lib/state/backStack";
import { ErrorBoundary } from "./ErrorBoundary";
import { OverviewPage } from "../pages/overview/OverviewPage";
import { settingsStore } from "../lib/settings/settingsStore";
import { WelcomeBanner } from "./WelcomeBanner";
import { Header } from "./Header";
import { SideBar } from "./SideBar";
import { useNarrow } from "./narrow";
import { TwitchMini } from "./TwitchMini";
import { shellKind } from "../lib/transport/commands";
import { inAddress, putInAddress } from "../lib/state/address";

const chunks = new Map<PageId, LazyExoticComponent<ComponentType<PageProps>>>();

/** The page's component, its chunk asked for the first time it is shown. */
function chunkPage(page: PageId): LazyExoticComponent<ComponentType<PageProps>> | undefined {
  const load = PAGE_CHUNKS[page];
  if (!load) return undefined;
  let component = chunks.get(page);
  if (!component) chunks.set(page, (component = lazy(load)));
  return component;
}

function pageInAddress(): PageId {
  const named = inAddress("page");
  return NAVIGATION.find((e) => e.id === named)?.id ?? "overview";
}

// Another page opens at its first tab: the tab of the page left goes from the address.
function putPageInAddress(page: PageId) {
  putInAddress(inAddress("page") === page ? { page } : { page, tab: null });
}

export function Dashboard() {
  const language = usePreferences((s) => s.language);
  const characters = useServerData((s) => s.characters);
  const selected = useServerData((s) => s.selectedCharacter);
  const status = useServerData((s) => (s.selectedCharacter !== null ? s.botStatuses[s.selectedCharacter] : undefined));
  const hasGameState = useServerData((s) => s.gameState !== null);
  const t = (key: string) => translate(language, key);
  const narrow = useNarrow();

  const [page, setPage] = useState<PageId>(pageInAddress);
  const [drawer, setDrawer] = useState(false);
  const [features, setFeatures] = useState<Record<string, unknown> | null>(null);
  const [inMore, setInMore] = useState<string[]>([]);
  const current = characters.find((c) => c.index === selected);
  const serverUrl = current?.server_url;
  const pageArea_ = useRef<HTMLElement | null>(null);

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

  useEffect(() => putPageInAddress(shown), [shown]);

  // A page opens at its top.
  useEffect(() => {
    pageArea_.current?.scrollTo?.({ top: 0, left: 0 });
  }, [shown, selected]);

  useEffect(() => (drawer ? pushCloser(() => setDrawer(false)) : undefined), [drawer]);
  useEffect(() => {
    if (!narrow) setDrawer(false);
  }, [narrow]);

  const choose = (next: PageId) => {
    setPage(next);
    setDrawer(false);
  };
  const area = pageArea(shown, hasGameState, characters.length > 0);
  const openAccount = () => setPage("account");

  return (
    <div className={narrow ? "dashboard narrow" : "dashboard"}>
      {narrow && drawer && <div className="drawer-backdrop" onClick={() => setDrawer(false)} />}
      <nav className={narrow ? (drawer ? "side-bar drawer open" : "side-bar drawer") : "side-bar"} aria-label={t("Navigation")}>
        <SideBar features={features} shown={shown} choose={choose} />
      </nav>
      <div className="main-column">
        <Header narrow={narrow} openDrawer={() => setDrawer(true)} onMore={setInMore} />
        <WelcomeBanner />
        {typeof status === "object" && status !== null && (
          <div className="bot-error" role="alert">
            {status.Error}{" "}
            <span className="bot-error-hint">
              {t(inMore.includes("reconnect") ? "Open More at the top and press Reconnect to log this character in again." : "Press Reconnect at the top to log this character in again.")}
            </span>
          </div>
        )}
        <main className="page-area" ref={pageArea_}>
          {"waiting" in area ? (
            <div className="page-waiting">
              <span className="spinner" />
              <p>{t(area.waiting)}</p>
            </div>
          ) : (
            <ErrorBoundary key={`${selected}-${area.page}`}>
              {area.page === "overview" ? (
                <OverviewPage />
              ) : chunkPage(area.page) ? (
                <ChunkPage page={area.page} waiting={t("Loading…")} openAccount={openAccount} />
              ) : (
                <section className="page" data-page={area.page}>
                  <h2>{t(navigationLabel(area.page))}</h2>
                </section>
              )}
            </ErrorBoundary>
          )}
        </main>
      </div>
      {shellKind() === "desktop" && <TwitchMini openTwitch={() => choose("twitch")} />}
    </div>
  );
}

function ChunkPage({ page, waiting, openAccount }: { page: PageId; waiting: string; openAccount: () => void }) {
  const Component = chunkPage(page)!;
  return (
    <Suspense
      fallback={
        <section className="page" data-page={page}>
          <p>{waiting}</p>
        </section>
      }
    >
      <Component openAccount={openAccount} />
    </Suspense>
  );
}

function navigationLabel(page: PageId): string {
  return navigationSections(null)
    .flatMap((s) => s.entries)
    .find((e) => e.id === page)!.label;
}
