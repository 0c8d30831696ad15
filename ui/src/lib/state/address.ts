// The open page, and within it the open tab, stand in the address (its part after "#"), so a page
// loaded again at that address opens them again.

function parts(): URLSearchParams {
  return new URLSearchParams((globalThis.location?.hash ?? "").replace(/^#/, ""));
}

/** A value the address holds, or null. */
export function inAddress(name: string): string | null {
  return parts().get(name);
}

/** Sets the values in the address without a new history entry; null removes one. */
export function putInAddress(values: Readonly<Record<string, string | null>>): void {
  if (!globalThis.location || !globalThis.history) return;
  const params = parts();
  for (const [name, value] of Object.entries(values)) {
    if (value === null) params.delete(name);
    else params.set(name, value);
  }
  globalThis.history.replaceState(globalThis.history.state, "", `${globalThis.location.pathname}${globalThis.location.search}#${params}`);
}
