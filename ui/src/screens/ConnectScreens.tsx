// The phone and browser screens before the dashboard: the server or PC to reach, and the sign-in
// to the maker's service that a remote server needs. Where the bots run is asked by
// components/ChooseMode, which Settings shows too.

import { useEffect, useRef, useState } from "react";
import { MAKER_SERVICE_HOST } from "../lib/settings/botDefaults";
import { callCommand, shellKind, errorText } from "../lib/transport/commands";
import { usePreferences } from "../lib/state/preferences";
import { transportStore } from "../lib/state/transportMode";
import { useT } from "../components/SettingsControls";
import {
  FLEET_URL_KEY, fragmentSignIn, isMakerHost, LINK_CODE_KEY, normalisedAddress, PENDING_SIGN_IN_KEY, pendingSignIn,
  SESSION_ONLY_KEY, SignInWaits,
} from "../lib/transport/connection";
import { connectionStore, useConnection } from "../lib/state/connectionStore";
import { storedText, storeText as storeItem } from "../lib/state/storage";

const MAKER_ADDRESS = `https://${MAKER_SERVICE_HOST}`;
const stored = (key: string) => storedText(key) ?? "";

export function ServerSetup() {
  const t = useT();
  const mode = useConnection((s) => s.mobileMode);
  const pc = mode === "link";
  const savedAddress = stored(FLEET_URL_KEY);
  const [address, setAddress] = useState(pc ? (isMakerHost(savedAddress, MAKER_SERVICE_HOST) ? "" : savedAddress) : savedAddress || MAKER_ADDRESS);
  const [code, setCode] = useState(() => stored(LINK_CODE_KEY));
  const [busy, setBusy] = useState(false);
  // Landing here after the start-time reconnection failed: say why.
  const [error, setError] = useState<string | null>(() => transportStore.getState().lastConnectError);
  const maker = !pc && isMakerHost(address, MAKER_SERVICE_HOST);
  const connect = async () => {
    const target = normalisedAddress(address);
    if (target === "" || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (maker) await transportStore.getState().connectFleet(target);
      else await transportStore.getState().connectLink(target, code.trim());
      const expected = maker ? "remote" : "link";
      if (transportStore.getState().transportMode !== expected)
        setError(transportStore.getState().lastConnectError ?? t(maker ? "The address answered, but this app was not let in. Check it, and that you are signed in to the same account the server knows." : "Could not reach that server"));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const enter = (e: React.KeyboardEvent) => e.key === "Enter" && void connect();
  return (
    <div className="connect-screen" data-screen="server-setup">
      <label>
        {t("Server address")}
        <input value={address} placeholder={pc ? "192.168.1.20:7331" : MAKER_ADDRESS} onChange={(e) => setAddress(e.target.value)} onKeyDown={enter} />
      </label>
      {!maker && (
        <label>
          {t("Pairing code")}
          <input value={code} placeholder="XXXX-XXXX-XXXX-XXXX" onChange={(e) => setCode(e.target.value)} onKeyDown={enter} />
          <span className="control-note">{t("Shown in Settings on the machine running the server.")}</span>
        </label>
      )}
      {pc && (
        <p className="control-note">
          {t("Is the bot running on your PC? There, open Settings and switch on \"{switch}\", then type the address and pairing code it shows. Phone and PC need to be on the same Wi-Fi.").replace("{switch}", t("Use this app as a server"))}
        </p>
      )}
      <button type="button" disabled={busy || address.trim() === ""} onClick={() => void connect()}>{busy ? t("Connecting…") : t("Connect")}</button>
      {error && (
        <p className="form-error">
          {t("Could not reach that server")}
          <br />
          {error}
        </p>
      )}
      <p>{t(pc ? "Your accounts keep running on your PC whether this app is open or not." : "Your accounts keep running on the server whether this app is open or not.")}</p>
      <button type="button" className="link" onClick={() => void transportStore.getState().setMobileMode(null)}>{t("Choose another way")}</button>
    </div>
  );
}

export function WebSignIn() {
  const t = useT();
  const language = usePreferences((s) => s.language);
  const phone = shellKind() === "mobile";
  const [checking, setChecking] = useState(true);
  const [waiting, setWaiting] = useState(false);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [stay, setStay] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const waits = useRef(new SignInWaits());
  const signedIn = () => connectionStore.getState().setWebSignedIn(true);

  const wait = async (sessionId: string) => {
    const mine = waits.current.begin();
    setWaiting(true);
    try {
      await callCommand("oauth_poll", { sessionId });
      if (!waits.current.stillCurrent(mine)) return;
      storeItem(PENDING_SIGN_IN_KEY, null);
      const token = await callCommand<string | null>("get_account_token");
      if (!token) throw new Error("signed in, but the server returned no token");
      storeItem(SESSION_ONLY_KEY, stay ? null : "1");
      signedIn();
    } catch (e) {
      if (!waits.current.stillCurrent(mine)) return;
      storeItem(PENDING_SIGN_IN_KEY, null);
      setError(errorText(e));
    } finally {
      if (waits.current.stillCurrent(mine)) setWaiting(false);
    }
  };

  useEffect(() => {
    void (async () => {
      const { token, error: refused, rest } = fragmentSignIn(globalThis.location?.hash ?? "");
      if (token !== null || refused !== null) globalThis.history?.replaceState(null, "", `${globalThis.location.pathname}${globalThis.location.search}${rest}`);
      if (refused !== null) {
        setError(t("The sign-in did not complete. Please try again."));
        setChecking(false);
        return;
      }
      try {
        if (phone) {
          if (stored(SESSION_ONLY_KEY) === "1") {
            storeItem(SESSION_ONLY_KEY, null);
            await callCommand("account_sign_out").catch(() => {});
          }
          const held = await callCommand<string | null>("get_account_token").catch(() => null);
          if (held) return signedIn();
          const pending = pendingSignIn(stored(PENDING_SIGN_IN_KEY));
          if (pending) void wait(pending.sessionId);
          return;
        }
        if (token !== null) await callCommand("adopt_session", { token });
        else if ((await callCommand<unknown>("try_resume_session")) === null) return;
        const held = await callCommand<string | null>("get_account_token");
        await transportStore.getState().connectFleet(globalThis.location.origin, held ?? undefined);
        signedIn();
      } catch (e) {
        if (token !== null) setError(errorText(e));
      } finally {
        setChecking(false);
      }
    })();
  }, []);

  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      // The browser backend also reads `remember`, which the program's own reader leaves out.
      await callCommand<unknown>("account_login", { email: email.trim(), password, remember: stay });
      const token = await callCommand<string | null>("get_account_token");
      if (!token) throw new Error("signed in, but the server returned no token");
      if (phone) storeItem(SESSION_ONLY_KEY, stay ? null : "1");
      else await transportStore.getState().connectFleet(globalThis.location.origin, token);
      signedIn();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const provider = async (which: "google" | "discord") => {
    if (!phone) {
      globalThis.location.assign(`${globalThis.location.pathname.replace(/\/$/, "")}/api/auth/${which}?dash=1${stay ? "&remember=1" : ""}`);
      return;
    }
    try {
      const start = await callCommand<{ sessionId: string; authUrl: string }>("oauth_start", { provider: which });
      storeItem(PENDING_SIGN_IN_KEY, JSON.stringify({ sessionId: start.sessionId, at: Date.now() }));
      await callCommand("plugin:shell|open", { path: start.authUrl }).catch(() => globalThis.open?.(start.authUrl, "_blank", "noopener"));
      void wait(start.sessionId);
    } catch (e) {
      storeItem(PENDING_SIGN_IN_KEY, null);
      setError(errorText(e));
    }
  };

  if (checking) return <div className="screen-pending"><span className="spinner" /></div>;
  if (waiting)
    return (
      <div className="connect-screen" data-screen="web-sign-in">
        <p>{t("Finish the sign-in in your browser, then come back.")}</p>
        <button type="button" onClick={() => { waits.current.cancel(); storeItem(PENDING_SIGN_IN_KEY, null); setWaiting(false); }}>{t("Cancel")}</button>
      </div>
    );
  const box = t("Stay signed in on this device");
  return (
    <div className="connect-screen" data-screen="web-sign-in" lang={language}>
      <h2>Tovik SF</h2>
      <p>{t("Sign in with your Tovik SF account.")}</p>
      <label>{t("Email")} <input type="email" placeholder="you@example.com" value={email} onChange={(e) => setEmail(e.target.value)} /></label>
      <label>{t("Password")} <input type="password" value={password} onChange={(e) => setPassword(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void submit()} /></label>
      {error && <p className="form-error">{error}</p>}
      <label><input type="checkbox" checked={stay} onChange={() => setStay(!stay)} /> {box}</label>
      <button type="button" disabled={busy || email.trim() === "" || password === ""} onClick={() => void submit()}>{busy ? t("Signing in…") : t("Sign in")}</button>
      <p>{t("or continue with")}</p>
      <button type="button" onClick={() => void provider("google")}>Google</button>
      <button type="button" onClick={() => void provider("discord")}>Discord</button>
      <p className="control-note">
        {t("An account is made on the Tovik SF service.")}{" "}
        {(phone ? t("Without \"{box}\" you will be asked again the next time the app starts.") : t("Without \"{box}\", the session lives in this tab only and ends when you close it.")).replace("{box}", box)}
      </p>
      {phone && <button type="button" className="link" onClick={() => void transportStore.getState().setMobileMode(null)}>{t("Choose another way")}</button>}
    </div>
  );
}
