// A failure of something the user asked for, as an error toast: the text says what did not happen,
// the failure says why. For the places that have no toast of their own.

import { translate } from "../text/i18n";
import { errorText } from "../transport/commands";
import { preferencesStore } from "./preferences";
import { toastStore } from "./toasts";

export const failureToast =
  (what: string) =>
  (error: unknown): void => {
    toastStore.getState().addToast(`${translate(preferencesStore.getState().language, what)}: ${errorText(error)}`, "error");
  };
