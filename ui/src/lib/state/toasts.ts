// The passing notices: each shows for four seconds and stays listed in the activity feed.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { fill, translate } from "../text/i18n";
import { errorText } from "../transport/commands";
import { entryId, feedStore, type FeedStore } from "./activityFeed";

export type ToastType = "success" | "error" | "info";

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}

export interface ToastsState {
  toasts: Toast[];
  addToast(message: string, type?: ToastType): void;
  removeToast(id: number): void;
}

export type ToastsStore = StoreApi<ToastsState>;

export const TOAST_LIFETIME_MS = 4_000;
const FEED_CAP_TOASTS = 60;

export function createToasts(activity: FeedStore): ToastsStore {
  return createStore<ToastsState>()((set, get) => ({
    toasts: [],
    addToast(message, type = "info") {
      const id = entryId();
      set((s) => ({ toasts: [...s.toasts, { id, message, type }] }));
      activity.getState().addEntries([{ id, message, type, time: Date.now() }], FEED_CAP_TOASTS);
      setTimeout(() => get().removeToast(id), TOAST_LIFETIME_MS);
    },
    removeToast(id) {
      set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
    },
  }));
}

/** An error toast of a template's text in the language, its "{error}" filled with the failure's text. */
export function toastFailure(to: ToastsStore, language: string, template: string, error: unknown): void {
  to.getState().addToast(fill(translate(language, template), { error: errorText(error) }), "error");
}

export const toastStore = createToasts(feedStore);

export function useToasts<T>(selector: (state: ToastsState) => T): T {
  return useStore(toastStore, selector);
}
