import { describe, expect, it } from "vitest";
import {
  androidOffer, androidRelease, type AndroidRelease, fetchAndroidRelease, MAX_RELEASE_LIST_BYTES, MAX_RELEASE_LIST_DEPTH, RELEASE_LIST_URL,
  ReleaseListError, withinDepth,
} from "./androidRelease";

const apk = (name: string, more: Record<string, unknown> = {}) => ({ name, url: `https://files.example/${name}`, ...more });

const LIST = {
  assets: [
    apk("TovikSF-2.30.1.apk", { size: 52_428_800 }),
    apk("TovikSF-2.31.0-build.4.5.6.apk", { size: 50_000_000 }),
    { name: "TovikSF-2.40.0-setup.exe", url: "https://files.example/setup.exe" },
    { name: "tovik-2.35.0-universal", label: "Android phone app (beta), all phones", url: "https://files.example/beta" },
    apk("TovikSF-9.0.0.apk", { url: "http://files.example/plain.apk" }),
    apk("TovikSF-8.0.0.apk", { url: "javascript:alert(1)" }),
    { name: "TovikSF-7.0.0.apk" },
    apk("TovikSF-latest.apk"),
    "not an asset",
    null,
  ],
};

/** A fetch that answers one body; `chunks` streams it in parts. */
function answering(body: string, { status = 200, headers = {} as Record<string, string>, stream = false } = {}) {
  const asked: Array<[string, RequestInit | undefined]> = [];
  const fetchImpl = (async (url: string, init?: RequestInit) => {
    asked.push([url, init]);
    if (!stream) return new Response(body, { status, headers });
    const bytes = new TextEncoder().encode(body);
    const parts = new ReadableStream<Uint8Array>({
      start(controller) {
        for (let at = 0; at < bytes.length; at += 4096) controller.enqueue(bytes.slice(at, at + 4096));
        controller.close();
      },
    });
    return new Response(parts, { status, headers });
  }) as unknown as typeof fetch;
  return { fetchImpl, asked };
}

describe("the Android release list", () => {
  it("takes the highest phone app with an https address, its version from the name", () => {
    expect(androidRelease(LIST)).toEqual({ version: "2.35.0", url: "https://files.example/beta", size: null });
    expect(androidRelease({ assets: LIST.assets.slice(0, 3) })).toEqual({
      version: "2.31.0", url: "https://files.example/TovikSF-2.31.0-build.4.5.6.apk", size: 50_000_000,
    });
  });

  it("names no app for lists without a usable one", () => {
    for (const list of [null, "text", [], { assets: "x" }, { assets: LIST.assets.slice(4) }, { assets: [apk("a.apk", { size: -1 })] }])
      expect(androidRelease(list)).toBeNull();
  });

  it("is read without cache and refuses what is too large, too deep or not JSON", async () => {
    const ok = answering(JSON.stringify(LIST));
    expect((await fetchAndroidRelease(ok.fetchImpl))?.version).toBe("2.35.0");
    expect(ok.asked).toEqual([[RELEASE_LIST_URL, { cache: "no-store" }]]);
    expect(RELEASE_LIST_URL).toMatch(/^https:\/\/[^/]+\/release\.json$/);

    const big = JSON.stringify({ assets: [], pad: "x".repeat(MAX_RELEASE_LIST_BYTES) });
    const deep = "[".repeat(MAX_RELEASE_LIST_DEPTH + 1) + "]".repeat(MAX_RELEASE_LIST_DEPTH + 1);
    const refused: Array<[string, ReturnType<typeof answering>]> = [
      ["too large", answering(big, { stream: true })],
      ["too large", answering("{}", { headers: { "content-length": String(MAX_RELEASE_LIST_BYTES + 1) } })],
      ["nests too deeply", answering(deep)],
      ["not JSON", answering("<html>")],
      ["answered 503", answering("", { status: 503 })],
    ];
    for (const [why, answer] of refused) {
      const failure = await fetchAndroidRelease(answer.fetchImpl).catch((e: unknown) => e);
      expect(failure).toBeInstanceOf(ReleaseListError);
      expect((failure as Error).message).toContain(why);
    }
  });

  it("offers only a version newer than the installed one", async () => {
    const list = answering(JSON.stringify({ assets: [apk("TovikSF-2.31.0.apk", { size: 1 })] }));
    expect(await androidOffer(async () => "2.30.9", list.fetchImpl)).toEqual({
      version: "2.31.0", current_version: "2.30.9", download: { url: "https://files.example/TovikSF-2.31.0.apk", size: 1 },
    });
    expect(await androidOffer(async () => "2.31.0", list.fetchImpl)).toBeNull();
    expect(await androidOffer(async () => "v2.32", list.fetchImpl)).toBeNull();
  });

  it("counts nesting outside strings only", () => {
    expect(withinDepth('{"a":"[[[[", "b":"\\"[["}', 1)).toBe(true);
    expect(withinDepth('{"a":[{"b":[]}]}', 3)).toBe(false);
  });
});

// Mutated release lists: the reader never throws anything but its own refusal, and never hands out
// an address that is not https.
describe("the release list reader under mutated input", () => {
  it("holds for a few thousand mutations of a real list", async () => {
    let seed = 0x2545f491;
    const random = (n: number) => {
      seed ^= seed << 13;
      seed ^= seed >>> 17;
      seed ^= seed << 5;
      return (seed >>> 0) % n;
    };
    const base = JSON.stringify(LIST);
    const pieces = ['"', "{", "}", "[", "]", ",", ":", "\\", "\\u0000", '"url"', '"https://', '"http://', ".apk", "1e999", "-0", "null", "\u{1F600}"];
    for (let round = 0; round < 3000; round++) {
      let text = base;
      for (let edits = 1 + random(6); edits > 0; edits--) {
        const at = random(text.length + 1);
        const cut = random(3) === 0 ? random(12) : 0;
        text = text.slice(0, at) + pieces[random(pieces.length)] + text.slice(at + cut);
      }
      const result: unknown = await fetchAndroidRelease(answering(text).fetchImpl).catch((e: unknown) => e);
      if (result instanceof Error) expect(result).toBeInstanceOf(ReleaseListError);
      else if (result !== null) expect(new URL((result as AndroidRelease).url).protocol).toBe("https:");
    }
  });
});
