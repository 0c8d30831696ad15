// A fresh set of the interface's state parts, wired to each other as the page's own are, for a
// test that must not share state with another.

import type { LinkOptions } from "../transport/link";
import type { RemoteOptions } from "../transport/remote";
import type { shellKind } from "../transport/commands";
import { createFeed } from "../state/activityFeed";
import { createLoginFlows } from "../state/loginFlows";
import { createPreferences } from "../state/preferences";
import { createServerData } from "../state/serverData";
import { createToasts } from "../state/toasts";
import { createTransportMode } from "../state/transportMode";

export function createStateParts(
  remoteOptions: RemoteOptions = {},
  linkOptions: LinkOptions = {},
  shell?: () => ReturnType<typeof shellKind>,
) {
  const preferences = createPreferences();
  const feed = createFeed();
  const toasts = createToasts(feed);
  const serverData = createServerData({ preferences, toasts, feed });
  const loginFlows = createLoginFlows({ preferences, toasts, serverData });
  const transportMode = createTransportMode({ preferences, toasts, serverData }, remoteOptions, linkOptions, shell);
  return { preferences, feed, toasts, serverData, loginFlows, transportMode };
}

export type StateParts = ReturnType<typeof createStateParts>;
