// @vitest-environment jsdom
import { act } from "react";
import { DEFAULT_USER_AGENT } from "@generated/bot_defaults";
import { afterEach, describe, expect, it } from "vitest";
import { installProgram } from "../lib/testing/scriptedProgram";
import { mount, typeInto, unmountAll } from "../lib/testing/testDom";
import { loginStore } from "../lib/state/loginFlows";
import { toastStore } from "../lib/state/toasts";
import { transportStore } from "../lib/state/transportMode";
import { LoginScreen } from "./LoginScreen";

afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
});

const field = (host: HTMLElement, name: string) => host.querySelector<HTMLInputElement>(`input[name=${name}]`)!;

describe("the login screen's connection options", () => {
  it("log in every character through the typed user agent and proxy, and only on this machine", async () => {
    const ann = { index: 0, username: "Ann", server_url: "https://s1.example/" };
    const sent = installProgram({
      get_saved_credentials: { accounts: [] },
      login_sso_with_options: { success: true, error: null, characters: [ann] },
      get_characters: [ann],
      save_credentials: null,
    });
    transportStore.setState({ transportMode: "local" });
    loginStore.setState({ loggingIn: false });
    toastStore.setState({ toasts: [] });
    const { host } = await mount(<LoginScreen />);
    expect(host.querySelector(".connection-options summary")?.textContent).toBe("Connection options");
    expect(host.querySelector<HTMLDetailsElement>(".connection-options")!.open).toBe(false);
    // The default is written out below the field, not squeezed into it.
    expect(field(host, "userAgent").placeholder).toBe("Default");
    expect(host.querySelector(".connection-options .user-agent-default")?.textContent).toBe(DEFAULT_USER_AGENT);
    await typeInto(field(host, "username"), "Ann");
    await typeInto(field(host, "password"), "pw");
    await typeInto(field(host, "userAgent"), " UA/1 ");
    await typeInto(field(host, "proxyUrl"), "http://u:p@h:1");
    await act(async () => host.querySelector<HTMLButtonElement>("button[type=submit]")!.click());
    expect(sent.filter((c) => c.cmd.startsWith("login") || c.cmd === "sso_servers")).toEqual([
      { cmd: "login_sso_with_options", args: { username: "Ann", password: "pw", userAgent: " UA/1 ", proxyUrl: "http://u:p@h:1" } },
    ]);

    await unmountAll();
    transportStore.setState({ transportMode: "remote" });
    const { host: remote } = await mount(<LoginScreen />);
    expect(remote.querySelector(".connection-options")).toBeNull();
  });
});
