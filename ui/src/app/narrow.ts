import { useEffect, useState } from "react";

// Below this width the side bar becomes a drawer and the header's switches move into "More".
const NARROW_QUERY = "(max-width: 767px)";

export function useNarrow(): boolean {
  const query = () => globalThis.matchMedia?.(NARROW_QUERY);
  const [narrow, setNarrow] = useState(() => query()?.matches ?? false);
  useEffect(() => {
    const list = query();
    if (!list) return;
    const changed = () => setNarrow(list.matches);
    changed();
    list.addEventListener("change", changed);
    return () => list.removeEventListener("change", changed);
  }, []);
  return narrow;
}
