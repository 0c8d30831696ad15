// The passing notices: each shows for four seconds and stays listed in the activity feed.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { fill, translate } from "../text/i18n";
import { activityLine, type ActivityText } from "../text/activity";
import { anonymousName, type NameKind } from "../text/anonymous";
import { errorText } from "../transport/commands";
import { entryId, feedStore, type FeedStore } from "./activityFeed";
import type { PreferencesStore } from "./preferences";

export type ToastType = "success" | "error" | "info";

/** A button in the notice: what it says and what it does. */
export interface ToastAction {
  label: string;
  run: () => void;
}

/**
 * A notice that names somebody keeps its template and values, so the names are masked whenever
 * it is shown (the feed outlives a switch of the anonymous mode): `template` is the English
 * template, `params` its values and `names` those of them that are names, with their kind.
 */
export interface ToastParts {
  template?: string;
  /** A list of names is shown joined by ", ". */
  params?: Readonly<Record<string, string | readonly string[]>>;
  names?: Readonly<Record<string, NameKind>>;
  action?: ToastAction;
}

export interface Toast extends ToastParts {
  id: number;
  message: string;
  type: ToastType;
}

export interface ToastsState {
  toasts: Toast[];
  addToast(message: string, type?: ToastType, parts?: ToastParts): void;
  removeToast(id: number): void;
}

export type ToastsStore = StoreApi<ToastsState>;

export const TOAST_LIFETIME_MS = 4_000;
const FEED_CAP_TOASTS = 60;

export function createToasts(activity: FeedStore): ToastsStore {
  return createStore<ToastsState>()((set, get) => ({
    toasts: [],
    addToast(message, type = "info", parts = {}) {
      const id = entryId();
      const { template, params, names, action } = parts;
      const named = template !== undefined && params !== undefined;
      const line = named ? { template, params, ...(names ? { names } : {}) } : {};
      set((s) => ({ toasts: [...s.toasts, { id, message, type, ...line, ...(action ? { action } : {}) }] }));
      // The feed keeps a named notice as its template and values, like the program's own events.
      const entry = named ? { message: template, params, ...(names ? { names } : {}) } : { message };
      activity.getState().addEntries([{ id, type, time: Date.now(), ...entry }], FEED_CAP_TOASTS);
      setTimeout(() => get().removeToast(id), TOAST_LIFETIME_MS);
    },
    removeToast(id) {
      set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
    },
  }));
}

/**
 * The text of a notice or a feed entry in the language: a notice's names masked in anonymous mode,
 * a finished text as it is.
 */
export function toastLine(entry: ActivityText & { names?: Readonly<Record<string, NameKind>> }, language: string, anonymous: boolean): string {
  const { names, params } = entry;
  if (names === undefined || params === undefined) return activityLine(entry, language, anonymous);
  const shown = (value: unknown, kind: NameKind | undefined) =>
    kind === undefined ? String(value) : anonymousName(String(value), kind, anonymous);
  const filled = Object.fromEntries(
    Object.entries(params).map(([key, value]) => [key, Array.isArray(value) ? value.map((v) => shown(v, names[key])).join(", ") : shown(value, names[key])]),
  );
  return fill(translate(language, entry.message), filled);
}

/**
 * A notice naming somebody: shown in the language with the names masked as the mode is now, and
 * kept as its template and values.
 */
export function namedToast(
  to: ToastsStore,
  preferences: PreferencesStore,
  template: string,
  type: ToastType,
  params: Readonly<Record<string, string | readonly string[]>>,
  names: Readonly<Record<string, NameKind>>,
): void {
  const { language, anonymousMode } = preferences.getState();
  to.getState().addToast(toastLine({ message: template, params, names }, language, anonymousMode), type, { template, params, names });
}

/** An error toast of a template's text in the language, its "{error}" filled with the failure's text. */
export function toastFailure(to: ToastsStore, language: string, template: string, error: unknown): void {
  to.getState().addToast(fill(translate(language, template), { error: errorText(error) }), "error");
}

export const toastStore = createToasts(feedStore);

export function useToasts<T>(selector: (state: ToastsState) => T): T {
  return useStore(toastStore, selector);
}
