// Small readers of values that arrive as JSON, where any field may be missing or of another type.

/** A finite number, else 0. */
export const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** A plain object: not null and not a list. */
export const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);
