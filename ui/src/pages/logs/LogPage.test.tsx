// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installProgram } from "../../lib/testing/scriptedProgram";
import { mount, unmountAll } from "../../lib/testing/testDom";
import { INITIAL_APP_SETTINGS, serverDataStore } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { transportStore } from "../../lib/state/transportMode";
import type { LogEntry } from "./logs";
import { LogPage } from "./LogPage";

const line = (seq: number, level = "INFO"): LogEntry => ({
  seq, timestamp: `t${seq}`, level, target: "bot", message: `m${seq}`, account: null,
});
// The page keeps 3 lines; the program still holds two older warnings and errors.
const KEPT = [line(10, "ERROR"), line(11), line(12, "WARN")];
const HELD = [line(2, "ERROR"), line(4, "WARN"), line(10, "ERROR"), line(12, "WARN")];

let sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
beforeEach(() => {
  sent = installProgram({ get_logs: KEPT, get_logs_since: [], get_log_dir: "", get_error_logs: HELD });
  serverDataStore.setState({ appSettings: { ...INITIAL_APP_SETTINGS, log_memory_lines: 3 } });
  transportStore.setState({ transportMode: "local" });
});
afterEach(async () => {
  await unmountAll();
  delete (globalThis as Record<string, unknown>).webkit;
});

async function pick(host: HTMLElement, label: string) {
  const button = [...host.querySelectorAll("button")].find((b) => b.textContent === label)!;
  await act(async () => button.click());
}
const shown = (host: HTMLElement) => [...host.querySelectorAll<HTMLElement>(".log-line")].map((l) => Number(l.dataset.seq));
const counters = (host: HTMLElement) => host.querySelector("[data-counters]")!.textContent;

it("the Error and Warning filters show the program's older warnings and errors too, the kept lines and counters unchanged", async () => {
  const { host } = await mount(<LogPage />);
  expect(shown(host)).toEqual([10, 11, 12]);
  const before = counters(host);

  await pick(host, "Error");
  expect(shown(host)).toEqual([2, 10]);
  await pick(host, "Warning");
  expect(shown(host)).toEqual([4, 12]);
  expect(sent.filter((c) => c.cmd === "get_error_logs")).toHaveLength(2);
  expect(counters(host)).toBe(before);

  await pick(host, "All");
  expect(shown(host)).toEqual([10, 11, 12]);
});

it("a failed fetch leaves the filter as it was, and another transport never asks", async () => {
  const { host } = await mount(<LogPage />);
  await pick(host, "Error");
  installProgram({ get_logs_since: [], get_error_logs: new Error("busy") });
  await pick(host, "Error");
  expect(shown(host)).toEqual([2, 10]);
  await unmountAll();

  sent = installProgram({ get_logs: KEPT, get_logs_since: [], get_log_dir: "", get_error_logs: HELD });
  transportStore.setState({ transportMode: "remote" });
  const other = (await mount(<LogPage />)).host;
  await pick(other, "Error");
  expect(shown(other)).toEqual([10]);
  expect(sent.map((c) => c.cmd)).not.toContain("get_error_logs");
});

it.each([
  ["a report that goes out", "Report sent to developer successfully", ["success", "Report sent. Thank you."], false],
  ["a report kept only here", "Report saved locally (server unreachable: timeout)", ["info", "Report saved locally (server unreachable: timeout)"], false],
  ["a report the program refuses", new Error("Cannot find config dir"), ["error", "The report could not be sent: Cannot find config dir"], true],
])("%s is worded by the page itself", async (_name, reply, toast, stillOpen) => {
  sent = installProgram({ get_logs: KEPT, get_logs_since: [], get_log_dir: "", read_full_log: "the log", send_error_report: reply });
  toastStore.setState({ toasts: [] });
  const info = vi.spyOn(console, "info").mockImplementation(() => {});
  try {
    const { host } = await mount(<LogPage />);
    await pick(host, "Send Report");
    await pick(host, "Send");
    expect(sent.find((c) => c.cmd === "read_full_log")?.args).toEqual({ maxBytes: 1 << 20 });
    expect(sent.find((c) => c.cmd === "send_error_report")?.args).toEqual({ username: "user", description: "No description provided", logs: "the log" });
    expect(toastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([toast]);
    expect(host.querySelector("textarea") !== null).toBe(stillOpen);
  } finally {
    info.mockRestore();
  }
});
