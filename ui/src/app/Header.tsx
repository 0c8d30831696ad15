import { useCallback, useEffect, useRef, useState } from "react";
import { taskName } from "../lib/text/names";
import { useShallow } from "zustand/react/shallow";
import { pushCloser } from "../lib/state/backStack";
import { useAppStore } from "../lib/state/store";
import { anonymousName } from "../lib/text/anonymous";
import { formatNumber, LANGUAGES, translate } from "../lib/text/i18n";
import { headerTask } from "./headerTask";

/** Closes a pop-over on a press outside `box` while `open`. */
function useOutsidePress(box: React.RefObject<HTMLElement | null>, open: boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close();
    };
    document.addEventListener("pointerdown", press);
    return () => document.removeEventListener("pointerdown", press);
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
  const language = useAppStore((s) => s.language);
  const setLanguage = useAppStore((s) => s.setLanguage);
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
          {LANGUAGES.map((l) => (
            <li key={l.code}>
              <button
                type="button"
                role="option"
                aria-selected={l.code === language}
                data-lang={l.code}
                className={l.code === language ? "current" : undefined}
                onClick={() => {
                  setLanguage(l.code);
                  setOpen(false);
                }}
              >
                <span className="flag">{l.flag}</span> <span className="code">{l.code.toUpperCase()}</span> {l.name}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** The switches the header shows on the right, and the narrow screen's "More" menu holds. */
function Switches({ selected }: { selected: number | null }) {
  const language = useAppStore((s) => s.language);
  const theme = useAppStore((s) => s.theme);
  const anonymous = useAppStore((s) => s.anonymousMode);
  const actions = useAppStore(
    useShallow((s) => ({
      toggleTheme: s.toggleTheme, setAnonymousMode: s.setAnonymousMode, reconnect: s.reconnectCharacter,
      logout: s.logout,
    })),
  );
  const t = (key: string) => translate(language, key);
  return (
    <>
      <LanguageChooser />
      <button type="button" className="theme-switch" aria-pressed={theme === "light"} title={t(theme === "light" ? "Light" : "Dark")} onClick={() => actions.toggleTheme()}>
        {t("Theme")}
      </button>
      <button
        type="button"
        className="anon-switch"
        aria-pressed={anonymous}
        title={t("Anonymous mode hides character, guild and account names")}
        onClick={() => actions.setAnonymousMode(!anonymous)}
      >
        {anonymous ? t("Anonymous: on") : t("Anonymous: off")}
      </button>
      {selected !== null && (
        <>
          <button type="button" className="reconnect" onClick={() => void actions.reconnect(selected)}>
            {t("Reconnect")}
          </button>
          <button type="button" className="logout" onClick={() => void actions.logout(selected)}>
            {t("Logout")}
          </button>
        </>
      )}
    </>
  );
}

function MoreMenu({ selected }: { selected: number | null }) {
  const language = useAppStore((s) => s.language);
  const { open, setOpen, box } = usePopover(true);
  return (
    <div className="more-menu" ref={box}>
      <button type="button" className="more-button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {translate(language, "More")}
      </button>
      {open && (
        <div className="more-list" role="menu">
          <Switches selected={selected} />
        </div>
      )}
    </div>
  );
}

/** The character chooser: a pop-over (not a native list) so the back button can close it. */
function CharacterChooser() {
  const language = useAppStore((s) => s.language);
  const characters = useAppStore((s) => s.characters);
  const selected = useAppStore((s) => s.selectedCharacter);
  const anonymous = useAppStore((s) => s.anonymousMode);
  const selectCharacter = useAppStore((s) => s.selectCharacter);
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

export function Header({ narrow, openDrawer }: { narrow: boolean; openDrawer: () => void }) {
  const language = useAppStore((s) => s.language);
  const selected = useAppStore((s) => s.selectedCharacter);
  const running = useAppStore((s) => (s.selectedCharacter !== null ? s.botStatuses[s.selectedCharacter] === "Running" : false));
  const botTask = useAppStore((s) => (s.selectedCharacter !== null ? s.currentTasks[s.selectedCharacter] : undefined));
  const tavernAction = useAppStore((s) => s.accountOverviews.find((row) => row.index === s.selectedCharacter)?.tavern_action);
  const queueLength = useAppStore((s) => s.queueLength);
  const loadingState = useAppStore((s) => s.loadingState);
  const refreshGameState = useAppStore((s) => s.refreshGameState);
  const t = (key: string) => translate(language, key);
  const task = headerTask(botTask, tavernAction);

  return (
    <header className="header">
      {narrow && (
        <button type="button" className="menu-button" aria-label={t("Menu")} onClick={openDrawer}>
          ☰
        </button>
      )}
      <CharacterChooser />
      {running && task && <span className="header-task">{taskName(t(task))}</span>}
      {queueLength > 0 && (
        <span className="header-queue">
          {t("Queue")}: {formatNumber(queueLength)}
        </span>
      )}
      <span className="header-spacer" />
      <button type="button" className={loadingState ? "refresh spinning" : "refresh"} onClick={() => void refreshGameState()}>
        {t("Refresh")}
      </button>
      {narrow ? <MoreMenu selected={selected} /> : <Switches selected={selected} />}
    </header>
  );
}
