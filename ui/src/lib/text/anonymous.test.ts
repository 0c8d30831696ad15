import { describe, expect, it } from "vitest";
import { anonymousName, anonymousSalt, anonymousText } from "./anonymous";

const SALT = "0123456789abcdef0123456789abcdef";

describe("anonymous names", () => {
  it("gives one pseudonym per name and kind, whatever the case and blanks", () => {
    const bob = anonymousName("Bob", "player", true, SALT);
    expect(bob).toMatch(/^Player-[a-z0-9]{4}$/);
    expect(anonymousName("  bob ", "player", true, SALT)).toBe(bob);
    const guild = anonymousName("Bob", "guild", true, SALT);
    expect(guild).toMatch(/^Guild-/);
    expect(guild.slice(-4)).not.toBe(bob.slice(-4));
  });

  it("shows names unchanged when off or placeholder-like", () => {
    expect(anonymousName("Bob", "player", false, SALT)).toBe("Bob");
    expect(anonymousName(" - ", "player", true, SALT)).toBe(" - ");
    expect(anonymousName(undefined, "account", true, SALT)).toBe("");
  });

  it("replaces known names and log patterns in free text", () => {
    const bob = anonymousName("Bobby", "player", true, SALT);
    const eve = anonymousName("Eve Doe", "player", true, SALT);
    expect(anonymousText("BOBBY won; Bo stays", ["Bobby", "Bo"], true, SALT)).toBe(`${bob} won; Bo stays`);
    expect(anonymousText("Lost an Arena fight against Eve Doe (3 honor)", [], true, SALT)).toBe(
      `Lost an Arena fight against ${eve} (3 honor)`,
    );
    expect(anonymousText('player_name: "Eve Doe"', [], true, SALT)).toBe(`player_name: "${eve}"`);
    expect(anonymousText("Won a Scrapbook fight against Bobby", ["Bobby"], true, SALT)).toBe(
      `Won a Scrapbook fight against ${bob}`,
    );
    expect(anonymousText("Bobby", ["Bobby"], false, SALT)).toBe("Bobby");
  });

  it("keeps one salt in the storage, and a fixed one without storage", () => {
    const items = new Map<string, string>();
    const storage = {
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => void items.set(k, v),
    } as unknown as Storage;
    const salt = anonymousSalt(storage);
    expect(salt).toMatch(/^[0-9a-f]{32}$/);
    expect(anonymousSalt(storage)).toBe(salt);
    expect(anonymousSalt(undefined)).toHaveLength(8);
  });
});
