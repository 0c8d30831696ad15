// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { NO_PHONE_UPDATES, UpdatePrompt, updateCheckerFor } from "./UpdatePrompt";
import { UpdateChecker } from "../lib/transport/updateChecker";
import { mount, unmountAll } from "../lib/testing/testDom";

type BridgeScope = { webkit?: unknown };

afterEach(async () => {
  delete (window as BridgeScope).webkit;
  await unmountAll();
});

describe("the Android update prompt", () => {
  it("names the version and its size, and Download opens the file outside", async () => {
    const sent: Array<{ cmd?: string; args?: unknown }> = [];
    (window as BridgeScope).webkit = { messageHandlers: { tovik: { postMessage: async (m: { cmd?: string }) => void sent.push(m) } } };
    let closed = 0;
    const offer = { version: "2.31.0", download: { url: "https://files.example/TovikSF-2.31.0.apk", size: 52_428_800 } };
    const { host } = await mount(<UpdatePrompt offer={offer} close={() => closed++} />);
    expect(host.querySelector(".update-prompt p")?.textContent).toBe("Version 2.31.0 is out");
    expect(host.querySelector(".update-size")?.textContent).toBe("50 MB");
    const download = [...host.querySelectorAll("button")].find((b) => b.textContent === "Download")!;
    await act(async () => download.click());
    expect(sent).toEqual([{ cmd: "plugin:shell|open", args: { path: offer.download.url } }]);
    expect(closed).toBe(1);
  });

  it("is the page's own dialog: Escape closes it and Tab stays inside", async () => {
    let closed = 0;
    const offer = { version: "2.31.0", download: { url: "https://files.example/TovikSF-2.31.0.apk", size: null } };
    const { host } = await mount(
      <>
        <button type="button" data-behind="">Log in all</button>
        <UpdatePrompt offer={offer} close={() => closed++} />
      </>,
    );
    const prompt = host.querySelector<HTMLElement>("[role=dialog][data-update]")!;
    expect(prompt.getAttribute("aria-modal")).toBe("true");
    const buttons = [...prompt.querySelectorAll("button")];
    buttons[buttons.length - 1].focus();
    const key = (init: KeyboardEventInit) =>
      act(async () => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));
    await key({ key: "Tab" });
    expect(document.activeElement).toBe(buttons[0]);
    await key({ key: "Escape" });
    expect(closed).toBe(1);
  });

  it("is checked for on Android only among the phones; elsewhere a manual check is answered at once", () => {
    const none = () => {};
    expect(updateCheckerFor("mobile", true, none)).toBeInstanceOf(UpdateChecker);
    expect(updateCheckerFor("desktop", false, none)).toBeInstanceOf(UpdateChecker);
    const other = updateCheckerFor("mobile", false, none);
    expect(other).not.toBeInstanceOf(UpdateChecker);
    const results: unknown[] = [];
    const listen = (e: Event) => results.push((e as CustomEvent).detail);
    window.addEventListener("tovik:update-check-result", listen);
    const stop = other.start(window);
    window.dispatchEvent(new Event("tovik:check-updates"));
    stop();
    window.dispatchEvent(new Event("tovik:check-updates"));
    window.removeEventListener("tovik:update-check-result", listen);
    expect(results).toEqual([{ status: "error", message: NO_PHONE_UPDATES }]);
  });
});
