// The interface's link client as the phone shell runs it: built from ui/src with esbuild, loaded
// into a page of the embedded store (under its policy, which admits only the link server's
// loopback origin beside its own) and run on Chromium's WebCrypto against the real link server;
// then the whole served app on a phone, pairing through its own form and linking again at start.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { after, describe, test } from "node:test";
import { build } from "esbuild";
import { openPage, sharedBrowser, startReplies } from "./harness.mjs";

const ui = new URL("..", import.meta.url).pathname;
const vector = JSON.parse(readFileSync(new URL("../../tests/fixtures/link/vector.json", import.meta.url), "utf8"));
// Stored as the desktop shows it; the phone's user types it in lower case with dashes below.
const STORED_CODE = "7K3M-9QRS-TVWX-2AB4";

function startLinkServer() {
  const program = process.env.TSF_LINK_SERVER;
  if (!program) throw new Error("TSF_LINK_SERVER is not set: run the test through ctest.");
  const child = spawn(program, [STORED_CODE], { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`the link server ended before serving (exit ${code})`)));
    createInterface({ input: child.stdout }).once("line", (port) => {
      const stop = () =>
        new Promise((done) => {
          if (child.exitCode !== null) return done();
          child.once("exit", () => done());
          child.stdin.end();
        });
      resolve({ origin: `http://127.0.0.1:${port.trim()}`, stop });
    });
  });
}

// The link client and the command client, as one script that sets window.__link.
async function bundle() {
  const tables = process.env.TSF_UI_TABLES ?? new URL("../../build/asan/ui/generated/tables", import.meta.url).pathname;
  const raw = {
    name: "raw",
    setup(b) {
      b.onResolve({ filter: /\?raw$/ }, (args) => ({
        path: new URL(args.path.replace(/\?raw$/, ""), `file://${args.resolveDir}/`).pathname,
        namespace: "raw",
      }));
      b.onLoad({ filter: /.*/, namespace: "raw" }, (args) => ({ contents: readFileSync(args.path, "utf8"), loader: "text" }));
    },
  };
  const result = await build({
    stdin: {
      contents: `export * as link from "./src/lib/transport/link"; export * as commands from "./src/lib/transport/commands";`,
      resolveDir: ui,
      loader: "ts",
    },
    bundle: true,
    write: false,
    format: "iife",
    globalName: "__link",
    // Playwright may run an init script inside a function: put the result on the window itself.
    footer: { js: "window.__link = __link;" },
    alias: { "@generated": tables },
    plugins: [raw],
    logLevel: "silent",
  });
  return result.outputFiles[0].text;
}

const linkServer = await startLinkServer();
after(() => linkServer.stop());
const env = sharedBrowser([linkServer.origin]);
const script = await bundle();

async function phonePage() {
  const opened = await openPage(env.browser, env.server, { phone: true, scripts: [script] });
  // The policy forbids eval, which waitForFunction needs: poll with evaluate instead.
  for (let tries = 0; !(await opened.page.evaluate(() => window.__link !== undefined)); tries++) {
    if (tries > 100) throw new Error(`the link client never loaded: ${JSON.stringify(opened.problems)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return opened;
}

describe("the link client in the phone shell", () => {
  test("reproduces the known-answer vector with WebCrypto", async () => {
    const { page, context } = await phonePage();
    try {
      const found = await page.evaluate(async (v) => {
        const { link } = window.__link;
        const hex = (t) => Uint8Array.from(t.match(/../g), (h) => parseInt(h, 16));
        const toHex = (b) => Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
        const subtle = crypto.subtle;
        const hs = v.handshake;
        const keys = await link.deriveLinkKeys(subtle, hex(hs.shared_secret), v.inputs.code, hex(v.inputs.cnonce), hex(v.inputs.snonce));
        return {
          label: link.LINK_LABEL,
          prefixes: [toHex(keys.c2s.prefix), toHex(keys.s2c.prefix)],
          proofs: [
            toHex(await link.linkProof(subtle, keys, "server", hex(hs.cpub), hex(hs.spub))),
            toHex(await link.linkProof(subtle, keys, "client", hex(hs.cpub), hex(hs.spub))),
          ],
          call: link.toBase64(await link.sealLink(subtle, keys.c2s, 0, v.call.request.sid, v.call.plain)),
          answer: await link.openLink(subtle, keys.s2c, 0, v.call.request.sid, link.fromBase64(v.answer.reply.data)),
        };
      }, vector);
      assert.deepEqual(found, {
        label: vector.label,
        prefixes: [vector.handshake.c2s_nonce, vector.handshake.s2c_nonce],
        proofs: [vector.handshake.server_proof, vector.handshake.client_proof],
        call: vector.call.request.data,
        answer: vector.answer.plain,
      });
    } finally {
      await context.close();
    }
  });

  test("pairs across origins and drives the characters, a state and a bot through callCommand", async () => {
    const { page, context, problems } = await phonePage();
    try {
      const found = await page.evaluate(async (address) => {
        const { link, commands } = window.__link;
        const session = await link.pairLink(address, "7k3m-9qrs-tvwx-2ab4");
        commands.setTransport("link", session.call);
        commands.setTransportMode("link");
        const config = await commands.callCommand("get_bot_config", { index: 0 });
        const steps = {
          shell: commands.shellKind(),
          characters: await commands.callCommand("get_characters"),
          state: await commands.callCommand("get_game_state", { index: 0 }),
          missing: await commands.callCommand("get_game_state", { index: 7 }),
          started: await commands.callCommand("start_bot", { index: 0, config }),
          running: await commands.callCommand("get_bot_status", { index: 0 }),
          stopped: await commands.callCommand("stop_bot", { index: 0 }),
          after: await commands.callCommand("get_bot_status", { index: 0 }),
        };
        steps.refused = await commands.callCommand("logout", { index: 0 }).catch((e) => e.message);
        return steps;
      }, linkServer.origin);
      assert.deepEqual(found, {
        shell: "mobile",
        characters: [
          { index: 0, server_url: "https://s1.example", username: "Hero" },
          { index: 1, server_url: "https://s1.example", username: "Sidekick" },
        ],
        state: { bag_slots: 5, character: { level: 12, name: "Hero" } },
        missing: null,
        started: null,
        running: "Running",
        stopped: null,
        after: "Stopped",
        refused: found.refused,
      });
      assert.match(found.refused, /^"logout" cannot be done over a direct link yet\. /);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a wrong code gives its sentence and leaves no session", async () => {
    const { page, context } = await phonePage();
    try {
      const message = await page.evaluate(
        (address) => window.__link.link.pairLink(address, "7K3M-9QRS-TVWX-2AB5").then(() => "paired", (e) => e.message),
        linkServer.origin,
      );
      assert.equal(
        message,
        "That server did not accept the pairing code. Check the code shown on the machine running the server, or make a new one there.",
      );
    } finally {
      await context.close();
    }
  });

  test("sends the proof again when the first call failed", async () => {
    const { page, context } = await phonePage();
    try {
      let aborted = 0;
      await page.route("**/link/rpc", (route) => {
        if (aborted++ === 0) return route.abort();
        return route.continue();
      });
      const found = await page.evaluate(async (address) => {
        const session = await window.__link.link.pairLink(address, "7k3m-9qrs-tvwx-2ab4");
        const first = await session.call("get_characters", {}).then(() => "served", () => "failed");
        const second = await session.call("get_characters", {});
        return { first, second: second.length };
      }, linkServer.origin);
      assert.deepEqual(found, { first: "failed", second: 2 });
    } finally {
      await context.close();
    }
  });
});

describe("the phone app linked to a PC", () => {
  const CODE_KEY = "toviksf_link_code";
  const form = ".connect-screen[data-screen=server-setup]";
  const dashboard = ".frame[data-screen=dashboard]";

  // The whole app as the phone runs it: its own commands from the scripted bridge, the bots'
  // through the real link server.
  async function phoneApp() {
    const opened = await openPage(env.browser, env.server, { phone: true, replies: startReplies({ get_account_token: { value: null } }) });
    const hellos = [];
    opened.page.on("request", (request) => request.url().endsWith("/link/hello") && hellos.push(request.url()));
    return { ...opened, hellos };
  }

  async function typeAndConnect(page, code) {
    await page.fill(`${form} input >> nth=0`, linkServer.origin);
    await page.fill(`${form} input >> nth=1`, code);
    await page.click(`${form} >> text=Connect`);
    await page.waitForSelector(`${dashboard} >> text=Hero`);
  }

  test("pairs once, then links again by itself after a reload", async () => {
    const { page, context, problems, hellos } = await phoneApp();
    try {
      await page.click("text=Control Tovik SF on my PC");
      await typeAndConnect(page, "7k3m-9qrs-tvwx-2ab4");
      assert.deepEqual(await page.evaluate(() => [localStorage.getItem("toviksf_fleet_url"), localStorage.getItem("toviksf_link_code")]), [
        linkServer.origin,
        "7k3m-9qrs-tvwx-2ab4",
      ]);
      await page.reload();
      await page.waitForSelector(`${dashboard} >> text=Hero`);
      assert.equal(hellos.length, 2);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a PC that refuses twice for want of room is waited for, and the wait is shown", async () => {
    const { page, context, problems } = await phoneApp();
    try {
      let refused = 0;
      await page.route("**/link/hello", (route) => {
        if (route.request().method() !== "POST" || refused >= 2) return route.continue();
        refused++;
        return route.fulfill({
          status: 503,
          contentType: "application/json",
          headers: { "Access-Control-Allow-Origin": "*", "Access-Control-Expose-Headers": "Retry-After", "Retry-After": "1" },
          body: JSON.stringify({ error: "No place for this connection: every place on this link is taken; try again in a moment" }),
        });
      });
      await page.click("text=Control Tovik SF on my PC");
      await page.fill(`${form} input >> nth=0`, linkServer.origin);
      await page.fill(`${form} input >> nth=1`, "7k3m-9qrs-tvwx-2ab4");
      await page.click(`${form} >> text=Connect`);
      await page.waitForSelector("text=The PC is busy: trying again in 1 s (try 1 of 3)");
      await page.waitForSelector("text=The PC is busy: trying again in 1 s (try 2 of 3)");
      await page.waitForSelector(`${dashboard} >> text=Hero`);
      assert.equal(refused, 2);
      assert.equal(await page.locator(`${form} .form-error`).count(), 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a saved code the server no longer takes lands on the form with the reason, and is not tried again", async () => {
    const { page, context, problems, hellos } = await phoneApp();
    try {
      await page.click("text=Control Tovik SF on my PC");
      await typeAndConnect(page, "7K3M-9QRS-TVWX-2AB4");
      // The PC drew a new code since: what the phone kept no longer matches it.
      await page.evaluate((key) => localStorage.setItem(key, "AAAA-BBBB-CCCC-DDDD"), CODE_KEY);
      await page.reload();
      const error = await page.waitForSelector(`${form} .form-error`);
      assert.match(await error.textContent(), /That server did not accept the pairing code\./);
      assert.equal(await page.inputValue(`${form} input >> nth=0`), linkServer.origin);
      assert.equal(await page.inputValue(`${form} input >> nth=1`), "");
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), CODE_KEY), null);
      assert.equal(hellos.length, 2);

      // The next start shows the form at once; the only pairing is the one typed there.
      await page.reload();
      await page.waitForSelector(form);
      await typeAndConnect(page, "7K3M-9QRS-TVWX-2AB4");
      assert.equal(hellos.length, 3);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
