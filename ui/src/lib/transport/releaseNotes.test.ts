import { describe, expect, it } from "vitest";
import { compareVersions, fetchReleaseNotes, releaseNotes } from "./releaseNotes";

const LOG = {
  versions: [
    { version: "2.28.0", changes: ["old"] },
    { version: "2.31.0", changes: ["Faster quests", "", "Arena fix"] },
    { version: "2.32.0", changes: ["beyond the offer"] },
    { version: "2.30.0", changes: ["Guild chat"] },
    { version: "2.29.5", changes: ["a"] },
    { version: "2.29.2", changes: ["b"] },
  ],
};

describe("release notes from the change log", () => {
  it("keeps the versions after the installed one up to the offered one, newest first, at most three", () => {
    expect(releaseNotes(LOG, "2.29.1", "2.31.0")).toBe(
      "2.31.0\n\u2022 Faster quests\n\u2022 Arena fix\n\n2.30.0\n\u2022 Guild chat\n\n2.29.5\n\u2022 a",
    );
  });

  it("writes one version without its heading, and gives nothing when the offered one is missing", () => {
    expect(releaseNotes(LOG, "2.30.0", "2.31.0")).toBe("\u2022 Faster quests\n\u2022 Arena fix");
    expect(releaseNotes(LOG, "2.29.1", "2.33.0")).toBeNull();
    expect(releaseNotes({ versions: "nope" }, "1", "2")).toBeNull();
  });

  it("compares versions by number, a leading v and missing parts aside", () => {
    expect([compareVersions("v2.10", "2.9.9"), compareVersions("2.29", "2.29.0"), compareVersions("2.29.1-beta", "2.29.1+2")]).toEqual([1, 0, -1]);
  });

  it("asks the change log in the interface language and survives a failure", async () => {
    const asked: string[] = [];
    const answer = (body: string, ok = true) =>
      (async (url: string) => {
        asked.push(url);
        return { ok, text: async () => body } as Response;
      }) as unknown as typeof fetch;
    expect(await fetchReleaseNotes("de", "2.30.0", "2.31.0", answer(JSON.stringify(LOG)))).toBe("\u2022 Faster quests\n\u2022 Arena fix");
    expect(asked[0]).toMatch(/\/api\/changelog\?lang=de$/);
    expect(await fetchReleaseNotes("en", "2.30.0", "2.31.0", answer("not json"))).toBeNull();
    expect(await fetchReleaseNotes("en", "2.30.0", "2.31.0", answer("{}", false))).toBeNull();
    // A change log past its budget, or nested past any sense, gives no notes.
    expect(await fetchReleaseNotes("en", "2.30.0", "2.31.0", answer(" ".repeat(600 * 1024) + JSON.stringify(LOG)))).toBeNull();
    expect(await fetchReleaseNotes("en", "2.30.0", "2.31.0", answer(`{"versions":${"[".repeat(40)}${"]".repeat(40)}}`))).toBeNull();
  });
});
