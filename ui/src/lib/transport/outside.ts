// Addresses the page hands to the system: the shell's own open, or a new browser window without
// opener or referrer when there is no shell.

import { MAKER_SERVICE_HOST } from "../settings/botDefaults";
import { callCommand, shellBridge, type ShellBridge } from "./commands";

export const BUILT_IN_VERSION = "2.29.1";

/** The maker's Discord name, shown beside the report dialog's contact button. */
export const MAKER_DISCORD_NAME = "tovik_sf";
/** The maker's Discord user page; the maker's own service forwards to it. */
export const MAKER_DISCORD_PAGE = `https://${MAKER_SERVICE_HOST}/discord/user`;
/** The game publisher's help page on Twitch drops, through the maker's forwarder. */
export const TWITCH_DROPS_FAQ = `https://${MAKER_SERVICE_HOST}/links/twitch-drops-faq`;

export async function openOutside(url: string, bridge: ShellBridge | undefined = shellBridge()): Promise<void> {
  if (!bridge) {
    globalThis.open?.(url, "_blank", "noopener,noreferrer");
    return;
  }
  await callCommand("plugin:shell|open", { path: url }, bridge);
}

// The frame shows the version in several places; the shell is asked once per page and bridge.
const askedVersions = new WeakMap<ShellBridge, Promise<string>>();

/** The program's version from the shell, or the built-in one in a plain browser. */
export function appVersion(bridge: ShellBridge | undefined = shellBridge()): Promise<string> {
  if (!bridge) return Promise.resolve(BUILT_IN_VERSION);
  let asked = askedVersions.get(bridge);
  if (!asked) {
    asked = callCommand<unknown>("plugin:app|version", {}, bridge).then(
      (version) => (typeof version === "string" ? version : BUILT_IN_VERSION),
      (error: unknown) => {
        // A failed call is asked again next time.
        askedVersions.delete(bridge);
        throw error;
      },
    );
    askedVersions.set(bridge, asked);
  }
  return asked;
}
