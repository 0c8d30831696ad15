import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { taskName } from "../lib/text/names";
import { useShallow } from "zustand/react/shallow";
import { pushCloser } from "../lib/state/backStack";
import { useLoginFlows } from "../lib/state/loginFlows";
import { usePreferences } from "../lib/state/preferences";
import { selectTask, useServerData } from "../lib/state/serverData";
import { anonymousName } from "../lib/text/anonymous";
import { fill, formatNumber, languageIncluded, LANGUAGES, translate } from "../lib/text/i18n";

/** Closes a pop-over on a press outside `box` or on Escape while `open`. */
function useOutsidePress(box: React.RefObject<HTMLElement | null>, open: boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    document.addEventListener("pointerdown", press);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("pointerdown", press);
      document.removeEventListener("keydown", key);
    };
  }, [box, open, close]);
}

/** A pop-over's open state and its box; `onBackStack` lets the back button close it. */
function usePopover(onBackStack: boolean) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement | null>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(box, open, close);
  useEffect(() => (open && onBackStack ? pushCloser(close) : undefined), [open, onBackStack, close]);
  return { open, setOpen, box };
}

export function LanguageChooser() {
  const language = usePreferences((s) => s.language);
  const setLanguage = usePreferences((s) => s.setLanguage);
  const { open, setOpen, box } = usePopover(false);
  const current = LANGUAGES.find((l) => l.code === language) ?? LANGUAGES[0];
  return (
    <div className="language-chooser" ref={box}>
      <button
        type="button"
        className="language-button"
        title="Language / Sprache"
        aria-label="Language / Sprache"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span className="flag">{current.flag}</span> {language.toUpperCase()} ▾
      </button>
      {open && (
        <ul className="language-list" role="listbox" aria-label="Language / Sprache">
          {LANGUAGES.map((l) => {
            // Listed so the choice is known, but only a language whose table ships can be chosen.
            const included = languageIncluded(l.code);
            return (
              <li key={l.code}>
                <button
                  type="button"
                  role="option"
                  aria-selected={l.code === language}
                  aria-disabled={!included}
                  disabled={!included}
                  data-lang={l.code}
                  className={l.code === language ? "current" : undefined}
                  onClick={() => {
                    setLanguage(l.code);
                    setOpen(false);
                  }}
                >
                  <span className="flag">{l.flag}</span> <span className="code">{l.code.toUpperCase()}</span> {l.name}
                  {!included && <span className="not-included"> {translate(language, "(not included)")}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

// `closes`: an action whose outcome shows as a toast, which the open menu would cover.
type Control = { key: string; node: React.ReactNode; closes?: boolean };

/** The controls at the header's right end, in order; those that do not fit go into "More" from the last one on. */
function useTrailingControls(selected: number | null): Control[] {
  const language = usePreferences((s) => s.language);
  const theme = usePreferences((s) => s.theme);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const name = useServerData((s) => s.characters.find((c) => c.index === selected)?.username);
  const actions = {
    ...usePreferences(useShallow((s) => ({ toggleTheme: s.toggleTheme, setAnonymousMode: s.setAnonymousMode }))),
    ...useLoginFlows(useShallow((s) => ({ reconnect: s.reconnectCharacter, logout: s.logout }))),
  };
  const t = (key: string) => translate(language, key);
  const controls: Control[] = [
    { key: "language", node: <LanguageChooser /> },
    {
      key: "theme",
      node: (
        <button type="button" className="theme-switch" aria-pressed={theme === "light"} title={t(theme === "light" ? "Light" : "Dark")} onClick={() => actions.toggleTheme()}>
          {t("Theme")}
        </button>
      ),
    },
    {
      key: "anonymous",
      node: (
        <button
          type="button"
          className="anon-switch"
          aria-pressed={anonymous}
          title={t("Anonymous mode hides character, guild and account names")}
          onClick={() => actions.setAnonymousMode(!anonymous)}
        >
          {anonymous ? t("Anonymous: on") : t("Anonymous: off")}
        </button>
      ),
    },
  ];
  if (selected !== null) {
    const who = name === undefined ? "" : anonymousName(name, "player", anonymous);
    controls.push(
      {
        key: "reconnect",
        closes: true,
        node: (
          <button type="button" className="reconnect" title={fill(t("Reconnect {name}"), { name: who })} onClick={() => void actions.reconnect(selected)}>
            {t("Reconnect")}
          </button>
        ),
      },
      {
        key: "logout",
        closes: true,
        node: (
          <button type="button" className="logout" title={fill(t("Log out {name}"), { name: who })} onClick={() => void actions.logout(selected)}>
            {t("Logout")}
          </button>
        ),
      },
    );
  }
  return controls;
}

function MoreMenu({ controls }: { controls: Control[] }) {
  const language = usePreferences((s) => s.language);
  const { open, setOpen, box } = usePopover(true);
  return (
    <div className="more-menu" ref={box} data-slot="more">
      <button type="button" className="more-button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {translate(language, "More")}
      </button>
      {open && (
        <div className="more-list" role="menu">
          {controls.map((c) => (
            <div className="more-item" key={c.key} data-control={c.key} onClick={c.closes ? () => setOpen(false) : undefined}>
              {c.node}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

/**
 * How many of the header's trailing controls go into "More": measured, not guessed from a width,
 * so every control is either inside the header row or in the menu. The task line counts at its
 * smallest width, so it truncates before any control moves.
 */
function useOverflow(header: React.RefObject<HTMLElement | null>, keys: string[], all: boolean): number {
  const count = keys.length;
  const [hidden, setHidden] = useState(0);
  // Each control's width when it was last in the row, to know whether it fits back.
  const widths = useRef(new Map<string, number>());
  const fit = useCallback(() => {
    const row = header.current;
    if (!row) return;
    if (all) {
      setHidden(count);
      return;
    }
    const style = getComputedStyle(row);
    const gap = parseFloat(style.columnGap) || 0;
    let used = (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
    let items = 0;
    let more = 0;
    for (const child of Array.from(row.children) as HTMLElement[]) {
      if (child.classList.contains("header-spacer") || getComputedStyle(child).display === "none") continue;
      const width = child.getBoundingClientRect().width;
      if (child.dataset.control) widths.current.set(child.dataset.control, width);
      if (child.dataset.slot === "more") more = width;
      const task = child.classList.contains("header-task");
      used += task ? Math.min(width, parseFloat(getComputedStyle(child).minWidth) || 0) : width;
      items += 1;
    }
    used += gap * Math.max(0, items - 1);
    const free = row.clientWidth - used;
    setHidden((now) => {
      const shown = Math.min(now, count);
      if (free < -0.5) return Math.min(count, shown + 1);
      if (shown === 0) return 0;
      const back = widths.current.get(keys[count - shown]);
      // The last one back takes the place of "More" too.
      const freed = shown === 1 ? more + gap : 0;
      return back !== undefined && free + freed >= back + gap ? shown - 1 : shown;
    });
  }, [header, keys.join(" "), all]);
  useLayoutEffect(fit);
  useEffect(() => {
    const row = header.current;
    if (!row || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => fit());
    observer.observe(row);
    return () => observer.disconnect();
  }, [header, fit]);
  // The toasts stack below the header, never over its buttons.
  useLayoutEffect(() => {
    const row = header.current;
    if (!row) return;
    const root = document.documentElement.style;
    const place = () => root.setProperty("--header-bottom", `${Math.round(row.getBoundingClientRect().bottom)}px`);
    place();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(place) : null;
    observer?.observe(row);
    window.addEventListener("resize", place);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", place);
      root.removeProperty("--header-bottom");
    };
  }, [header]);
  return Math.min(hidden, count);
}

/** The character chooser: a pop-over (not a native list) so the back button can close it. */
function CharacterChooser() {
  const language = usePreferences((s) => s.language);
  const characters = useServerData((s) => s.characters);
  const selected = useServerData((s) => s.selectedCharacter);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const selectCharacter = useServerData((s) => s.selectCharacter);
  const { open, setOpen, box } = usePopover(true);
  const t = (key: string) => translate(language, key);
  const current = characters.find((c) => c.index === selected);
  return (
    <div className="character-chooser" ref={box}>
      <button
        type="button"
        className="character-button"
        aria-label={t("Select Character")}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {current === undefined ? t("Select Character") : anonymousName(current.username, "player", anonymous)} ▾
      </button>
      {open && (
        <ul className="character-list" role="listbox" aria-label={t("Select Character")}>
          {characters.map((c) => (
            <li key={c.index}>
              <button
                type="button"
                role="option"
                aria-selected={c.index === selected}
                data-index={c.index}
                className={c.index === selected ? "current" : undefined}
                onClick={() => {
                  setOpen(false);
                  void selectCharacter(c.index);
                }}
              >
                <span className="name">{anonymousName(c.username, "player", anonymous)}</span>{" "}
                <span className="server">{c.server_url}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** `onMore` learns which trailing controls are inside "More" (the keys), whenever that changes. */
export function Header({ narrow, openDrawer, onMore }: { narrow: boolean; openDrawer: () => void; onMore?: (keys: string[]) => void }) {
  const language = usePreferences((s) => s.language);
  const selected = useServerData((s) => s.selectedCharacter);
  const task = useServerData((s) => selectTask(s, s.selectedCharacter));
  const queueLength = useServerData((s) => s.queueLength);
  const loadingState = useServerData((s) => s.loadingState);
  const refreshGameState = useServerData((s) => s.refreshGameState);
  const t = (key: string) => translate(language, key);
  const row = useRef<HTMLElement | null>(null);
  const controls = useTrailingControls(selected);
  // Below the narrow width every switch lives in "More", as a phone shows it.
  const hidden = useOverflow(row, controls.map((c) => c.key), narrow);
  const inRow = controls.slice(0, controls.length - hidden);
  const inMore = controls.slice(controls.length - hidden);
  const moreKeys = inMore.map((c) => c.key).join(" ");
  useEffect(() => onMore?.(moreKeys === "" ? [] : moreKeys.split(" ")), [moreKeys, onMore]);
  const taskText = task ? taskName(t(task)) : "";

  return (
    <header className="header" ref={row}>
      {narrow && (
        <button type="button" className="menu-button" aria-label={t("Menu")} onClick={openDrawer}>
          ☰
        </button>
      )}
      <CharacterChooser />
      {taskText && (
        <span className="header-task" title={taskText}>
          {taskText}
        </span>
      )}
      {queueLength > 0 && (
        <span className="header-queue">
          {t("Queue")}: {formatNumber(queueLength)}
        </span>
      )}
      <span className="header-spacer" />
      <button type="button" className={loadingState ? "refresh spinning" : "refresh"} onClick={() => void refreshGameState()}>
        {t("Refresh")}
      </button>
      {inRow.map((c) => (
        <div className="header-control" key={c.key} data-control={c.key}>
          {c.node}
        </div>
      ))}
      {inMore.length > 0 && <MoreMenu controls={inMore} />}
    </header>
  );
}
