import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { callCommand } from "../lib/transport/commands";
import { usePreferences } from "../lib/state/preferences";
import { translate } from "../lib/text/i18n";
import {
  atDefaultPlace,
  clampMiniPosition,
  coveredFoot,
  MINI_POSITION_KEY,
  MINI_WIDTH,
  overlayOpen,
  placedBounds,
  storedMiniPosition,
  twitchViewerStore,
  followPlacement,
  watchOverlay,
  type Point,
} from "../lib/state/twitchViewer";
import { storeText } from "../lib/state/storage";
import { failureToast } from "../lib/state/failureToast";

const STATE_POLL_MS = 4_000;

// The native Twitch viewer follows a rectangle of the page: the Twitch page's full area while it
// is shown, else this small window floating over every page. It hides behind no dialog: while one
// is open the native view is hidden, as it would cover it.
export function TwitchMini({ openTwitch }: { openTwitch: () => void }) {
  const language = usePreferences((s) => s.language);
  const t = (key: string) => translate(language, key);
  const on = useStore(twitchViewerStore, (s) => s.on);
  const area = useStore(twitchViewerStore, (s) => s.area);
  const [overlay, setOverlay] = useState(overlayOpen);
  const [stored, setStored] = useState<Point>(() => storedMiniPosition());
  const [size, setSize] = useState({ width: window.innerWidth, height: window.innerHeight });
  const placeholder = useRef<HTMLDivElement | null>(null);

  // 1. The viewer went away on the program's side: switch off.
  useEffect(() => {
    if (!on) return;
    const timer = setInterval(() => {
      void callCommand<{ present?: boolean }>("twitch_embed_state").then(
        (state) => state?.present === false && twitchViewerStore.getState().setOn(false),
        () => {},
      );
    }, STATE_POLL_MS);
    return () => clearInterval(timer);
  }, [on]);

  // 2. A dialog of the interface is open: hide the native viewer.
  useEffect(() => watchOverlay(setOverlay), []);
  useEffect(() => {
    if (on && overlay) void callCommand("twitch_embed_hide").catch(() => {});
  }, [on, overlay]);

  useEffect(() => {
    const resized = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", resized);
    return () => window.removeEventListener("resize", resized);
  }, []);

  // 3. Keep the native viewer on its rectangle, measured at most once per animation frame.
  useEffect(() => {
    if (!on || overlay) return;
    return followPlacement([area ?? placeholder.current], () => {
      const target = area ?? placeholder.current;
      if (!target) return;
      const bounds = placedBounds(target);
      if (bounds === null) return;
      void callCommand("twitch_embed_sync", { bounds, mini: area === null }).catch(() => {});
    });
  }, [on, overlay, area, stored, size]);

  // At its default place the viewer gives the page area scroll room at its end as high as it
  // covers, so every control can be scrolled clear above it; a user who moved it chose what it
  // covers.
  const floating = on && area === null;
  const place = clampMiniPosition(stored, size.width, size.height);
  const room = floating && atDefaultPlace(stored) ? coveredFoot(place, size.height) : 0;
  useLayoutEffect(() => {
    if (room === 0) return;
    const root = document.documentElement.style;
    root.setProperty("--twitch-mini-room", `${room}px`);
    return () => {
      root.removeProperty("--twitch-mini-room");
    };
  }, [room]);

  if (!floating || overlay) return null;

  const drag = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest("button")) return;
    e.preventDefault();
    const start = { x: e.clientX, y: e.clientY };
    const from = place;
    let last = from;
    const move = (m: PointerEvent) => {
      // Not below 0: a stored negative coordinate means the default place.
      const x = Math.max(0, from.x + m.clientX - start.x);
      const y = Math.max(0, from.y + m.clientY - start.y);
      last = clampMiniPosition({ x, y }, window.innerWidth, window.innerHeight);
      setStored(last);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      storeText(MINI_POSITION_KEY, JSON.stringify(last));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div className="twitch-mini" style={{ left: place.x, top: place.y, width: MINI_WIDTH }}>
      <div className="twitch-mini-bar" onPointerDown={drag}>
        <span>Twitch</span>
        <span className="header-spacer" />
        <button type="button" title={t("Back to the Twitch tab")} aria-label={t("Back to the Twitch tab")} onClick={openTwitch}>
          ↩
        </button>
        <button
          type="button"
          title={t("Close the viewer")}
          aria-label={t("Close the viewer")}
          onClick={() => {
            twitchViewerStore.getState().setOn(false);
            void callCommand("twitch_embed_close").catch(failureToast("Could not close the viewer"));
          }}
        >
          ×
        </button>
      </div>
      <div className="twitch-mini-view" ref={placeholder} />
    </div>
  );
}
