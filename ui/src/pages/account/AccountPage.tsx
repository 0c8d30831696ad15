// The account on the maker's web service: sign in or register, the address and its confirmation,
// the public name, the password and sign-out.

import { useEffect, useState } from "react";
import { callCommand, errorText } from "../../lib/transport/commands";
import { usePreferences } from "../../lib/state/preferences";
import { toastStore } from "../../lib/state/toasts";
import { useT } from "../../components/SettingsControls";
import "./account.css";

export interface AccountStatus {
  signed_in: boolean;
  email?: string | null;
  email_verified: boolean;
  has_password: boolean;
  mail_configured: boolean;
  provider?: string | null;
  display_name?: string | null;
}
export const SIGNED_OUT: AccountStatus = { signed_in: false, email_verified: false, has_password: false, mail_configured: false };


export async function accountStatus(): Promise<{ status: AccountStatus; error: string | null }> {
  try {
    const reply = await callCommand<AccountStatus>("account_me");
    return { status: { ...SIGNED_OUT, ...(reply ?? {}) }, error: null };
  } catch (error) {
    return { status: SIGNED_OUT, error: errorText(error) };
  }
}

export function AccountPage() {
  const t = useT();
  const language = usePreferences((s) => s.language);
  const [status, setStatus] = useState<AccountStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<"in" | "up">("in");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [name, setName] = useState("");
  const [form, setForm] = useState<{ current: string; next: string; again: string } | null>(null);
  const toast = (text: string, type: "success" | "error" | "info" = "success") => toastStore.getState().addToast(t(text), type);

  const reload = async () => {
    const { status: s, error: e } = await accountStatus();
    setStatus(s);
    setName(s.display_name ?? "");
    if (e) setError(e);
  };
  useEffect(() => void reload(), []);

  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      if (tab === "up") {
        const reply = await callCommand<{ verification?: string }>("account_register", { email: email.trim(), password, locale: language });
        if (reply?.verification === "sent") toast("Account created. Check your inbox for the confirmation.");
        else toast("Account created. The confirmation could not be sent, you can ask for it again below.", "info");
      } else {
        const reply = await callCommand<{ signed_in?: boolean; error?: string | null }>("account_login", { email: email.trim(), password });
        const refused = t("That did not work. Check the address and the password.");
        // A refusal leaves an older (perhaps expired) token in place: the reply decides, not the token.
        if (reply?.signed_in !== true || reply.error) throw new Error(reply?.error || refused);
        const token = await callCommand<string | null>("get_account_token");
        if (!token) throw new Error(refused);
        toast("Signed in.");
      }
      setEmail("");
      setPassword("");
      await reload();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const provider = async (which: "google" | "discord") => {
    try {
      const start = await callCommand<{ sessionId: string; authUrl: string }>("oauth_start", { provider: which });
      await callCommand("plugin:shell|open", { path: start.authUrl }).catch(() => globalThis.open?.(start.authUrl, "_blank", "noopener"));
      toast("Finish the sign-in in your browser, then come back.", "info");
      await callCommand("oauth_poll", { sessionId: start.sessionId });
      await reload();
      toast("Signed in.");
    } catch (e) {
      setError(errorText(e));
    }
  };

  if (status === null)
    return (
      <div className="page account-page" data-page="account">
        <p>{t("Loading")}</p>
      </div>
    );
  if (!status.signed_in)
    return (
      <div className="page account-page" data-page="account">
        <h2>{t("Account")}</h2>
        <p>{t("Needed to share settings on the marketplace and to run characters on your server. The app itself stays free.")}</p>
        <div className="choice-options">
          <button type="button" aria-pressed={tab === "in"} onClick={() => { setTab("in"); setError(null); }}>{t("Sign in")}</button>
          <button type="button" aria-pressed={tab === "up"} onClick={() => { setTab("up"); setError(null); }}>{t("Create an account")}</button>
        </div>
        <form
          className="account-sign-in panel"
          onSubmit={(e) => {
            e.preventDefault();
            if (!busy && email.trim() !== "" && password !== "") void submit();
          }}
        >
          <label>
            <span>{t("E-mail")}</span>
            <input type="email" name="email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} />
          </label>
          <label>
            <span>{t(tab === "up" ? "Password (at least 6 characters)" : "Password")}</span>
            <input
              type="password"
              name="password"
              autoComplete={tab === "up" ? "new-password" : "current-password"}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <button type="submit" className="primary" disabled={busy || email.trim() === "" || password === ""}>
            {busy ? "…" : t(tab === "up" ? "Create an account" : "Sign in")}
          </button>
          {tab === "up" && <p className="control-note">{t("We send one mail to confirm the address. Sharing settings needs a confirmed address; everything else works without one.")}</p>}
          {error && <p className="form-error">{error}</p>}
          <p className="account-or">{t("or")}</p>
          <div className="account-providers">
            <button type="button" onClick={() => void provider("google")}>{t("Continue with Google")}</button>
            <button type="button" onClick={() => void provider("discord")}>{t("Continue with Discord")}</button>
          </div>
          <p className="control-note">{t("These open in your browser. An address Google or Discord vouches for counts as confirmed.")}</p>
        </form>
      </div>
    );

  const passwordOk = form !== null && form.next.length >= 6 && form.next === form.again;
  return (
    <div className="page account-page" data-page="account">
      <h2>{t("Account")}</h2>
      <p>
        {t("E-mail")}: {status.email} <span className="tag">{t(status.email_verified ? "confirmed" : "not confirmed yet")}</span>
      </p>
      <p>{t(status.provider === "google" ? "Signed in with Google" : status.provider === "discord" ? "Signed in with Discord" : "Signed in with e-mail and password")}</p>
      <p className="control-note">{t("The address cannot be changed here. Write to the Tovik SF support to change it.")}</p>
      <button type="button" onClick={() => void callCommand("account_sign_out").then(() => { setStatus(SIGNED_OUT); toast("Signed out.", "info"); }, (e) => toast(errorText(e), "error"))}>
        {t("Sign out")}
      </button>
      {status.email_verified ? (
        <p>{t("Address confirmed. You can share settings on the marketplace.")}</p>
      ) : (
        <div>
          <h3>{t("Confirm your address")}</h3>
          <p>{t("Only confirmed accounts can share settings, so that a name on the board belongs to somebody who can be reached. Everything else in the app works without this.")}</p>
          {status.mail_configured ? (
            <button type="button" onClick={() => void callCommand<string>("account_resend_verification", { locale: language }).then((r) => {
              if (r === "already-verified") toast("That address is already confirmed.");
              else if (r === "sent") toast("Sent. Check your inbox.");
              else toast("The mail could not be sent. Write to the Tovik SF support.", "error");
              return reload();
            }, (e) => toast(errorText(e), "error"))}>{t("Send the confirmation again")}</button>
          ) : (
            <p className="control-note">{t("Confirmation mail is not available right now. Write to the Tovik SF support.")}</p>
          )}
        </div>
      )}
      <h3>{t("The name other people see")}</h3>
      <p className="control-note">{t("Shown beside everything you publish, and it updates everywhere the moment you change it. No links, no addresses: a board full of them is an advertising board.")}</p>
      <input maxLength={60} placeholder={t("Leave empty to stay anonymous")} value={name} onChange={(e) => setName(e.target.value)} />
      <button type="button" onClick={() => void callCommand<string | null>("account_set_display_name", { name: name.trim() }).then(async (stored) => {
        setName(stored ?? "");
        await reload();
        toast("Name saved. It changes everywhere you have published.");
      }, (e) => toast(errorText(e), "error"))}>{t("Save")}</button>
      {form === null ? (
        <button type="button" onClick={() => setForm({ current: "", next: "", again: "" })}>{t(status.has_password ? "Change your password" : "Set a password")}</button>
      ) : (
        <div className="password-form">
          {!status.has_password && <p>{t("This account was made through Google or Discord, so it has no password yet. Setting one gives you a second way in; the provider keeps working.")}</p>}
          {status.has_password && <input type="password" placeholder={t("Current password")} value={form.current} onChange={(e) => setForm({ ...form, current: e.target.value })} />}
          <input type="password" placeholder={t("New password (at least 6 characters)")} value={form.next} onChange={(e) => setForm({ ...form, next: e.target.value })} />
          <input type="password" placeholder={t("Type it again")} value={form.again} onChange={(e) => setForm({ ...form, again: e.target.value })} />
          {form.again !== "" && form.again !== form.next && <p className="form-error">{t("The two do not match.")}</p>}
          <button type="button" disabled={!passwordOk} onClick={() => void callCommand("account_set_password", { password: form.next, ...(form.current !== "" ? { currentPassword: form.current } : {}) }).then(async () => {
            setForm(null);
            toast(status.has_password ? "Password changed." : "Password set. You can now sign in with it as well.");
            await reload();
          }, (e) => toast(errorText(e), "error"))}>{t("Save")}</button>
          <button type="button" onClick={() => setForm(null)}>{t("Cancel")}</button>
        </div>
      )}
    </div>
  );
}
