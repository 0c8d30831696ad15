import { useEffect, useState } from "react";
import { callCommand } from "../lib/transport/commands";
import { serverFeatures } from "../lib/state/frame";
import { fill, translate } from "../lib/text/i18n";
import { useLoginFlows } from "../lib/state/loginFlows";
import { usePreferences } from "../lib/state/preferences";

const FEATURE_DELAY_MS = 400;
// After this long the form says what it is still waiting for.
const SLOW_LOGIN_MS = 4_000;
// Only a text that looks like a host name is worth asking about.
const LOOKS_LIKE_HOST = /\.[a-z]{2,}/i;

/** The hint under the world field of the side bar's Add Account form. */
export function addAccountHint(world: string, singleSignOn: boolean | null): string {
  if (world.trim() === "") return "Empty: signs in with the S&F account and adds every character it has.";
  if (singleSignOn === false) return "That world has no S&F account sign-in, so the name and password above are the character's own.";
  return "That one character, on that world. Works for a server somebody runs themselves too.";
}

/** What the form shows while its login runs: what it asked, and after a while what it still waits for. */
export function addAccountProgress(world: string, slow: boolean): { text: string; values: Record<string, string> } {
  const server = world.trim().replace(/^https?:\/\//i, "").replace(/\/+$/, "");
  if (server === "")
    return { text: slow ? "Still waiting for the S&F account sign-in to answer…" : "Signing in to the S&F account…", values: {} };
  return { text: slow ? "Still waiting for {server} to answer…" : "Logging in to {server}…", values: { server } };
}

export function AddAccount() {
  const language = usePreferences((s) => s.language);
  const loggingIn = useLoginFlows((s) => s.loggingIn);
  const addAccount = useLoginFlows((s) => s.addAccount);
  const loginError = useLoginFlows((s) => s.loginError);
  // The store's error line is shared with the login screen: shown here only for this form's own try.
  const [tried, setTried] = useState(false);
  const t = (key: string) => translate(language, key);
  const [open, setOpen] = useState(false);
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [world, setWorld] = useState("");
  const [singleSignOn, setSingleSignOn] = useState<boolean | null>(null);

  useEffect(() => {
    setSingleSignOn(null);
    const text = world.trim();
    if (!LOOKS_LIKE_HOST.test(text)) return;
    let current = true;
    const timer = setTimeout(() => {
      void serverFeatures(text, (name, args) => callCommand(name, args)).then((features) => {
        if (current && features) setSingleSignOn(features.single_sign_on !== false);
      });
    }, FEATURE_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [world]);

  // The world of the try that runs, and whether it has taken long.
  const [sent, setSent] = useState<string | null>(null);
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    setSlow(false);
    if (sent === null) return;
    const timer = setTimeout(() => setSlow(true), SLOW_LOGIN_MS);
    return () => clearTimeout(timer);
  }, [sent]);

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (username === "" || password === "" || loggingIn) return;
    setTried(false);
    setSent(world);
    const added = await addAccount(username, password, world);
    setSent(null);
    if (added) {
      // Done: the next account starts from an empty, closed form.
      setUsername("");
      setPassword("");
      setWorld("");
      setOpen(false);
      return;
    }
    setTried(true);
  };
  const progress = sent !== null ? addAccountProgress(sent, slow) : null;

  return (
    <div className="add-account">
      <button type="button" className="add-account-toggle" onClick={() => setOpen((v) => !v)}>
        {loggingIn ? t("Logging in...") : t("Add Account")}
      </button>
      {open && (
        <form className="add-account-form" onSubmit={(e) => void submit(e)}>
          <input
            name="username"
            aria-label={t("Username")}
            placeholder={t("Username")}
            autoComplete="username"
            value={username}
            onChange={(e) => setUsername(e.target.value)}
          />
          <input
            name="password"
            type="password"
            aria-label={t("Password")}
            placeholder={t("Password")}
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <input
            name="world"
            aria-label={t("World (optional)")}
            placeholder={t("World (optional)")}
            value={world}
            onChange={(e) => setWorld(e.target.value)}
          />
          <small className="hint">{t(addAccountHint(world, singleSignOn))}</small>
          {progress && (
            <p className="add-progress" role="status" data-slow={slow ? "" : undefined}>
              {fill(t(progress.text), progress.values)}
            </p>
          )}
          {tried && !loggingIn && loginError && (
            <p className="form-error" role="alert" data-add-error="">
              {loginError}
            </p>
          )}
          <button type="submit" disabled={loggingIn || username === "" || password === ""}>
            {t("Add Account")}
          </button>
        </form>
      )}
    </div>
  );
}
