// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, typeInto, unmountAll } from "../../lib/testing/testDom";
import { toastStore } from "../../lib/state/toasts";
import { AccountPage } from "./AccountPage";

afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
});

const REFUSED = "That did not work. Check the address and the password.";

describe("the account page's sign-in", () => {
  // An expired token from an earlier sign-in is still stored in every case.
  it.each([
    ["a refusal with its reason", { signed_in: false, email: "ann@example.org", error: "Invalid credentials" }, "Invalid credentials"],
    ["a refusal without a reason", { signed_in: false, email: "ann@example.org" }, REFUSED],
    ["an answer that says nothing", {}, REFUSED],
  ])("shows %s as an error, never as signed in", async (_what, reply, shown) => {
    installProgram({ account_me: { signed_in: false }, account_login: reply, get_account_token: "expired.token" });
    toastStore.setState({ toasts: [] });
    const { host } = await mount(<AccountPage />);
    await typeInto(host.querySelector<HTMLInputElement>("input[name=email]")!, "ann@example.org");
    await typeInto(host.querySelector<HTMLInputElement>("input[name=password]")!, "wrong");
    await act(async () => host.querySelector<HTMLButtonElement>("button[type=submit]")!.click());
    expect(host.querySelector(".form-error")?.textContent).toBe(shown);
    expect(toastStore.getState().toasts.map((t) => t.message)).toEqual([]);
  });

  it("signs in when the reply says so and a token is stored", async () => {
    let signedIn = false;
    const sent = installProgram({
      account_me: () => ({ signed_in: signedIn, email: "ann@example.org", email_verified: true }),
      account_login: () => ((signedIn = true), { signed_in: true, email: "ann@example.org" }),
      get_account_token: "fresh.token",
    });
    toastStore.setState({ toasts: [] });
    const { host } = await mount(<AccountPage />);
    await typeInto(host.querySelector<HTMLInputElement>("input[name=email]")!, " ann@example.org ");
    await typeInto(host.querySelector<HTMLInputElement>("input[name=password]")!, "secret");
    await act(async () => host.querySelector<HTMLButtonElement>("button[type=submit]")!.click());
    expect(toastStore.getState().toasts.map((t) => [t.message, t.type])).toEqual([["Signed in.", "success"]]);
    expect(sent.map((c) => c.cmd)).toEqual(["account_me", "account_login", "get_account_token", "account_me"]);
    expect(host.querySelector(".form-error")).toBeNull();
    expect(host.textContent).toContain("Sign out");
  });
});
