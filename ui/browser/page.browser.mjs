// The built pages as the window gets them: headers, the content security policy, the bridge.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedBrowser, deliverEvent, openPage, waitForCalls } from "./harness.mjs";

const env = sharedBrowser();

// The test's own requests ask for the connection to close after the answer. On a kept one, the
// server's idle limit closed it while a starved test had not yet read the whole body, and fetch
// then drops the answer it already has ("other side closed").
const get = (path, init = {}) =>
  fetch(env.server.origin + path, { ...init, headers: { connection: "close", ...init.headers } });


describe("served pages", () => {
  test("every page answer carries the policy and nosniff, and routes fall back to the page", async () => {
    for (const path of ["/", "/index.html", "/settings"]) {
      const response = await get(path);
      assert.equal(response.status, 200, path);
      assert.match(response.headers.get("content-type"), /^text\/html/, path);
      assert.match(response.headers.get("content-security-policy"), /script-src 'self'/, path);
      assert.equal(response.headers.get("x-content-type-options"), "nosniff", path);
    }
    assert.equal((await get("/", { method: "POST" })).status, 405);
  });

  test("serves the game tables the build generated", async () => {
    const response = await get("/data/dungeons.json");
    assert.match(response.headers.get("content-type"), /json/);
    const dungeons = await response.json();
    assert.equal(Object.keys(dungeons).length, 76);
    assert.equal(dungeons.Twister.levels, 1000);
  });
});

describe("the policy in the page", () => {
  test("blocks inline scripts, foreign pictures and unlisted hosts, and applies inline styles", async () => {
    const { page, context } = await openPage(env.browser, env.server, { replies: { "plugin:app|version": { value: "1.0.0" } } });
    try {
      await page.waitForSelector(".version[data-version='1.0.0']");
      // The policy forbids eval too, so the probes below run as page.evaluate functions.
      const seen = [];
      await page.exposeFunction("__policyViolation", (v) => seen.push(v));
      await page.evaluate(() =>
        document.addEventListener("securitypolicyviolation", (e) =>
          window.__policyViolation({ directive: e.effectiveDirective, blocked: e.blockedURI }),
        ),
      );
      const result = await page.evaluate(async () => {
        const script = document.createElement("script");
        script.textContent = "window.__inlineRan = true;";
        document.body.append(script);

        const styled = document.createElement("p");
        styled.setAttribute("style", "color: rgb(1, 2, 3)");
        document.body.append(styled);

        const picture = new Image();
        const pictureDone = new Promise((resolve) => {
          picture.onload = () => resolve("loaded");
          picture.onerror = () => resolve("refused");
        });
        picture.src = "http://127.0.0.1:9/foreign.png";

        const fetched = await fetch("http://127.0.0.1:9/data").then(
          () => "answered",
          () => "refused",
        );
        return {
          inlineRan: window.__inlineRan === true,
          color: getComputedStyle(styled).color,
          picture: await pictureDone,
          fetched,
        };
      });
      await page.waitForTimeout(100);
      assert.deepEqual(result, { inlineRan: false, color: "rgb(1, 2, 3)", picture: "refused", fetched: "refused" });
      const directives = new Set(seen.map((v) => v.directive));
      for (const directive of ["script-src-elem", "img-src", "connect-src"]) {
        assert.ok(directives.has(directive), `no ${directive} violation in ${JSON.stringify(seen)}`);
      }
    } finally {
      await context.close();
    }
  });
});

describe("the scripted bridge", () => {
  test("the page reports ready, its calls are answered from the script, events reach it", async () => {
    const { page, context, problems } = await openPage(env.browser, env.server, {
      replies: { "plugin:app|version": { value: "9.8.7" } },
    });
    try {
      await page.waitForSelector(".version[data-version='9.8.7']");
      const calls = await waitForCalls(page, (c) => c.some((call) => call.ready));
      assert.deepEqual(
        calls.find((call) => call.cmd === "plugin:app|version"),
        { cmd: "plugin:app|version", args: {} },
      );
      assert.equal(await page.evaluate(() => typeof window.__tovikDeliver), "function");
      await deliverEvent(page, "no-listener", { ignored: true });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a command the script does not answer fails with the shell's text", async () => {
    const { page, context } = await openPage(env.browser, env.server);
    try {
      await page.waitForSelector(".title-bar");
      const failure = await page.evaluate(() =>
        window.webkit.messageHandlers.tovik.postMessage({ cmd: "no_such_command", args: {} }).then(
          () => "answered",
          (e) => e.message,
        ),
      );
      assert.equal(failure, "Command no_such_command not found");
      // The title bar shows no version it could not learn.
      assert.equal(await page.getAttribute(".version", "data-version"), "");
    } finally {
      await context.close();
    }
  });
});
