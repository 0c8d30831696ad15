// The native back button's page global: `__tovikBack()` closes the most recently opened overlay
// (drawer, character chooser, "More" menu) and answers true, or answers false when none is open.

const closers: Array<() => void> = [];

/** Registers a closer while an overlay is open; answers the function that unregisters it. */
export function pushCloser(close: () => void): () => void {
  closers.push(close);
  return () => {
    const at = closers.lastIndexOf(close);
    if (at >= 0) closers.splice(at, 1);
  };
}

export function goBack(): boolean {
  const close = closers.pop();
  if (!close) return false;
  close();
  return true;
}

export function installBack(scope: Record<string, unknown> = globalThis as never): void {
  scope.__tovikBack = goBack;
}
