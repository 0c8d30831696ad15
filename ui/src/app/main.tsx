import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { installBack } from "../lib/state/backStack";
import { reportReady } from "../lib/transport/commands";
import { installEventReceiver, listen } from "../lib/transport/events";
import { preferencesStore } from "../lib/state/preferences";
import { toastStore } from "../lib/state/toasts";
import { setLocale, translate } from "../lib/text/i18n";
import "./styles.css";

// Keys older versions left behind.
try {
  for (const key of Object.keys(localStorage)) if (key.startsWith("gs_cache_")) localStorage.removeItem(key);
} catch {
  // No storage: nothing to clean.
}
installEventReceiver();
// The shell loaded the page anew after its web process ended: the program ran on, but what the
// page held unsaved went with it.
listen("tovik://page-reloaded", () => {
  const text = translate(preferencesStore.getState().language, "The window's page stopped and was loaded again. The accounts and bots kept running; what was typed and not saved is gone.");
  toastStore.getState().addToast(text, "info");
});
installBack();
// The stored language's way of writing numbers and dates holds from the first drawing on.
setLocale(preferencesStore.getState().language);
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
void reportReady();
