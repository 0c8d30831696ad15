// The browser tests' harness: Debian's Chromium through playwright-core, the built pages served by
// tsf_page_server (the embedded store with the shell's resolver and headers), and a scripted
// bridge in place of the desktop shell's message handler. Each test file launches one browser.
//
// Environment (set by ctest): TSF_CHROMIUM, the browser program; TSF_PAGE_SERVER, the server.

import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const PHONE_USER_AGENT =
  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36";

const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu"];

// How long any one wait of a test may take: only a guard against a hang. On a loaded machine
// (the whole suite on two busy cores) a page load alone takes well over Playwright's 30 s.
export const WAIT_LIMIT_MS = 180_000;

/**
 * Launches the browser, or throws one plain sentence saying why it could not. `scrollbars` keeps
 * the scroll bars a window draws (headless hides them), so a bar over a button takes its click.
 */
export async function launchChromium({ scrollbars = false } = {}) {
  const executablePath = process.env.TSF_CHROMIUM;
  if (!executablePath) {
    throw new Error("No Chromium was found: install Debian's chromium package (scripts/packages.txt).");
  }
  const ignoreDefaultArgs = scrollbars ? ["--hide-scrollbars"] : [];
  try {
    return await chromium.launch({
      executablePath,
      headless: true,
      args: CHROMIUM_ARGS,
      ignoreDefaultArgs,
      timeout: WAIT_LIMIT_MS,
    });
  } catch (error) {
    const first = String(error?.message ?? error).split("\n")[0];
    throw new Error(
      `playwright-core could not drive the Chromium at ${executablePath} (the two versions may not speak ` +
        `to each other): ${first}`,
    );
  }
}

/**
 * Starts tsf_page_server; resolves with { origin, stop }. `connectSources` are added to the
 * policy's connect-src (a loopback fake's origin).
 */
export function startPageServer(connectSources = []) {
  const program = process.env.TSF_PAGE_SERVER;
  if (!program) return Promise.reject(new Error("TSF_PAGE_SERVER is not set: run the test through ctest."));
  const args = connectSources.flatMap((source) => ["--connect-src", source]);
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`the page server ended before serving (exit ${code})`)));
    lines.once("line", (origin) => {
      const stop = () =>
        new Promise((done) => {
          if (child.exitCode !== null) return done();
          child.once("exit", () => done());
          child.stdin.end();
        });
      resolve({ origin: origin.trim(), stop });
    });
  });
}

// Runs in the page before its own scripts (init scripts are not subject to the page's policy).
function installScriptedBridge(script) {
  const calls = [];
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  window.__tovikCalls = calls;
  window.__tovikReady = false;
  const released = new Set();
  const holding = [];
  window.__tovikRelease = (name) => {
    released.add(name);
    for (const held of holding.splice(0)) held();
  };
  const answer = (reply) =>
    new Promise((resolve, reject) => {
      const settle = () => ("error" in reply ? reject(new Error(reply.error)) : resolve(clone(reply.value)));
      const due = () => (reply.delayMs ? setTimeout(settle, reply.delayMs) : settle());
      if (reply.heldUntil === undefined || released.has(reply.heldUntil)) return due();
      const held = () => (released.has(reply.heldUntil) ? due() : holding.push(held));
      holding.push(held);
    });
  const bridge = {
    postMessage(message) {
      const copy = clone(message);
      if (copy && copy.ready === true) {
        window.__tovikReady = true;
        calls.push({ ready: true });
        return Promise.resolve(null);
      }
      calls.push({ cmd: copy?.cmd, args: copy?.args ?? {} });
      const reply = script.replies[copy?.cmd];
      if (reply === undefined) return Promise.reject(new Error(`Command ${copy?.cmd} not found`));
      return answer(Array.isArray(reply) ? (reply.length > 1 ? reply.shift() : reply[0]) : reply);
    },
  };
  window.webkit = { messageHandlers: { tovik: bridge } };
}

/** A browser context whose waits and loads take the harness's limit. */
export async function newContext(browser, options = {}) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  context.setDefaultNavigationTimeout(WAIT_LIMIT_MS);
  return context;
}

/**
 * Opens a page with the scripted bridge. `replies` maps a command name to { value } or { error }
 * (optionally { delayMs }, or { heldUntil: name }: answered once `release(page, name)` is called),
 * or to a list of them played in order (the last one repeats); an
 * unlisted command fails as the shell's "not found". `phone` sets a phone's user agent; `bridge:
 * false` leaves the bridge out (the browser shell); `scripts` are more init scripts (source
 * texts); `clock` installs Playwright's clock. `beforeLoad(page)` runs before the page loads (a
 * clock of its own or a further init script).
 */
export async function openPage(
  browser,
  server,
  { replies = {}, phone = false, bridge = true, path = "/", scripts = [], beforeLoad, clock = false } = {},
) {
  const context = await newContext(browser, phone ? { userAgent: PHONE_USER_AGENT, isMobile: true } : {});
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  // The page asks in its own dialog: a question in the web view's box (confirm, prompt, alert) is a fault.
  page.on("dialog", (dialog) => {
    problems.push(`the web view's own box asked: ${dialog.message()}`);
    void dialog.dismiss().catch(() => {});
  });
  if (bridge) await page.addInitScript(installScriptedBridge, { replies });
  for (const content of scripts) await page.addInitScript({ content });
  // The page's timers under the test's control (page.clock), for schedules of many seconds.
  if (clock) await page.clock.install();
  if (beforeLoad) await beforeLoad(page);
  await page.goto(server.origin + path);
  return { page, context, problems };
}

/** The calls the page made so far: { cmd, args } or { ready: true }, in order. */
export function recordedCalls(page) {
  return page.evaluate(() => window.__tovikCalls ?? []);
}

/** Lets the replies held until `name` go. */
export function release(page, name) {
  return page.evaluate((held) => window.__tovikRelease(held), name);
}

/** Pushes one event into the page as the shell does: name and payload as JSON text. */
export function deliverEvent(page, event, payload) {
  return page.evaluate(([name, json]) => window.__tovikDeliver?.(name, json), [event, JSON.stringify(payload)]);
}

/** Reads `read()` until `accept(value)` holds and answers that value; `what` starts the error. */
export async function waitUntil(read, accept, what, timeoutMs = WAIT_LIMIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (accept(value)) return value;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Waits until `predicate(calls)` holds for the recorded calls. */
export function waitForCalls(page, predicate, timeoutMs = WAIT_LIMIT_MS) {
  return waitUntil(() => recordedCalls(page), predicate, "the page's calls never matched", timeoutMs);
}

/**
 * One page server and one browser for the whole test file, started before its tests and closed
 * after them; the answer's `server` and `browser` are set once started. `launch` goes to
 * launchChromium.
 */
export function sharedBrowser(connectSources = [], launch = {}) {
  const shared = { server: undefined, browser: undefined };
  before(async () => {
    shared.server = await startPageServer(connectSources);
    shared.browser = await launchChromium(launch);
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.stop();
  });
  return shared;
}

/**
 * The program's live characters: none at start (the page asks once before the automatic login),
 * then the ones the scripted login brought in.
 */
export const afterLogin = (characters) => [{ value: [] }, { value: characters }];

/** The calls of one command among the recorded ones. */
export const callsOf = (calls, cmd) => calls.filter((c) => c.cmd === cmd);

/** What every page asks at start, answered as a fresh program would; `more` adds or replaces. */
export function startReplies(more = {}) {
  return {
    get_app_version: { value: "1.2.3" },
    "plugin:app|version": { value: "1.2.3" },
    get_app_settings: { value: { auto_login_on_startup: false } },
    get_bot_config: { value: null },
    get_all_bot_statuses: { value: {} },
    get_account_overviews: { value: [] },
    drain_activity_events: { value: [] },
    get_queue_status: { value: 0 },
    poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: null } },
    get_game_state: { value: null },
    save_credentials: { value: null },
    ...more,
  };
}

/** One character, Ann, whose direct login brings her in with `view` as her game state; `more` adds or replaces. */
export const ANN = { index: 0, username: "Ann", server_url: "https://s1.example/" };
export function annReplies(view, more = {}) {
  return startReplies({
    login_direct: { value: { success: true, error: null, characters: [ANN] } },
    get_characters: afterLogin([ANN]),
    server_features: { value: {} },
    get_game_state: { value: view },
    poll: { value: { statuses: {}, tasks: {}, queue_len: 0, game_state: view } },
    ...more,
  });
}

/** Opens a page, runs `body(page, context)`, then checks the page threw nothing and closes it. */
export async function withPage(shared, options, body) {
  const opened = await openPage(shared.browser, shared.server, options);
  try {
    await body(opened.page, opened.context);
    if (opened.problems.length > 0) throw new Error(`the page threw: ${opened.problems.join("; ")}`);
  } finally {
    await opened.context.close();
  }
}

/** Fills the direct login as Ann and sends it. */
export async function loginDirect(page, host = "s1.example") {
  await page.click("role=tab[name='Direct Login']");
  await page.fill("input[name=username]", "Ann");
  await page.fill("input[name=password]", "secret");
  await page.fill("input[name=server]", host);
  await page.click("button[type=submit]");
}

/** Logs in directly and opens one page of the dashboard. */
export async function loggedInTo(page, nav) {
  await loginDirect(page);
  await page.waitForSelector(".dashboard");
  await page.click(`[data-nav=${nav}]`);
  await page.waitForSelector(`.page[data-page=${nav}]`);
}

/** Answers the page's own question by its Cancel or its yes button; answers the question's words. */
export async function answerQuestion(page, yes) {
  const dialog = page.locator("[role=dialog][data-question]");
  await dialog.waitFor();
  const words = await dialog.locator(".question-text").textContent();
  const buttons = dialog.locator(".dialog-buttons button");
  await (yes ? buttons.last() : buttons.first()).click();
  await dialog.waitFor({ state: "detached" });
  return words;
}

/**
 * With `dialog` open: whether it took the focus, then, after a press on its own padding, a real
 * Escape: whether it closed and gave the focus back to `opener` (a control; null when none).
 */
export async function escapeFrom(page, dialog, opener = null) {
  const card = page.locator(dialog);
  await card.waitFor();
  const focusInside = await card.evaluate((el) => el.contains(document.activeElement));
  await card.click({ position: { x: 4, y: 4 } });
  await page.keyboard.press("Escape");
  await card.waitFor({ state: "detached" });
  const focusBack = opener === null ? null : await page.locator(opener).first().evaluate((el) => document.activeElement === el);
  return { focusInside, focusBack };
}

/** A JSON file of tests/fixtures, by its path there. */
export function fixture(path) {
  return JSON.parse(readFileSync(new URL(`../../tests/fixtures/${path}`, import.meta.url), "utf8"));
}

/**
 * The colours drawn inside the box of `selector` with everything in it hidden, its border and
 * rounded corners left out: { low, high }, the smallest and largest red, green and blue. An opaque
 * box gives one colour; where the page behind shows through, they spread.
 */
export async function coloursBehind(page, selector) {
  const box = page.locator(selector);
  const clip = await box.evaluate((el) => {
    const style = getComputedStyle(el);
    const inset = Math.max(parseFloat(style.borderTopWidth), parseFloat(style.borderTopLeftRadius), 0) + 2;
    const r = el.getBoundingClientRect();
    return { x: r.left + inset, y: r.top + inset, width: Math.min(r.width, innerWidth - r.left) - 2 * inset, height: Math.min(r.height, innerHeight - r.top) - 2 * inset };
  });
  const hidden = await page.addStyleTag({ content: `${selector} * { visibility: hidden !important; } ${selector} { color: transparent !important; }` });
  const png = await page.screenshot({ clip });
  await hidden.evaluate((el) => el.remove());
  const decoder = await page.context().newPage();
  try {
    return await decoder.evaluate(async (data) => {
      const picture = new Image();
      picture.src = `data:image/png;base64,${data}`;
      await picture.decode();
      const canvas = Object.assign(document.createElement("canvas"), { width: picture.width, height: picture.height });
      const drawing = canvas.getContext("2d");
      drawing.drawImage(picture, 0, 0);
      const pixels = drawing.getImageData(0, 0, picture.width, picture.height).data;
      const low = [255, 255, 255], high = [0, 0, 0];
      for (let i = 0; i < pixels.length; i += 4) {
        for (let c = 0; c < 3; c++) {
          low[c] = Math.min(low[c], pixels[i + c]);
          high[c] = Math.max(high[c], pixels[i + c]);
        }
      }
      return { low, high };
    }, png.toString("base64"));
  } finally {
    await decoder.close();
  }
}

/**
 * The scrolling boxes of the page (the document and every element that scrolls sideways when its
 * content is wider) whose content is wider than the box, as a selector-like name and both widths.
 */
export function widerThanTheirBox(page) {
  return page.evaluate(() => {
    const name = (el) => el === document.scrollingElement ? "document" : `${el.tagName.toLowerCase()}${el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\s+/).join(".") : ""}`;
    const scrollers = [document.scrollingElement, ...[...document.querySelectorAll("body *")].filter((el) => ["auto", "scroll"].includes(getComputedStyle(el).overflowX))];
    return scrollers.filter((el) => el.scrollWidth > el.clientWidth).map((el) => `${name(el)}: ${el.scrollWidth} in ${el.clientWidth}`);
  });
}
