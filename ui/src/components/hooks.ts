// What every game page reads from the store, and its polling: a reply that arrives after the page
// left or the character changed is dropped.

import { useCallback, useEffect, useRef, useState } from "react";
import { anonymousName, type NameKind } from "../lib/text/anonymous";
import { callCommand, errorText, type Reply, type TypedCommand } from "../lib/transport/commands";
import { everyWhileVisible } from "../lib/state/everyWhileVisible";
import { translate } from "../lib/text/i18n";
import { usePreferences } from "../lib/state/preferences";
import { useServerData, type GameState } from "../lib/state/serverData";
import type { Json } from "../lib/game/common";

export function useT(): (key: string) => string {
  const language = usePreferences((s) => s.language);
  return useCallback((key: string) => translate(language, key), [language]);
}

export function useMask(): (name: unknown, kind?: NameKind) => string {
  const on = usePreferences((s) => s.anonymousMode);
  return useCallback((name: unknown, kind: NameKind = "player") => anonymousName(typeof name === "string" ? name : "", kind, on), [on]);
}

export const useGameState = (): GameState | null => useServerData((s) => s.gameState);
export const useSelected = (): number | null => useServerData((s) => s.selectedCharacter);

/** Redraws every `ms` so countdowns run; answers the current time. */
export function useNow(ms = 1_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

export type PollOptions = { enabled?: boolean; clearOnFailure?: boolean; args?: Json; asksAgainOn?: string };

export interface Polled<T> {
  reply: T | undefined;
  /** The last call's failure text, "" after a success. */
  error: string;
  /** Asks again now; the answer is dropped when the character changed meanwhile. */
  reload: () => void;
}

/**
 * Calls `command` with the selected character's index at once and every `ms` while the document is
 * visible (`ms` 0: once), and again whenever `asksAgainOn` changes. A failure keeps the last reply
 * unless `clearOnFailure`. A typed command's reply has its generated type.
 */
export function usePolled<K extends TypedCommand>(command: K, ms: number, options?: PollOptions): Polled<Reply<K>>;
export function usePolled<T = Json>(command: string, ms: number, options?: PollOptions): Polled<T>;
export function usePolled(
  command: string,
  ms: number,
  { enabled = true, clearOnFailure = false, args = {}, asksAgainOn = "" }: PollOptions = {},
): Polled<unknown> {
  const index = useSelected();
  const [reply, setReply] = useState<unknown>(undefined);
  const [error, setError] = useState("");
  const generation = useRef(0);
  const argsText = JSON.stringify(args);
  const load = useRef<() => void>(() => {});

  // A new character or command starts empty; asking again for the same keeps what is shown.
  useEffect(() => {
    setReply(undefined);
    setError("");
  }, [command, index]);

  useEffect(() => {
    const mine = ++generation.current;
    if (!enabled || index === null) {
      load.current = () => {};
      return;
    }
    const call = () => {
      callCommand<unknown>(command, { index, ...(JSON.parse(argsText) as Json) }).then(
        (value) => {
          if (generation.current !== mine) return;
          setReply(value);
          setError("");
        },
        (failure: unknown) => {
          if (generation.current !== mine) return;
          if (clearOnFailure) setReply(undefined);
          setError(errorText(failure));
        },
      );
    };
    load.current = call;
    call();
    const stop = ms > 0 ? everyWhileVisible(call, ms) : () => {};
    return () => {
      generation.current++;
      stop();
    };
  }, [command, ms, enabled, clearOnFailure, index, argsText, asksAgainOn]);

  return { reply, error, reload: useCallback(() => load.current(), []) };
}

const stateVersions = new WeakMap<object, number>();
let lastVersion = 0;

/** A number that changes whenever the store holds a new game-state view. */
export function useGameStateVersion(): number {
  const state = useServerData((s) => s.gameState);
  if (!state) return 0;
  let version = stateVersions.get(state);
  if (version === undefined) stateVersions.set(state, (version = ++lastVersion));
  return version;
}

/** A game table loaded once for the page; undefined until it arrives (or when it cannot be read). */
export function useGameTable<T>(load: () => Promise<T | undefined>): T | undefined {
  const [table, setTable] = useState<T | undefined>(undefined);
  useEffect(() => {
    let current = true;
    void load().then((loaded) => {
      if (current) setTable(loaded);
    });
    return () => {
      current = false;
    };
  }, [load]);
  return table;
}
