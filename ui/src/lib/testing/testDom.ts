// What the component tests share: mounting into the document, taking it all down again, and typing
// into a field the way a user does.
import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const roots: Root[] = [];

// Renders into a fresh element of the document; `unmountAll` removes it again.
export async function mount(element: ReactElement): Promise<{ host: HTMLElement; root: Root }> {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  roots.push(root);
  await act(async () => root.render(element));
  return { host, root };
}

export async function unmountAll() {
  for (const root of roots.splice(0)) await act(async () => root.unmount());
  document.body.replaceChildren();
}

// React tracks a field's value; a change it sees goes through the native setter.
export async function typeInto(field: HTMLInputElement | HTMLTextAreaElement, text: string) {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

// Answers the page's open question through its own dialog, the way a user does (typing the text
// first when given); answers the question's words, or null when none is open.
export async function answerQuestion(yes: boolean, text?: string): Promise<string | null> {
  const dialog = document.querySelector<HTMLElement>("[role=dialog][data-question]");
  if (dialog === null) return null;
  const asked = dialog.querySelector(".question-text")?.textContent ?? "";
  if (text !== undefined) await typeInto(dialog.querySelector("input")!, text);
  const buttons = dialog.querySelectorAll<HTMLButtonElement>(".dialog-buttons button");
  await act(async () => buttons[yes ? buttons.length - 1 : 0].click());
  await act(async () => {});
  return asked;
}
