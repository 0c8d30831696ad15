import { useState, type FormEvent } from "react";
import { DEFAULT_USER_AGENT } from "@generated/bot_defaults";
import { callCommand, errorText } from "../lib/transport/commands";
import { chosenTargets, serverTargets, type SsoServer } from "../lib/state/frame";
import { translate } from "../lib/text/i18n";
import { normaliseServerUrl, useLoginFlows } from "../lib/state/loginFlows";
import { usePreferences } from "../lib/state/preferences";
import { useTransportMode } from "../lib/state/transportMode";
import { SavedAccounts } from "./SavedAccounts";

// Addresses of the four servers of the PandoraSF private family.
const PRIVATE_SERVERS = [1, 2, 3, 4].map((n) => ({ label: `PandoraSF S${n}`, url: `https://s${n}.pandorasf.com/` }));

export function LoginScreen() {
  const language = usePreferences((s) => s.language);
  const loggingIn = useLoginFlows((s) => s.loggingIn);
  const loginError = useLoginFlows((s) => s.loginError);
  const login = useLoginFlows((s) => s.login);
  const loginDirect = useLoginFlows((s) => s.loginDirect);
  const transportMode = useTransportMode((s) => s.transportMode);
  const t = (key: string) => translate(language, key);

  const [mode, setMode] = useState<"sso" | "direct">("sso");
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [server, setServer] = useState("");
  const [remember, setRemember] = useState(true);
  const [servers, setServers] = useState<SsoServer[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [listing, setListing] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [userAgent, setUserAgent] = useState("");
  // For this login only: never stored by the page.
  const [proxyUrl, setProxyUrl] = useState("");

  const allTargets = servers?.flatMap(serverTargets) ?? [];
  const picker = servers !== null && allTargets.length > 1;
  // Only the program on this machine takes them; the picker's choice and the options exclude each other.
  const offerOptions = transportMode === "local" && !picker;
  const withOptions = offerOptions && (userAgent !== "" || proxyUrl !== "");
  const ready =
    username !== "" && password !== "" && (mode === "sso" || server.trim() !== "") && (!picker || ticked.size > 0);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || loggingIn || listing) return;
    setListError(null);
    if (mode === "direct") {
      await loginDirect(username, password, normaliseServerUrl(server));
      return;
    }
    if (picker) {
      await login(username, password, remember, chosenTargets(servers, ticked));
      return;
    }
    // Listing the servers would sign in without the typed proxy: the options log in every character.
    if (withOptions) {
      await login(username, password, remember, null, { userAgent, proxyUrl });
      return;
    }
    setListing(true);
    try {
      const list = await callCommand<SsoServer[]>("sso_servers", { username, password });
      const known = Array.isArray(list) ? list : [];
      const targets = known.flatMap(serverTargets);
      if (targets.length <= 1) {
        await login(username, password, remember, null);
      } else {
        setServers(known);
        setTicked(new Set(targets));
      }
    } catch (error) {
      setListError(errorText(error));
    } finally {
      setListing(false);
    }
  };

  const toggle = (targets: string[], on: boolean) =>
    setTicked((previous) => {
      const next = new Set(previous);
      for (const target of targets) {
        if (on) next.add(target);
        else next.delete(target);
      }
      return next;
    });

  const normalised = normaliseServerUrl(server);
  const error = listError ?? loginError;

  return (
    <div className="login-screen">
      <header className="login-head">
        <h1 className="product">Tovik SF</h1>
        <p className="tagline">{t("S&F Automation Bot: Modern Edition")}</p>
      </header>
      <SavedAccounts onChoose={setUsername} />
      <form className="login-form panel" onSubmit={(e) => void submit(e)}>
        <div className="login-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={mode === "sso"} onClick={() => setMode("sso")}>
            {t("SSO Login")}
          </button>
          <button type="button" role="tab" aria-selected={mode === "direct"} onClick={() => setMode("direct")}>
            {t("Direct Login")}
          </button>
        </div>
        <label>
          <span>{mode === "sso" ? t("S&F Account Name") : t("Character Name")}</span>
          <input name="username" value={username} autoComplete="username" onChange={(e) => setUsername(e.target.value)} />
          <small>
            {mode === "sso"
              ? t("The account you sign in to the game with, not a character: one sign-in covers every character on every server.")
              : t("A direct login is per server.")}
          </small>
        </label>
        <label>
          <span>{t("Password")}</span>
          <span className="password-row">
            <input
              name="password"
              type={showPassword ? "text" : "password"}
              value={password}
              autoComplete="current-password"
              onChange={(e) => setPassword(e.target.value)}
            />
            <button type="button" onClick={() => setShowPassword((v) => !v)}>
              {showPassword ? t("Hide") : t("Show")}
            </button>
          </span>
        </label>
        {mode === "direct" && (
          <label>
            <span>{t("Server URL")}</span>
            <input name="server" value={server} onChange={(e) => setServer(e.target.value)} />
            <span className="private-servers">
              <small>{t("Private servers")}</small>
              {PRIVATE_SERVERS.map((p) => (
                <button
                  type="button"
                  key={p.url}
                  className={p.url === normalised ? "active" : undefined}
                  onClick={() => setServer(p.url)}
                >
                  {p.label}
                </button>
              ))}
            </span>
          </label>
        )}
        {mode === "sso" && (
          <label className="check">
            <input type="checkbox" name="remember" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
            <span>{t("Remember credentials for quick login")}</span>
          </label>
        )}
        {mode === "sso" && offerOptions && (
          <details className="connection-options">
            <summary>{t("Connection options")}</summary>
            <label>
              <span>{t("User agent")}</span>
              <input
                name="userAgent"
                value={userAgent}
                placeholder={t("Default")}
                onChange={(e) => setUserAgent(e.target.value)}
              />
              {/* In full below the field: as a placeholder it was cut off at the field's end. */}
              <small>
                {t("Empty: the default is used:")} <span className="user-agent-default">{DEFAULT_USER_AGENT}</span>
              </small>
            </label>
            <label>
              <span>{t("Proxy")}</span>
              <input
                name="proxyUrl"
                value={proxyUrl}
                autoComplete="off"
                placeholder="http://user:pass@host:port"
                onChange={(e) => setProxyUrl(e.target.value)}
              />
              <small>{t("Empty: the saved proxy is used.")} {t("A proxy typed here is used for this login only. With options, every character of the account is logged in.")}</small>
            </label>
          </details>
        )}
        {mode === "sso" && picker && (
          <fieldset className="server-picker">
            <legend>{t("Which servers")}</legend>
            <button type="button" className="link" onClick={() => setServers(null)}>
              {t("Change account")}
            </button>
            <p>{t("Only the characters on the servers you tick are logged in. The others stay untouched.")}</p>
            {servers.map((s) => {
              const targets = serverTargets(s);
              const count = targets.filter((target) => ticked.has(target)).length;
              return (
                <div key={s.server_url} className="picker-server">
                  <label className="check">
                    <input
                      type="checkbox"
                      data-server={s.server_url}
                      checked={count === targets.length}
                      ref={(el) => {
                        if (el) el.indeterminate = count > 0 && count < targets.length;
                      }}
                      onChange={() => toggle(targets, count < targets.length)}
                    />
                    <span>{s.server_url}</span>
                  </label>
                  {(s.characters ?? []).map((name) => {
                    const target = `${s.server_url}|${name}`;
                    return (
                      <label key={target} className="check picker-character">
                        <input
                          type="checkbox"
                          data-target={target}
                          checked={ticked.has(target)}
                          onChange={(e) => toggle([target], e.target.checked)}
                        />
                        <span>{name}</span>
                      </label>
                    );
                  })}
                </div>
              );
            })}
          </fieldset>
        )}
        {error && <p className="login-error">{error}</p>}
        <button type="submit" className="primary" disabled={!ready || loggingIn || listing}>
          {loggingIn ? t("Logging in...") : mode === "sso" ? t("Login via SSO") : t("Login Direct")}
        </button>
      </form>
    </div>
  );
}
