// The dashboard's polling: the interval follows the page's visibility and whether a bot runs; on
// every change (and when the page becomes visible again) the state refreshes at once.

import { pollIntervals } from "../state/frame";
import type { ServerDataState } from "../state/serverData";

interface PollTarget {
  getState(): ServerDataState;
  subscribe(listener: (state: ServerDataState, previous: ServerDataState) => void): () => void;
}

const anyRunning = (state: ServerDataState) => Object.values(state.botStatuses).some((s) => s === "Running");

export function startPolling(store: PollTarget, doc: Document | undefined = globalThis.document): () => void {
  let pollTimer: ReturnType<typeof setInterval> | undefined;
  let statusTimer: ReturnType<typeof setInterval> | undefined;
  let current = { poll: 0, status: 0 };
  let selected = store.getState().selectedCharacter;
  const visible = () => doc?.visibilityState !== "hidden";

  const restart = (refreshNow: boolean, statusToo: boolean) => {
    const actions = store.getState();
    current = pollIntervals(visible(), anyRunning(actions));
    if (pollTimer !== undefined) clearInterval(pollTimer);
    if (refreshNow) {
      void actions.refreshGameState();
      void actions.refreshCurrentTask();
      void actions.refreshAccountOverviews();
    }
    pollTimer = setInterval(() => {
      void store.getState().poll();
      void store.getState().refreshAccountOverviews();
    }, current.poll);
    if (statusToo) {
      if (statusTimer !== undefined) clearInterval(statusTimer);
      const refreshStatus = () => {
        void store.getState().refreshBotStatus();
        void store.getState().refreshAllCurrentTasks();
      };
      refreshStatus();
      statusTimer = setInterval(refreshStatus, current.status);
    }
  };

  restart(true, true);
  const unsubscribe = store.subscribe((state) => {
    const next = pollIntervals(visible(), anyRunning(state));
    if (state.selectedCharacter !== selected) {
      selected = state.selectedCharacter;
      restart(true, false);
    } else if (next.poll !== current.poll) {
      restart(true, true);
    }
  });
  const onVisibility = () => restart(true, true);
  doc?.addEventListener("visibilitychange", onVisibility);
  return () => {
    unsubscribe();
    doc?.removeEventListener("visibilitychange", onVisibility);
    if (pollTimer !== undefined) clearInterval(pollTimer);
    if (statusTimer !== undefined) clearInterval(statusTimer);
  };
}
