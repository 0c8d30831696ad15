import { lazy, Suspense, useEffect, useMemo } from "react";
import { startAutoLogin } from "../lib/state/autoLogin";
import { callCommand, isAndroid, shellKind } from "../lib/transport/commands";
import { chooseScreen } from "../lib/state/frame";
import { startPolling } from "../lib/transport/poller";
import { loginStore } from "../lib/state/loginFlows";
import { preferencesStore, usePreferences } from "../lib/state/preferences";
import { serverDataStore, useServerData } from "../lib/state/serverData";
import { transportStore, useTransportMode } from "../lib/state/transportMode";
import { Dashboard } from "./Dashboard";
import { ErrorBoundary } from "./ErrorBoundary";
import { LoginScreen } from "../screens/LoginScreen";
import { TitleBar } from "./TitleBar";
import { Toasts } from "./Toasts";
import { Questions } from "../components/Dialog";
import { UpdatePrompt, useUpdateOffer } from "./UpdatePrompt";
import { connectionStore, useConnection } from "../lib/state/connectionStore";
import { profiles } from "../pages/settings/profileActions";
import { startPlanRunner } from "../lib/settings/profiles";
import { startReconnection } from "../lib/state/autoReconnect";
import { savedConnection } from "../lib/transport/connection";
import { MAKER_SERVICE_HOST } from "../lib/settings/botDefaults";
import { translate } from "../lib/text/i18n";
import { androidApp, phoneKeepStore, runningBots, startKeepRunning, type WakeLockApi } from "../lib/state/keepRunning";

// The phone's and the browser's own screens: the desktop never shows them, so they load when first shown.
const ChooseMode = lazy(() => import("../components/ChooseMode").then((m) => ({ default: m.ChooseMode })));
const ServerSetup = lazy(() => import("../screens/ConnectScreens").then((m) => ({ default: m.ServerSetup })));
const WebSignIn = lazy(() => import("../screens/ConnectScreens").then((m) => ({ default: m.WebSignIn })));

const STATUS_REFRESH_MS = 30_000;

export function App() {
  const shell = useMemo(() => shellKind(), []);
  const isLoggedIn = useServerData((s) => s.isLoggedIn);
  const transportMode = useTransportMode((s) => s.transportMode);
  const webSignedIn = useConnection((s) => s.webSignedIn);
  const mobileMode = useConnection((s) => s.mobileMode);
  const connecting = useConnection((s) => s.connecting);
  const screen = chooseScreen({
    shell,
    isLoggedIn,
    webSignedIn,
    mobileMode: shell === "mobile" ? mobileMode : null,
    transportMode,
    connecting,
  });

  useEffect(() => {
    const state = preferencesStore.getState();
    state.setTheme(state.theme);
    state.setDensity(state.density);
    state.setPerfMode(state.perfMode);
    let stopAutoLogin = () => {};
    let cancelled = false;
    void (async () => {
      await serverDataStore.getState().loadAppSettings();
      await transportStore.getState().restoreFleetConnection();
      const s = transportStore.getState();
      const allowed =
        shell === "desktop" ? s.transportMode !== "remote" : shell === "mobile" && connectionStore.getState().mobileMode === "local" && s.transportMode === "local";
      if (!allowed || cancelled) return;
      // After a reload the program may still hold live characters: the dashboard shows them, and
      // the automatic login only runs when none is logged in.
      await serverDataStore.getState().syncCharacters();
      if (!cancelled)
        stopAutoLogin = startAutoLogin({
          getState: () => {
            const { isLoggedIn, appSettings } = serverDataStore.getState();
            const { autoLoginAll, catchUpOnAccountsStillOut } = loginStore.getState();
            return { isLoggedIn, appSettings, autoLoginAll, catchUpOnAccountsStillOut };
          },
        });
    })();
    void serverDataStore.getState().loadBotConfig();
    const statusTimer = setInterval(() => void serverDataStore.getState().refreshBotStatus(), STATUS_REFRESH_MS);
    const stopPlan = startPlanRunner((minute) => profiles.runPlan(minute));
    return () => {
      cancelled = true;
      stopPlan();
      stopAutoLogin();
      clearInterval(statusTimer);
    };
  }, [shell]);

  useEffect(() => (screen === "dashboard" ? startPolling(serverDataStore) : undefined), [screen]);

  // The phone: a sign-in kept from last time counts at once, and the saved connection is tried again.
  useEffect(() => {
    if (shell !== "mobile") return;
    if (!connectionStore.getState().webSignedIn)
      void callCommand<unknown>("get_account_token").then(
        (token) => typeof token === "string" && token !== "" && connectionStore.getState().setWebSignedIn(true),
        () => {},
      );
    return startReconnection(
      transportStore,
      connectionStore,
      savedConnection,
      MAKER_SERVICE_HOST,
    );
  }, [shell]);

  // The phone: the keep-running notice on Android, the screen lock elsewhere.
  useEffect(() => {
    if (shell !== "mobile") return;
    const count = () =>
      runningBots(serverDataStore.getState().botStatuses, connectionStore.getState().mobileMode, transportStore.getState().transportMode);
    return startKeepRunning({
      android: isAndroid(),
      app: androidApp(),
      wakeLock: (navigator as { wakeLock?: WakeLockApi }).wakeLock,
      page: document,
      count,
      subscribe: (listener) => {
        const stopData = serverDataStore.subscribe(listener);
        const stopTransport = transportStore.subscribe(listener);
        const stopConnection = connectionStore.subscribe(listener);
        return () => {
          stopData();
          stopTransport();
          stopConnection();
        };
      },
      translate: (key) => translate(preferencesStore.getState().language, key),
      keep: phoneKeepStore,
    });
  }, [shell]);

  // Chinese and Japanese get the stricter line breaking and larger small print.
  const language = usePreferences((s) => s.language);
  useEffect(() => {
    const root = document.documentElement;
    if (language === "zh" || language === "zh-tw" || language === "ja") root.setAttribute("data-cjk", language);
    else root.removeAttribute("data-cjk");
  }, [language]);

  const update = useUpdateOffer(shell);
  const pending = (
    <div className="screen-pending">
      <span className="spinner" />
    </div>
  );

  // A language change draws every view afresh, so each translates with the new table.
  return (
    <ErrorBoundary key={language}>
      <div className="frame" data-shell={shell} data-screen={screen}>
        <TitleBar shell={shell} />
        {screen === "dashboard" ? (
          <Dashboard />
        ) : screen === "login" ? (
          <LoginScreen />
        ) : (
          <Suspense fallback={pending}>
            {screen === "choose-mode" ? (
              <ChooseMode />
            ) : screen === "server-setup" ? (
              <ServerSetup />
            ) : screen === "web-sign-in" ? (
              <WebSignIn />
            ) : (
              pending
            )}
          </Suspense>
        )}
        <Toasts />
        <Questions />
        <UpdatePrompt offer={update.offer} close={update.close} />
      </div>
    </ErrorBoundary>
  );
}
