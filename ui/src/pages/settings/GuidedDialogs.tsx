// The quick setup and the settings wizard: one question at a time, then a review of what the
// answers change. Nothing is written before the last button.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { useServerData } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import type { BotConfig } from "../../lib/settings/botDefaults";
import {
  answered, optionByKey, QUICK_QUESTIONS, quickChanges, quickSetupResult, skipped, WIZARD_QUESTIONS, wizardChanges,
  type Answers, type Question,
} from "./guided";
import { profiles } from "./profileActions";
import { change, useT } from "../../components/SettingsControls";
import { settingsStore } from "../../lib/settings/settingsStore";
import { formatNumber } from "../../lib/text/i18n";
import { countWord } from "../../lib/text/format";
import { Dialog } from "../../components/Dialog";

// A chosen option shows as chosen for a moment before the next question.
const NEXT_QUESTION_MS = 140;

function finish(t: (text: string) => string, count: number) {
  const toast = toastStore.getState().addToast;
  if (count === 0) toast(t("Nothing to change: your settings already match those answers"), "info");
  else toast(`${t("Applied")} ${formatNumber(count)} ${t("settings")}`, "success");
}

function QuestionView({ question, answers, onPick }: { question: Question; answers: Answers; onPick: (value: string) => void }) {
  const t = useT();
  const answer = answers[question.id];
  const chosen = (value: string) => (Array.isArray(answer) ? answer.includes(value) : answer === value);
  return (
    <div className="guided-question" data-question={question.id}>
      <h4>{t(question.question)}</h4>
      {question.multiple && <p className="control-note">{t("Tick everything that applies. Anything left unticked is switched off.")}</p>}
      {question.options.map(([value, label], i) => (
        <button type="button" key={value} data-option={value} aria-pressed={chosen(value)} onClick={() => onPick(value)}>
          <kbd>{formatNumber(i + 1)}</kbd> {t(label)}
        </button>
      ))}
    </div>
  );
}

function QuestionFooter({ step, count, skip, nextDisabled, setStep, onSkip }: {
  step: number; count: number; skip: string; nextDisabled: boolean; setStep: (step: number) => void; onSkip: () => void;
}) {
  const t = useT();
  return (
    <footer>
      <button type="button" disabled={step === 0} onClick={() => setStep(step - 1)}>{t("Back")}</button>
      <button type="button" onClick={() => { onSkip(); setStep(step + 1); }}>{t(skip)}</button>
      <button type="button" disabled={nextDisabled} onClick={() => setStep(step + 1)}>{t(step === count - 1 ? "Review" : "Next")}</button>
    </footer>
  );
}

function GuidedFrame({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  const t = useT();
  return (
    <Dialog label={t(title)} onClose={onClose} className="guided-dialog">
      <header>
        <h3>{t(title)}</h3>
        <button type="button" aria-label={t("Close")} onClick={onClose}>✕</button>
      </header>
      {children}
    </Dialog>
  );
}

/** A dialog's answers and the question shown; past the last question comes the review (null). */
function useQuestions(questions: readonly Question[]) {
  const working = useServerData((s) => s.botConfig);
  const [answers, setAnswers] = useState<Answers>({});
  const [step, setStep] = useState(0);
  const count = questions.length;
  return { working, answers, setAnswers, step, setStep, count, question: step < count ? questions[step] : null };
}

/** The quick setup: seven questions, every key gets a value. */
export function QuickSetup({ onClose }: { onClose: () => void }) {
  const t = useT();
  const { working, answers, setAnswers, step, setStep, count, question } = useQuestions(QUICK_QUESTIONS);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const pick = (value: string) => {
    setAnswers((a) => answered(a, question!, value));
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setStep((s) => Math.min(s + 1, count)), NEXT_QUESTION_MS);
  };
  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => {
    if (question === null) return;
    const onKey = (e: KeyboardEvent) => {
      const value = optionByKey(question, e);
      if (value !== null) pick(value);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
  const result = quickSetupResult(answers);
  const changes = quickChanges(working, result);
  const apply = (all: boolean) => {
    // Nothing is written, nor said to be, while the settings shown are not this character's.
    if (!settingsStore.getState().writable()) return;
    if (all) void profiles.applyConfigToAllCharacters(result);
    else if (changes.count > 0) change(result);
    finish(t, changes.count);
    onClose();
  };
  return (
    <GuidedFrame title="Quick setup" onClose={onClose}>
      <p className="guided-line">{question !== null ? `${t("Question")} ${formatNumber(step + 1)} ${t("of")} ${formatNumber(count)}` : t("Your answers")}</p>
      <div className="guided-steps">
        {[...QUICK_QUESTIONS, null].map((q, i) => (
          <button type="button" key={q?.id ?? "review"} aria-current={i === step} className={q !== null && answers[q.id] !== undefined ? "answered" : ""}
            aria-label={q !== null ? t(q.question) : t("Your answers")} onClick={() => setStep(i)} />
        ))}
      </div>
      {question !== null ? (
        <>
          <QuestionView question={question} answers={answers} onPick={pick} />
          <QuestionFooter step={step} count={count} skip="Skip: use the suggested answer" nextDisabled={false} setStep={setStep}
            onSkip={() => setAnswers(skipped(answers, question.id))} />
        </>
      ) : (
        <div className="guided-review">
          <p className="control-note">{t("Every setting gets a value, including the ones nothing asked you about. Press an answer to change it.")}</p>
          {QUICK_QUESTIONS.map((q, i) => {
            const own = answers[q.id];
            const value = typeof own === "string" ? own : q.suggested!;
            const label = q.options.find(([v]) => v === value)?.[1] ?? value;
            return (
              <button type="button" key={q.id} className="review-row" data-question={q.id} onClick={() => setStep(i)}>
                {t(q.question)}: {t(label)}{own === undefined && ` · ${t("suggested")}`}
              </button>
            );
          })}
          {changes.count === 0 ? (
            <p>{t("Nothing to change: your settings already match those answers.")}</p>
          ) : (
            <div className="change-preview">
              {formatNumber(changes.count)} {t(countWord(changes.count, "setting would change", "settings would change"))} <button type="button" onClick={() => setOpen(!open)}>{t(open ? "Hide" : "Show")}</button>
              {open && changes.groups.map((g) => (
                <div key={g.id} data-area={g.id}>
                  <h5>{t(g.label)} · {formatNumber(g.rows.length)}</h5>
                  <ul>{g.rows.map((r) => <li key={r.key}>{t(r.label)}: {t(r.from)} → {t(r.to)}</li>)}</ul>
                </div>
              ))}
            </div>
          )}
          <footer>
            <button type="button" onClick={() => apply(true)}>{t("All characters")}</button>
            <button type="button" data-action="this-character" onClick={() => apply(false)}>{t(changes.count === 0 ? "Close" : "Set this character up")}</button>
          </footer>
        </div>
      )}
    </GuidedFrame>
  );
}

/** The settings wizard: seventeen questions; only the answered ones write their keys. */
export function SettingsWizard({ onClose }: { onClose: () => void }) {
  const t = useT();
  const { working, answers, setAnswers, step, setStep, count, question } = useQuestions(WIZARD_QUESTIONS);
  const answeredCount = WIZARD_QUESTIONS.filter((q) => answers[q.id] !== undefined).length;
  const { rows, result } = wizardChanges(working, answers);
  const apply = () => {
    if (!settingsStore.getState().writable()) return;
    if (rows.length > 0) change(result as BotConfig);
    finish(t, rows.length);
    onClose();
  };
  return (
    <GuidedFrame title="Settings Wizard" onClose={onClose}>
      <p className="guided-line">
        {question !== null
          ? `${t("Question")} ${formatNumber(step + 1)} ${t("of")} ${formatNumber(count)} · ${formatNumber(answeredCount)} ${t("answered")}`
          : t("Last step: nothing has been changed yet")}
      </p>
      <progress max={count} value={step} />
      {question !== null ? (
        <>
          <QuestionView question={question} answers={answers} onPick={(value) => setAnswers(answered(answers, question, value))} />
          <QuestionFooter step={step} count={count} skip="Skip: leave this as it is" nextDisabled={answers[question.id] === undefined}
            setStep={setStep} onSkip={() => setAnswers(skipped(answers, question.id))} />
        </>
      ) : (
        <div className="guided-review">
          <h4>{t("What this will change")}</h4>
          <p className="control-note">{t("Everything else keeps the value you already had. The wizard only writes what your answers decide.")}</p>
          {rows.length === 0 ? (
            <p>{t("Nothing to change: your settings already match those answers.")}</p>
          ) : (
            <ul>{rows.map((r) => <li key={r.key} data-key={r.key}>{r.label}: {t(r.from)} → {t(r.to)}</li>)}</ul>
          )}
          <footer>
            <button type="button" onClick={() => setStep(count - 1)}>{t("Back")}</button>
            <button type="button" data-action="apply" onClick={apply}>{rows.length === 0 ? t("Close") : `${t("Apply")} ${formatNumber(rows.length)} ${t(countWord(rows.length, "change", "changes"))}`}</button>
          </footer>
        </div>
      )}
    </GuidedFrame>
  );
}
