import { useCallback, useEffect, useState } from "react";
import { callCommand, isAndroid, type ShellKind } from "../lib/transport/commands";
import { formatNumber, translate } from "../lib/text/i18n";
import { usePreferences } from "../lib/state/preferences";
import { UpdateChecker, type OfferedUpdate } from "../lib/transport/updateChecker";
import { fetchReleaseNotes } from "../lib/transport/releaseNotes";
import { androidOffer } from "../lib/transport/androidRelease";
import { appVersion, openOutside } from "../lib/transport/outside";
import { useAppVersion } from "./appVersion";
import { failureToast } from "../lib/state/failureToast";
import { Dialog } from "../components/Dialog";

export const NO_PHONE_UPDATES = "Updates for this phone come with its app.";

/** What answers a manual check where no update is offered: the settings page must not wait for ever. */
export function noUpdateSource(): { start(target?: Window): () => void } {
  return {
    start(target = globalThis.window) {
      const onManual = () =>
        target?.dispatchEvent(new CustomEvent("tovik:update-check-result", { detail: { status: "error", message: NO_PHONE_UPDATES } }));
      target?.addEventListener("tovik:check-updates", onManual);
      return () => target?.removeEventListener("tovik:check-updates", onManual);
    },
  };
}

/** The checker for this shell; phones other than Android are offered no update. */
export function updateCheckerFor(
  shell: ShellKind,
  android: boolean,
  onOffer: (update: OfferedUpdate) => void,
): UpdateChecker | ReturnType<typeof noUpdateSource> {
  const onResult = (detail: unknown) => window.dispatchEvent(new CustomEvent("tovik:update-check-result", { detail }));
  if (shell !== "mobile") return new UpdateChecker({ onOffer, onResult });
  if (!android) return noUpdateSource();
  return new UpdateChecker({
    onOffer,
    onResult,
    source: () => androidOffer(() => appVersion()),
    notifyOffers: false,
    sinceLastBegun: true,
  });
}

/** The update checker's schedule for the life of the page: the offer to show, and its dismissal. */
export function useUpdateOffer(shell: ShellKind): { offer: OfferedUpdate | null; close: () => void } {
  const [offer, setOffer] = useState<OfferedUpdate | null>(null);
  useEffect(() => updateCheckerFor(shell, isAndroid(), setOffer).start(), [shell]);
  return { offer, close: useCallback(() => setOffer(null), []) };
}

const MIB = 1024 * 1024;

/** The Android app's prompt: the new version and its file to download. */
function DownloadPrompt({ offer, close }: { offer: OfferedUpdate & { download: { url: string; size: number | null } }; close: () => void }) {
  const language = usePreferences((s) => s.language);
  const t = (key: string) => translate(language, key);
  const { url, size } = offer.download;
  return (
    <Dialog label={t("Update available")} onClose={close} className="update-prompt" data-update="download">
      <h2>{t("Update available")}</h2>
      <p>
        {t("Version")} {offer.version} {t("is out")}
      </p>
      {size !== null && <p className="update-size">{formatNumber(size / MIB, { maximumFractionDigits: 1 })} MB</p>}
      <div className="update-buttons">
        <button type="button" onClick={close}>
          {t("Later")}
        </button>
        <button
          type="button"
          className="primary"
          onClick={() => {
            void openOutside(url).catch(failureToast("Could not open the browser"));
            close();
          }}
        >
          {t("Download")}
        </button>
      </div>
    </Dialog>
  );
}

export function UpdatePrompt({ offer, close }: { offer: OfferedUpdate | null; close: () => void }) {
  if (offer?.download) return <DownloadPrompt offer={{ ...offer, download: offer.download }} close={close} />;
  return <InstallPrompt offer={offer} close={close} />;
}

// The program's installer: the notes between the installed and the offered version, then install.
function InstallPrompt({ offer, close }: { offer: OfferedUpdate | null; close: () => void }) {
  const language = usePreferences((s) => s.language);
  const t = (key: string) => translate(language, key);
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notes, setNotes] = useState<string | null>(null);
  const installed = useAppVersion();
  useEffect(() => setError(null), [offer]);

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
    // Not closed while the install runs: Later is not offered then either.
    <Dialog label={t("Update available")} onClose={() => !installing && close()} className="update-prompt">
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
        <button type="button" disabled={installing} onClick={close}>
          {t("Later")}
        </button>
        <button type="button" className="primary" disabled={installing} onClick={() => void install()}>
          {installing ? t("Updating") : t("Update and restart")}
        </button>
      </div>
    </Dialog>
  );
}
