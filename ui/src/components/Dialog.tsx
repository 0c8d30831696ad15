// The page's one dialog frame, shared by every dialog and question: a backdrop that a press beside
// the card closes, Escape that closes the topmost dialog wherever the focus is, the focus taken
// into the card on opening, kept inside by Tab and given back to where it was on closing.

import { useEffect, useRef, useState, type HTMLAttributes, type ReactNode } from "react";
import { pushCloser } from "../lib/state/backStack";
import { useQuestions, type Question } from "../lib/state/questions";
import { usePreferences } from "../lib/state/preferences";
import { translate } from "../lib/text/i18n";
import "./pages.css";

const FOCUSABLE = "a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex='-1'])";

// Open dialogs, oldest first: only the topmost answers a key.
const open: object[] = [];

const controlsOf = (card: HTMLElement) => [...card.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.closest("[hidden]") === null);

// WebKitGTK names Shift+Tab's key (GTK's ISO_Left_Tab) "Unidentified"; its code and key code
// still say Tab.
const isTab = (e: KeyboardEvent) => e.key === "Tab" || (e.key === "Unidentified" && (e.code === "Tab" || e.keyCode === 9));

function keepFocusInside(e: KeyboardEvent, card: HTMLElement) {
  const controls = controlsOf(card);
  const at = document.activeElement;
  if (controls.length === 0) {
    e.preventDefault();
    card.focus();
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (!card.contains(at) || (e.shiftKey ? at === first || at === card : at === last)) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  }
}

export type DialogProps = {
  /** The dialog's name for assistive technology (already translated). */
  label: string;
  onClose: () => void;
  className?: string;
  children: ReactNode;
} & Omit<HTMLAttributes<HTMLDivElement>, "className" | "children" | "role">;

export function Dialog({ label, onClose, className, children, ...rest }: DialogProps) {
  const card = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  // Taken while rendering: a control of the card with autoFocus has the focus before any effect runs.
  const [opener] = useState(() => (typeof document === "undefined" ? null : (document.activeElement as HTMLElement | null)));
  useEffect(() => {
    const me = {};
    open.push(me);
    const el = card.current!;
    if (!el.contains(document.activeElement)) (controlsOf(el)[0] ?? el).focus();
    const onKey = (e: KeyboardEvent) => {
      if (open[open.length - 1] !== me) return;
      if (e.key === "Escape") {
        e.preventDefault();
        close.current();
      } else if (isTab(e)) keepFocusInside(e, el);
    };
    document.addEventListener("keydown", onKey);
    const offBack = pushCloser(() => close.current());
    return () => {
      document.removeEventListener("keydown", onKey);
      offBack();
      open.splice(open.indexOf(me), 1);
      if (opener?.isConnected) opener.focus();
    };
  }, [opener]);
  return (
    <div className="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={card} className={className ? `panel dialog ${className}` : "panel dialog"} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1} {...rest}>
        {children}
      </div>
    </div>
  );
}

function QuestionDialog({ question }: { question: Question }) {
  const language = usePreferences((s) => s.language);
  const t = (words: string) => translate(language, words);
  const [text, setText] = useState("");
  const say = (yes: boolean) => question.answer(question.input ? (yes ? text : null) : yes);
  return (
    <Dialog label={question.text} onClose={() => say(false)} className="question-dialog" data-question="">
      <p className="question-text">{question.text}</p>
      {question.input && (
        <input type="text" autoFocus value={text} onChange={(e) => setText(e.target.value)} onKeyDown={(e) => e.key === "Enter" && say(true)} />
      )}
      <div className="dialog-buttons">
        <button type="button" autoFocus={!question.input} onClick={() => say(false)}>{t("Cancel")}</button>
        <button type="button" className={question.danger ? "danger" : "primary"} onClick={() => say(true)}>{t(question.yes ?? "OK")}</button>
      </div>
    </Dialog>
  );
}

/** Shows the oldest open question of the page in the dialog frame. */
export function Questions() {
  const question = useQuestions((s) => s.questions[0]);
  return question ? <QuestionDialog key={question.id} question={question} /> : null;
}
