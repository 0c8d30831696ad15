// The automatic login at start and its retries for the accounts still out: after 30 s, then while
// some stay out after 60 s, 120 s and every 300 s; none left out (or a failure) ends the chain.

export const RETRY_DELAYS_MS = [30_000, 60_000, 120_000, 300_000] as const;

interface AutoLoginStore {
  getState(): {
    isLoggedIn: boolean;
    appSettings: Record<string, unknown>;
    autoLoginAll(): Promise<void>;
    catchUpOnAccountsStillOut(): Promise<number>;
  };
}

/** Runs once per page; answers a function that ends the retry chain. */
export function startAutoLogin(store: AutoLoginStore): () => void {
  const state = store.getState();
  if (state.appSettings.auto_login_on_startup !== true) return () => {};
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const schedule = (attempt: number) => {
    const delay = RETRY_DELAYS_MS[Math.min(attempt, RETRY_DELAYS_MS.length - 1)];
    timer = setTimeout(async () => {
      if (stopped || store.getState().appSettings.auto_login_on_startup !== true) return;
      const stillOut = await store.getState().catchUpOnAccountsStillOut();
      if (stillOut > 0 && !stopped) schedule(attempt + 1);
    }, delay);
  };
  void (async () => {
    if (!state.isLoggedIn) await state.autoLoginAll();
    if (!stopped) schedule(0);
  })();
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}
