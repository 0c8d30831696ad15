// Runs a function every `ms` while the page is visible: hidden, the timer stops; visible again,
// the function runs at once and the timer restarts. Outside a document it is a plain interval.

export function everyWhileVisible(fn: () => void, ms: number, doc: Document | undefined = globalThis.document): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const start = () => {
    if (timer === undefined) timer = setInterval(fn, ms);
  };
  const stop = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  if (!doc) {
    start();
    return stop;
  }
  const onVisibility = () => {
    if (doc.visibilityState === "hidden") {
      stop();
    } else {
      fn();
      start();
    }
  };
  if (doc.visibilityState !== "hidden") start();
  doc.addEventListener("visibilitychange", onVisibility);
  return () => {
    stop();
    doc.removeEventListener("visibilitychange", onVisibility);
  };
}
