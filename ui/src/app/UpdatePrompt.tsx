import { useEffect, useState } from "react";
import { callCommand } from "../lib/transport/commands";
import { translate } from "../lib/text/i18n";
import { useAppStore } from "../lib/state/store";
import { UpdateChecker, type OfferedUpdate } from "../lib/transport/updateChecker";
import { fetchReleaseNotes } from "../lib/transport/releaseNotes";
import { useAppVersion } from "./appVersion";

// The update checker's schedule for the life of the page, and the prompt it opens.
export function UpdatePrompt() {
  const language = useAppStore((s) => s.language);
  const t = (key: string) => translate(language, key);
  const [offer, setOffer] = useState<OfferedUpdate | null>(null);
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notes, setNotes] = useState<string | null>(null);
  const installed = useAppVersion();

  useEffect(() => {
    const checker = new UpdateChecker({
      onOffer: (update) => {
        setError(null);
        setOffer(update);
      },
      onResult: (detail) => window.dispatchEvent(new CustomEvent("tovik:update-check-result", { detail })),
    });
    return checker.start();
  }, []);

  // The change log's notes replace the reply's own once they arrive.
  const offered = offer?.version ?? null;
  const current = offer?.current_version ?? installed;
  useEffect(() => {
    setNotes(null);
    if (offered === null || !current) return;
    let stillOffered = true;
    void fetchReleaseNotes(language, current, offered).then((text) => stillOffered && setNotes(text));
    return () => {
      stillOffered = false;
    };
  }, [offered, current, language]);

  if (offer === null) return null;
  const install = async () => {
    setInstalling(true);
    setError(null);
    try {
      await callCommand("install_update");
    } catch (e) {
      setError((e instanceof Error && e.message) || t("Update failed. Please try again."));
    } finally {
      setInstalling(false);
    }
  };
  return (
    <div className="update-backdrop">
      <div className="update-prompt panel" role="dialog" aria-label={t("Update available")}>
        <h2>{t("Update available")}</h2>
        <p>
          {t("Version")} {offer.version} {t("is ready to install.")}
        </p>
        <p className="update-versions">
          {t("Installed")} {current ?? ""} → {offer.version}
        </p>
        <p>{t("Your accounts, bot configuration and settings stay exactly as they are.")}</p>
        {(notes ?? offer.notes) && <p className="update-notes">{notes ?? offer.notes}</p>}
        {error && <p className="update-error">{error}</p>}
        <div className="update-buttons">
          <button type="button" disabled={installing} onClick={() => setOffer(null)}>
            {t("Later")}
          </button>
          <button type="button" className="primary" disabled={installing} onClick={() => void install()}>
            {installing ? t("Updating") : t("Update and restart")}
          </button>
        </div>
      </div>
    </div>
  );
}
