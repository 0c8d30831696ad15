// A JSON body from a web service read within a size and nesting budget: outside input never
// makes the page hold more than it asked for.

/** Whether no array or object in the JSON text nests deeper than `limit`. */
export function withinDepth(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return false;
    } else if (c === 0x5d || c === 0x7d) depth--;
  }
  return true;
}

/** The body as text, refused once it passes the budget (before reading it all where possible). */
async function boundedText(response: Response, limit: number, tooLarge: () => Error): Promise<string> {
  const declared = Number(response.headers?.get?.("content-length") ?? "");
  if (Number.isFinite(declared) && declared > limit) throw tooLarge();
  const reader = response.body?.getReader?.();
  if (!reader) {
    const text = await response.text();
    if (text.length > limit) throw tooLarge();
    return text;
  }
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > limit) {
      void reader.cancel().catch(() => {});
      throw tooLarge();
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(bytes);
}

export interface JsonBudget {
  maxBytes: number;
  maxDepth: number;
  /** Names the body in a refusal: "the release list". */
  what: string;
  fail?: (message: string) => Error;
}

/** The parsed body; fails with a plain sentence when it is too large, too deep or not JSON. */
export async function readBoundedJson(response: Response, budget: JsonBudget): Promise<unknown> {
  const fail = budget.fail ?? ((message: string) => new Error(message));
  const text = await boundedText(response, budget.maxBytes, () => fail(`${budget.what} is too large`));
  if (!withinDepth(text, budget.maxDepth)) throw fail(`${budget.what} nests too deeply`);
  try {
    return JSON.parse(text);
  } catch {
    throw fail(`${budget.what} is not JSON`);
  }
}
