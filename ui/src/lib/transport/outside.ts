// Addresses the pages open outside the window: the desktop shell hands them to the system's
// browser; without the shell (a plain browser, tests) a new tab.

import { MAKER_SERVICE_HOST } from "../settings/botDefaults";
import { callCommand } from "./commands";

/** The maker's Discord name, shown beside the report dialog's contact button. */
export const MAKER_DISCORD_NAME = "tovik_sf";
/** The maker's Discord user page; the maker's own service forwards to it. */
export const MAKER_DISCORD_PAGE = `https://${MAKER_SERVICE_HOST}/discord/user`;
/** The game publisher's help page on Twitch drops, through the maker's forwarder. */
export const TWITCH_DROPS_FAQ = `https://${MAKER_SERVICE_HOST}/links/twitch-drops-faq`;

export async function openOutside(address: string): Promise<void> {
  try {
    await callCommand("plugin:shell|open", { path: address });
  } catch {
    globalThis.open?.(address, "_blank", "noopener");
  }
}
