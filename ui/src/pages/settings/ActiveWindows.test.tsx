// @vitest-environment jsdom
import { act } from "react";
import { afterEach, expect, it } from "vitest";
import { defaultBotConfig } from "../../lib/settings/botDefaults";
import { clockText } from "../../lib/settings/editors";
import type { Control } from "../../lib/settings/inventory";
import { settingsStore } from "../../lib/settings/settingsStore";
import { serverDataStore } from "../../lib/state/serverData";
import { mount, typeInto, unmountAll } from "../../lib/testing/testDom";
import { EditorView } from "./SettingsEditors";

const realUpdate = settingsStore.getState().updateBotConfig;
afterEach(async () => {
  await unmountAll();
  settingsStore.setState({ updateBotConfig: realUpdate });
});

it("active-hour rows follow their own window through removal, leaving and another character's load", async () => {
  const writes: unknown[] = [];
  settingsStore.setState({
    updateBotConfig: async (config) => {
      writes.push(config.active_windows);
      serverDataStore.setState({ botConfig: config });
      return true;
    },
  });
  const windows = [{ start_min: 60, end_min: 660, days: 127 }, { start_min: 600, end_min: 660, days: 127 }];
  serverDataStore.setState({ botConfig: { ...defaultBotConfig(), active_windows: windows } as never });
  const { host } = await mount(<EditorView control={{ editor: "activeWindows" } as Control} />);
  const times = () => [...host.querySelectorAll<HTMLInputElement>(".window-row input")].map((i) => i.value);
  const leave = (input: HTMLInputElement) => act(async () => { input.focus(); input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })); });

  await act(async () => host.querySelector<HTMLButtonElement>(".window-row button")!.click());
  expect(times()).toEqual([clockText(600), clockText(660)]);
  await leave(host.querySelector<HTMLInputElement>(".window-row input")!);
  expect(writes).toEqual([[windows[1]]]);

  const first = host.querySelector<HTMLInputElement>(".window-row input")!;
  await typeInto(first, "09:00");
  await leave(first);
  expect(writes.at(-1)).toEqual([{ ...windows[1], start_min: 540 }]);

  await act(async () => serverDataStore.setState({ botConfig: { ...defaultBotConfig(), active_windows: [{ start_min: 120, end_min: 180, days: 1 }] } as never }));
  expect(times()).toEqual([clockText(120), clockText(180)]);
});
