import { lazy, Suspense, useState } from "react";
import { fill, formatNumber } from "../lib/text/i18n";
import { ONBOARDED_KEY, welcomeDue } from "../lib/game/overview";
import { storeText } from "../lib/state/storage";
import { toastStore } from "../lib/state/toasts";
import { useT } from "../components/hooks";
import { QUICK_QUESTIONS } from "../pages/settings/guided";
import { presetConfig } from "../lib/settings/presets";
import { change } from "../components/SettingsControls";
import { serverDataStore } from "../lib/state/serverData";

const RECOMMENDED = "Vemriks Config";

// Loaded when the user asks for it: most starts never open the quick setup.
const QuickSetup = lazy(() => import("../pages/settings/GuidedDialogs").then((m) => ({ default: m.QuickSetup })));

/** The first-run banner above every page, until it is dismissed once. */
export function WelcomeBanner() {
  const t = useT();
  const [shown, setShown] = useState(() => welcomeDue((key) => globalThis.localStorage.getItem(key)));
  const [asking, setAsking] = useState(false);
  if (!shown) return null;
  const dismiss = () => {
    storeText(ONBOARDED_KEY, "1");
    setShown(false);
  };
  const applyRecommended = () => {
    if (!change(presetConfig(RECOMMENDED)!)) return;
    // A running bot takes the new settings at once: there is nothing to start.
    const { selectedCharacter, botStatuses } = serverDataStore.getState();
    const running = selectedCharacter !== null && botStatuses[selectedCharacter] === "Running";
    toastStore.getState().addToast(t(running ? "Applied Vemriks Config: the running bot uses it now." : "Applied Vemriks Config: press Start!"), "success");
    dismiss();
  };
  return (
    <div className="welcome-banner" role="note">
      <strong>{t("Welcome to Tovik SF!")}</strong>
      <span>{t("Apply Vemriks Config, the creator's own tuned setup, and just press Start.")}</span>
      <button type="button" data-guide="quick" onClick={() => setAsking(true)}>
        {fill(t("Answer {n} questions"), { n: formatNumber(QUICK_QUESTIONS.length) })}
      </button>
      <button type="button" onClick={applyRecommended}>
        {t("Apply Vemriks Config")}
      </button>
      <button type="button" className="close" aria-label={t("Dismiss")} title={t("Dismiss")} onClick={dismiss}>
        ×
      </button>
      {/* Closing the quick setup, whichever way, is the banner's answer too. */}
      {asking && (
        <Suspense fallback={null}>
          <QuickSetup onClose={dismiss} />
        </Suspense>
      )}
    </div>
  );
}
