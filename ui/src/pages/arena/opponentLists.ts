// The favourite and never-attack lists: each name sits on at most one of them, and names match
// after trimming and without regard to case.

export type OpponentList = "arena_favorite_chars" | "arena_never_attack";
export type OpponentLists = Record<OpponentList, string[]>;

const PARTNER: Record<OpponentList, OpponentList> = {
  arena_favorite_chars: "arena_never_attack",
  arena_never_attack: "arena_favorite_chars",
};

const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function isListed(names: readonly string[] | undefined, name: string): boolean {
  return (names ?? []).some((entry) => same(entry, name));
}

/** Both lists after toggling `name` on `which`: off when there, else on and off the partner. */
export function toggleListed(lists: OpponentLists, which: OpponentList, name: string): OpponentLists {
  const partner = PARTNER[which];
  const own = lists[which] ?? [];
  if (isListed(own, name)) {
    return { [which]: own.filter((entry) => !same(entry, name)), [partner]: [...(lists[partner] ?? [])] } as OpponentLists;
  }
  return {
    [which]: [...own, name.trim()],
    [partner]: (lists[partner] ?? []).filter((entry) => !same(entry, name)),
  } as OpponentLists;
}
