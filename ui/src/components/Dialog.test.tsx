// @vitest-environment jsdom
import { act, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { goBack } from "../lib/state/backStack";
import { ask, askText, questionStore } from "../lib/state/questions";
import { answerQuestion, mount, typeInto, unmountAll } from "../lib/testing/testDom";
import { Dialog, Questions } from "./Dialog";

afterEach(async () => {
  await unmountAll();
  questionStore.setState({ questions: [] });
});

const press = (key: string, shiftKey = false) =>
  act(async () => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, shiftKey, bubbles: true })));

// Shift+Tab as WebKitGTK delivers it from a real keyboard: GTK's ISO_Left_Tab has no key name.
const shiftTab = () =>
  act(async () => {
    const e = new KeyboardEvent("keydown", { key: "Unidentified", code: "Tab", shiftKey: true, bubbles: true, cancelable: true });
    Object.defineProperty(e, "keyCode", { value: 9 });
    document.activeElement!.dispatchEvent(e);
  });

// A page with a button that opens a dialog, which opens a second one over itself.
function Page() {
  const [open, setOpen] = useState(0);
  return (
    <>
      <button type="button" data-opener="" onClick={() => setOpen(1)}>Open</button>
      {open >= 1 && (
        <Dialog label="Outer" onClose={() => setOpen(0)} data-outer="">
          <input name="first" />
          <button type="button" data-inner-opener="" onClick={() => setOpen(2)}>More</button>
          {open >= 2 && (
            <Dialog label="Inner" onClose={() => setOpen(1)} data-inner="">
              <button type="button" autoFocus data-inner-ok="">OK</button>
            </Dialog>
          )}
          <button type="button" data-last="">Last</button>
        </Dialog>
      )}
    </>
  );
}

describe("the dialog frame", () => {
  it("takes the focus in, keeps it inside, and Escape closes only the topmost, giving the focus back", async () => {
    const { host } = await mount(<Page />);
    const opener = host.querySelector<HTMLButtonElement>("[data-opener]")!;
    opener.focus();
    await act(async () => opener.click());
    const outer = host.querySelector<HTMLElement>("[data-outer]")!;
    expect([outer.getAttribute("role"), outer.getAttribute("aria-modal"), outer.getAttribute("aria-label")]).toEqual(["dialog", "true", "Outer"]);
    expect(document.activeElement).toBe(outer.querySelector("input[name=first]"));
    // Tab wraps at both ends.
    outer.querySelector<HTMLButtonElement>("[data-last]")!.focus();
    await press("Tab");
    expect(document.activeElement).toBe(outer.querySelector("input[name=first]"));
    await shiftTab();
    expect(document.activeElement).toBe(outer.querySelector("[data-last]"));
    // From outside the card too, as after a press on the backdrop.
    opener.focus();
    await shiftTab();
    expect(document.activeElement).toBe(outer.querySelector("[data-last]"));

    const more = outer.querySelector<HTMLButtonElement>("[data-inner-opener]")!;
    more.focus();
    await act(async () => more.click());
    expect(document.activeElement).toBe(host.querySelector("[data-inner-ok]"));
    await press("Escape");
    expect(host.querySelector("[data-inner]")).toBeNull();
    expect(host.querySelector("[data-outer]")).not.toBeNull();
    expect(document.activeElement).toBe(more);
    await press("Escape");
    expect(host.querySelector("[data-outer]")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("closes on a press beside the card, on the phone's back button, and not on a press inside", async () => {
    const { host } = await mount(<Page />);
    const openIt = () => act(async () => host.querySelector<HTMLButtonElement>("[data-opener]")!.click());
    await openIt();
    await act(async () => host.querySelector<HTMLElement>("[data-outer]")!.click());
    expect(host.querySelector("[data-outer]")).not.toBeNull();
    await act(async () => host.querySelector<HTMLElement>(".dialog-backdrop")!.click());
    expect(host.querySelector("[data-outer]")).toBeNull();
    await openIt();
    await act(async () => void goBack());
    expect(host.querySelector("[data-outer]")).toBeNull();
    expect(goBack()).toBe(false);
  });
});

describe("the page's questions", () => {
  it("answer yes or no by their buttons, no by Escape or beside, one at a time, oldest first", async () => {
    await mount(<Questions />);
    const answers: unknown[] = [];
    const record = (p: Promise<unknown>) => void p.then((a) => answers.push(a));
    await act(async () => {
      record(ask("First?\n\nMore words.", { yes: "Delete", danger: true }));
      record(ask("Second?"));
      record(ask("Third?"));
      record(ask("Fourth?"));
    });
    const dialog = () => document.querySelector<HTMLElement>("[role=dialog][data-question]");
    expect(dialog()!.querySelector(".question-text")!.textContent).toBe("First?\n\nMore words.");
    expect([...dialog()!.querySelectorAll(".dialog-buttons button")].map((b) => [b.textContent, b.className])).toEqual([
      ["Cancel", ""],
      ["Delete", "danger"],
    ]);
    // The safe answer has the focus.
    expect(document.activeElement?.textContent).toBe("Cancel");
    expect(await answerQuestion(true)).toBe("First?\n\nMore words.");
    expect(await answerQuestion(false)).toBe("Second?");
    await press("Escape");
    await act(async () => document.querySelector<HTMLElement>(".dialog-backdrop")!.click());
    expect(answers).toEqual([true, false, false, false]);
    expect(dialog()).toBeNull();
  });

  it("ask for a line of text: the typed text on yes or Enter, null on no", async () => {
    await mount(<Questions />);
    const answers: unknown[] = [];
    await act(async () => void askText("Why?").then((a) => answers.push(a)));
    expect(await answerQuestion(true, " spam ")).toBe("Why?");
    await act(async () => void askText("Why?").then((a) => answers.push(a)));
    expect(await answerQuestion(false, "typed")).toBe("Why?");
    await act(async () => void askText("Why?").then((a) => answers.push(a)));
    const field = document.querySelector<HTMLInputElement>("[data-question] input")!;
    expect(document.activeElement).toBe(field);
    await typeInto(field, "adverts");
    await press("Enter");
    expect(answers).toEqual([" spam ", null, "adverts"]);
  });
});
