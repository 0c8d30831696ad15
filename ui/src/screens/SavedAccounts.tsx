import { useEffect } from "react";
import { anonymousName } from "../lib/text/anonymous";
import { callCommand, errorText } from "../lib/transport/commands";
import { fill, formatNumber, translate } from "../lib/text/i18n";
import { loginStore, useLoginFlows } from "../lib/state/loginFlows";
import { usePreferences } from "../lib/state/preferences";
import { serverDataStore, useServerData } from "../lib/state/serverData";
import { useToasts } from "../lib/state/toasts";

const bareAddress = (url: string | null | undefined) => (url ?? "").replace(/^https?:\/\//i, "").replace(/\/+$/, "");

// The login screen's saved accounts: log in one or all of them, or forget one.
export function SavedAccounts({ onChoose }: { onChoose: (username: string) => void }) {
  const language = usePreferences((s) => s.language);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const bulkLogin = useLoginFlows((s) => s.bulkLogin);
  const loggingIn = useLoginFlows((s) => s.loggingIn);
  const appSettings = useServerData((s) => s.appSettings);
  const quickLogin = useLoginFlows((s) => s.quickLogin);
  const loginAllSaved = useLoginFlows((s) => s.loginAllSaved);
  const addToast = useToasts((s) => s.addToast);
  const t = (key: string) => translate(language, key);
  const accounts = useLoginFlows((s) => s.savedAccounts);
  const deleteCredentials = useLoginFlows((s) => s.deleteCredentials);

  useEffect(() => void loginStore.getState().loadSavedCredentials(), []);

  if (accounts.length === 0) return null;

  const remove = (username: string) => deleteCredentials(username);
  const setAutoLogin = async (on: boolean) => {
    const settings = { ...appSettings, auto_login_on_startup: on };
    serverDataStore.setState({ appSettings: settings });
    try {
      await callCommand("save_app_settings", { settings });
    } catch (error) {
      addToast(fill(t("Failed to save settings: {error}"), { error: errorText(error) }), "error");
    }
  };

  return (
    <section className="saved-accounts panel">
      <h2>
        {t("Saved Accounts")} <span className="count">{formatNumber(accounts.length)}</span>
      </h2>
      <button type="button" className="primary" disabled={loggingIn} onClick={() => void loginAllSaved()}>
        {bulkLogin !== null
          ? `${t("Logging in")} ${formatNumber(bulkLogin.done)}/${formatNumber(bulkLogin.total)}…`
          : `${t("Log in all")} ${formatNumber(accounts.length)} ${t("accounts")}`}
      </button>
      <label className="check">
        <input
          type="checkbox"
          checked={appSettings.auto_login_on_startup === true}
          onChange={(e) => void setAutoLogin(e.target.checked)}
        />
        <span>{t("Do this automatically when Tovik SF starts")}</span>
      </label>
      <ul>
        {accounts.map((account) => (
          <li key={`${account.username}|${account.server_url ?? ""}`} className="saved-account">
            <button
              type="button"
              className="saved-choose"
              data-account={account.username}
              onClick={() => {
                onChoose(account.username);
                void quickLogin(account.username, account.server_url ?? null);
              }}
            >
              <span className="initial">{account.username.slice(0, 1).toUpperCase()}</span>
              <span className="saved-name">{anonymousName(account.username, "account", anonymous)}</span>
              {account.label && <span className="saved-label">{account.label}</span>}
              <span className="saved-server">{bareAddress(account.server_url)}</span>
            </button>
            <button
              type="button"
              aria-label={t("Remove saved account")}
              title={t("Remove saved account")}
              onClick={() => void remove(account.username)}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
