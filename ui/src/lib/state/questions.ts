// The page's own questions: a yes-or-no or a line of text, asked in the page's dialog rather than
// the web view's native box, and answered through a promise. One shows at a time, oldest first.

import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";

export interface QuestionOptions {
  /** The yes button's label (an English text, translated when shown); "OK" by default. */
  yes?: string;
  /** A yes that destroys something is drawn as a danger. */
  danger?: boolean;
}

export interface Question extends QuestionOptions {
  id: number;
  /** The question as shown (already translated); its line breaks are kept. */
  text: string;
  /** Whether it asks for a line of text. */
  input: boolean;
  /** Takes the answer: true or false, the typed text, or null for no. */
  answer(value: boolean | string | null): void;
}

export const questionStore = createStore<{ questions: Question[] }>()(() => ({ questions: [] }));
export const useQuestions = <T,>(pick: (s: { questions: Question[] }) => T) => useStore(questionStore, pick);

let lastId = 0;

function put(text: string, input: boolean, options: QuestionOptions, settle: (value: boolean | string | null) => void) {
  const id = ++lastId;
  const answer = (value: boolean | string | null) => {
    questionStore.setState((s) => ({ questions: s.questions.filter((q) => q.id !== id) }));
    settle(value);
  };
  questionStore.setState((s) => ({ questions: [...s.questions, { ...options, id, text, input, answer }] }));
}

/** Asks a yes-or-no question; true only for yes. */
export function ask(text: string, options: QuestionOptions = {}): Promise<boolean> {
  return new Promise((resolve) => put(text, false, options, (value) => resolve(value === true)));
}

/** Asks for a line of text; null when the user says no. */
export function askText(text: string, options: QuestionOptions = {}): Promise<string | null> {
  return new Promise((resolve) => put(text, true, options, (value) => resolve(typeof value === "string" ? value : null)));
}
