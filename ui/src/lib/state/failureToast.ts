// A failure of something the user asked for, as an error toast: the text says what did not happen,
// the failure says why. For the places that have no toast of their own.

import { translate } from "../text/i18n";
import { errorText } from "../transport/commands";
import { appStore } from "./store";

export const failureToast =
  (what: string) =>
  (error: unknown): void => {
    const state = appStore.getState();
    state.addToast(`${translate(state.language, what)}: ${errorText(error)}`, "error");
  };
