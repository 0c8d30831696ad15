// The defaults table: every setting of a character's bot with the program's own default, as the
// build generated it from the settings table (never typed here).
import { MAKER_SERVICE_HOST, OFFICIAL_DOMAIN_WORD, PRIVATE_FAMILY_DOMAIN, SETTINGS_TABLE } from "@generated/bot_defaults";

export { MAKER_SERVICE_HOST, OFFICIAL_DOMAIN_WORD, PRIVATE_FAMILY_DOMAIN, SETTINGS_TABLE };

export type BotConfig = Record<string, unknown>;

export const BOT_DEFAULTS: Readonly<BotConfig> = Object.freeze(
  Object.fromEntries(SETTINGS_TABLE.map((row) => [row.name, row.value])),
);

/** A fresh copy of the defaults, safe to change. */
export function defaultBotConfig(): BotConfig {
  return structuredClone(BOT_DEFAULTS) as BotConfig;
}

/** The host's second label from the end is the official game's domain word (the program's rule). */
export function isOfficialHost(host: string): boolean {
  const labels = host.toLowerCase().split(".");
  return labels.length >= 2 && labels[labels.length - 2] === OFFICIAL_DOMAIN_WORD;
}

/** The private family's hosts as the program knows them: the domain, its play host and its numbered worlds (s1 to s999). */
export function isPrivateFamilyHost(host: string, domain: string = PRIVATE_FAMILY_DOMAIN): boolean {
  const lower = host.toLowerCase();
  const family = domain.toLowerCase();
  if (!family) return false;
  if (lower === family || lower === `play.${family}`) return true;
  return lower.endsWith(`.${family}`) && /^s[0-9]{1,3}$/.test(lower.slice(0, lower.length - family.length - 1));
}
