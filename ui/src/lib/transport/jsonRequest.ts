// One JSON request to a web service: a JSON body when there is one, the bearer token when one is
// held; a 204 has no value, and a failure carries the reply's `error` (else the status text).

export type Fetcher = (input: string, init?: RequestInit) => Promise<Response>;

export interface JsonRequest {
  method: string;
  url: string;
  body?: unknown;
  token?: string | null;
  credentials: RequestCredentials;
}

export interface JsonFailure {
  message: string;
  status: number;
  code?: string;
  /** The seconds a refusal's Retry-After asks for, when it gives a number. */
  retryAfter?: number;
}

// Only the delta-seconds form: every server this talks to sends that one.
function retryAfterSeconds(response: Response): number | undefined {
  const text = response.headers?.get("retry-after")?.trim() ?? "";
  return /^\d{1,6}$/.test(text) ? Number(text) : undefined;
}

export async function jsonRequest(
  fetcher: Fetcher,
  request: JsonRequest,
  failure: (details: JsonFailure) => Error,
): Promise<unknown> {
  const headers: Record<string, string> = {};
  if (request.body !== undefined) headers["content-type"] = "application/json";
  if (request.token) headers.authorization = `Bearer ${request.token}`;
  const response = await fetcher(request.url, {
    method: request.method,
    headers,
    credentials: request.credentials,
    body: request.body === undefined ? undefined : JSON.stringify(request.body),
  });
  if (response.status === 204) return null;
  const text = await response.text();
  let value: unknown = null;
  try {
    value = text ? JSON.parse(text) : null;
  } catch {
    value = null;
  }
  if (!response.ok) {
    const reply = (value ?? {}) as { error?: unknown; code?: unknown };
    const message =
      typeof reply.error === "string" && reply.error ? reply.error : response.statusText || `HTTP ${response.status}`;
    throw failure({
      message,
      status: response.status,
      code: typeof reply.code === "string" ? reply.code : undefined,
      retryAfter: retryAfterSeconds(response),
    });
  }
  return value;
}
