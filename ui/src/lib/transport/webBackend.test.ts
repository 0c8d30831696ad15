import { afterEach, describe, expect, it } from "vitest";
import { setWebBackendFetch, webBackend } from "./webBackend";

interface Seen {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

// A scripted maker's web service: one answer per "METHOD path".
function fakeService(answers: Record<string, { status?: number; body?: unknown }>) {
  const seen: Seen[] = [];
  setWebBackendFetch(async (path, init) => {
    const method = init?.method ?? "GET";
    seen.push({
      method,
      path,
      headers: (init?.headers ?? {}) as Record<string, string>,
      body: init?.body ? JSON.parse(String(init.body)) : undefined,
    });
    const answer = answers[`${method} ${path}`] ?? { status: 404, body: { error: "no such route" } };
    const status = answer.status ?? 200;
    return new Response(status === 204 ? null : JSON.stringify(answer.body ?? null), { status });
  });
  return seen;
}

afterEach(() => setWebBackendFetch(undefined));

describe("the browser backend", () => {
  it("signs in, sends the token as bearer and signs out", async () => {
    const seen = fakeService({
      "POST /api/auth/login": { body: { token: "t1" } },
      "GET /api/auth/me": { body: { user: { email: "a@b.c", has_password: true }, mail_configured: true } },
      "POST /api/auth/logout": { status: 204 },
    });
    await expect(webBackend("account_login", { email: "a@b.c", password: "pw" })).resolves.toEqual({
      signed_in: true,
      email: "a@b.c",
    });
    expect(seen[0].body).toEqual({ email: "a@b.c", password: "pw", remember: false });
    expect(seen[0].headers["content-type"]).toBe("application/json");
    await expect(webBackend("get_account_token", {})).resolves.toBe("t1");
    await expect(webBackend("account_me", {})).resolves.toMatchObject({ signed_in: true, mail_configured: true });
    expect(seen[1].headers.authorization).toBe("Bearer t1");
    await expect(webBackend("account_sign_out", {})).resolves.toBeNull();
    await expect(webBackend("get_account_token", {})).resolves.toBeNull();
    await expect(webBackend("account_me", {})).resolves.toEqual({
      signed_in: false,
      email_verified: false,
      has_password: false,
      mail_configured: false,
    });
  });

  it("turns failures into the service's text and status", async () => {
    fakeService({
      "POST /api/auth/login": { status: 403, body: { error: "wrong password" } },
      "POST /api/auth/refresh": { status: 401 },
    });
    await expect(webBackend("account_login", { email: "a", password: "b" })).rejects.toMatchObject({
      name: "ApiError",
      message: "wrong password",
      status: 403,
    });
    await expect(webBackend("try_resume_session", {})).resolves.toBeNull();
    await expect(webBackend("adopt_session", { token: "" })).rejects.toMatchObject({ status: 400 });
  });

  it("refuses what a browser cannot do, naming the command and why", async () => {
    await expect(webBackend("export_backup", {})).rejects.toThrow(
      '"export_backup" is not available in a browser: it writes a file to disk.',
    );
    await expect(webBackend("poll", {})).rejects.toThrow('webBackend does not implement "poll"');
    await expect(webBackend("get_logs", {})).resolves.toEqual([]);
  });
});
