// The Twitch page: the embedded viewer, the separate window, up to eight extra viewers with their
// own logins, the drops read out of the signed-in session, and the live notice's settings.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { anonymousName } from "../../lib/text/anonymous";
import { callCommand, shellKind, errorText } from "../../lib/transport/commands";
import { subscribe } from "../../lib/transport/events";
import { openOutside, TWITCH_DROPS_FAQ } from "../../lib/transport/outside";
import { usePreferences } from "../../lib/state/preferences";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { useT } from "../../components/SettingsControls";
import { settingsStore } from "../../lib/settings/settingsStore";
import { followPlacement, overlayOpen, placedBounds, twitchViewerStore, watchOverlay } from "../../lib/state/twitchViewer";
import { benefitImage, channelToSave, dropName, dropProgress, nextSlot, viewerBounds, type TimedDrop } from "./twitch";
import { fill, formatDateTime, formatNumber } from "../../lib/text/i18n";
import { WebPicture } from "../../components/parts";
import "./twitch.css";

interface Status {
  live?: boolean;
  known?: boolean;
  channel?: string;
  title?: string;
  game?: string;
  viewers?: number;
  check_failed?: boolean;
}
interface Probe {
  known?: boolean;
  signed_in?: boolean;
  login?: string | null;
  error?: string | null;
  drops?: {
    dropCampaignsInProgress?: Array<{ id: string; name?: string; game?: { displayName?: string }; timeBasedDrops?: Array<TimedDrop & { id: string }> }>;
    gameEventDrops?: Array<{ id: string; name?: string; imageURL?: string; totalCount?: number; lastAwardedAt?: string }>;
  } | null;
}
interface EmbedState {
  present: boolean;
  probe: Probe;
}
const NO_EMBED: EmbedState = { present: false, probe: {} };
type Tab = "watch" | "accounts" | "rewards" | "settings";

const DROP_STEPS: ReadonlyArray<[string, string]> = [
  ["Link the accounts once", 'In the game settings (or your S&F account): "Connect Twitch Account". Without the link, watching earns nothing.'],
  ["Watch while it is live", "The viewer counts exactly like a browser tab. Muted and in the corner is fine."],
  ["Claim on Twitch", "Drops appear under Drops & Rewards and must be claimed there, and they expire if you wait too long."],
  ["Collect in the game", "The next character login after claiming brings the drop into the inbox."],
];
// The game's own channel, the setting's default.
const OFFICIAL_CHANNEL = "sfgameofficial";
const POLL_MS = 4_000;
const MULTI_POLL_MS = 3_000;


function scrollingParent(element: Element): HTMLElement | null {
  for (let up = element.parentElement; up !== null; up = up.parentElement) if (getComputedStyle(up).overflowY !== "visible") return up;
  return null;
}

export function TwitchPage() {
  const t = useT();
  const anonymous = usePreferences((s) => s.anonymousMode);
  const appSettings = useServerData((s) => s.appSettings);
  const selected = useServerData((s) => s.selectedCharacter);
  const [status, setStatus] = useState<Status>({});
  const [embed, setEmbed] = useState<EmbedState>(NO_EMBED);
  const [windowOpen, setWindowOpen] = useState(false);
  const [gameOpen, setGameOpen] = useState(false);
  const [tab, setTab] = useState<Tab>("watch");
  const [slots, setSlots] = useState<number[]>([]);
  const [multi, setMulti] = useState<Array<{ slot: number; login: string | null; playing: boolean }>>([]);
  const stored = typeof appSettings.twitch_channel === "string" ? appSettings.twitch_channel : "";
  const [channel, setChannel] = useState(stored);
  const area = useRef<HTMLDivElement | null>(null);
  const slotAreas = useRef(new Map<number, HTMLDivElement>());
  const syncFailures = useRef(new Map<number, string>());
  const desktop = shellKind() === "desktop";
  // While a dialog of the interface is open the extra viewers are hidden, as they would cover it.
  const [dialogOpen, setDialogOpen] = useState(overlayOpen);
  useEffect(() => watchOverlay(setDialogOpen), []);
  const toast = (text: string, error: unknown) => toastStore.getState().addToast(`${t(text)}: ${errorText(error)}`, "error");

  useEffect(() => setChannel(stored), [stored]);
  useEffect(() => {
    if (!desktop) return;
    let stop = false;
    const poll = async () => {
      const s = await callCommand<Status>("twitch_status").catch(() => null);
      if (!stop) setStatus((last) => s ?? { ...last, check_failed: true });
      const e = await callCommand<EmbedState>("twitch_embed_state").catch(() => null);
      if (!stop && e) {
        setEmbed({ present: e.present === true, probe: e.probe ?? {} });
        if (e.present === true) twitchViewerStore.getState().setOn(true);
      }
      const w = await callCommand<boolean>("twitch_viewer_open").catch(() => null);
      if (!stop && typeof w === "boolean") setWindowOpen(w);
      const g = await callCommand<boolean>("twitch_link_open_now").catch(() => null);
      if (!stop && typeof g === "boolean") setGameOpen(g);
    };
    void poll();
    const timer = setInterval(() => void poll(), POLL_MS);
    let unlisten: (() => void) | null = null;
    void subscribe("twitch://status", (event) => setStatus(event.payload as Status)).then((off) => (unlisten = off), () => {});
    return () => {
      stop = true;
      clearInterval(timer);
      unlisten?.();
      void callCommand("twitch_multi_hide").catch(() => {});
    };
  }, [desktop]);
  // While this page shows its watch tab the viewer fills the area below; elsewhere the frame
  // floats it in a small window.
  useEffect(() => {
    if (!desktop || tab !== "watch") return;
    twitchViewerStore.getState().setArea(area.current);
    return () => twitchViewerStore.getState().setArea(null);
  }, [desktop, tab]);
  // The frame is never taller than the room of the page area that scrolls it (whatever lies above
  // that area), so that scrolled to its end it is seen whole.
  useLayoutEffect(() => {
    const element = area.current;
    const room = element ? scrollingParent(element) : null;
    if (!element || !room || typeof ResizeObserver !== "function") return;
    const fit = () => {
      const style = getComputedStyle(room);
      const inner = room.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      element.style.maxHeight = `${Math.max(0, Math.floor(inner))}px`;
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(room);
    return () => observer.disconnect();
  }, [desktop, tab]);
  // The extra viewers lie over their cards' areas while the Accounts tab shows them; leaving the
  // tab hides them, so they never cover another tab.
  useEffect(() => {
    if (!desktop || tab !== "accounts" || slots.length === 0) return;
    if (dialogOpen) {
      void callCommand("twitch_multi_hide").catch(() => {});
      return;
    }
    return followPlacement(slots.map((slot) => slotAreas.current.get(slot)), () => {
      for (const slot of slots) {
        const element = slotAreas.current.get(slot);
        if (!element) continue;
        const bounds = placedBounds(element);
        if (bounds === null) continue;
        void callCommand("twitch_multi_sync", { slot, channel: stored, bounds }).then(
          () => syncFailures.current.delete(slot),
          (e) => {
            // Placement repeats every second: one toast per failure, not one per attempt.
            const text = errorText(e);
            if (syncFailures.current.get(slot) === text) return;
            syncFailures.current.set(slot, text);
            toast("Could not open the Twitch viewer", e);
          },
        );
      }
    });
  }, [desktop, tab, slots, stored, dialogOpen]);
  useEffect(() => {
    if (!desktop || tab !== "accounts") return;
    return () => void callCommand("twitch_multi_hide").catch(() => {});
  }, [desktop, tab]);
  useEffect(() => {
    if (!desktop || tab !== "accounts") return;
    const poll = () =>
      void callCommand<Array<{ slot: number; login: string | null; playing: boolean }>>("twitch_multi_state").then(
        (list) => Array.isArray(list) && setMulti(list),
        () => {},
      );
    poll();
    const timer = setInterval(poll, MULTI_POLL_MS);
    return () => clearInterval(timer);
  }, [desktop, tab]);

  const channelName = status.channel || stored || OFFICIAL_CHANNEL;
  const twitchPage = (page: string | null) =>
    page === "login" ? "https://www.twitch.tv/login" : page === "inventory" ? "https://www.twitch.tv/drops/inventory"
      : page === "connections" ? "https://www.twitch.tv/settings/connections" : `https://www.twitch.tv/${channelName}`;
  const openPage = async (page: string | null) => {
    if (!desktop) {
      globalThis.open?.(twitchPage(page), "_blank", "noopener");
      return;
    }
    setTab("watch");
    if (embed.present) {
      await callCommand("twitch_embed_navigate", { page }).catch((e) => toast("Could not open that page in the viewer", e));
      return;
    }
    // The area's part in sight, as the frame keeps it; the default only while it is not laid out.
    const bounds = (area.current && placedBounds(area.current)) ?? viewerBounds(null, window.innerWidth, window.innerHeight);
    await callCommand("twitch_embed_sync", { bounds, page, mini: false }).then(
      () => twitchViewerStore.getState().setOn(true),
      (e) => toast("Could not open the Twitch viewer", e),
    );
  };
  const saveSetting = (key: string, value: unknown) =>
    void settingsStore.getState().saveAppSettings({ ...serverDataStore.getState().appSettings, [key]: value });
  const commitChannel = () => {
    const next = channelToSave(channel, stored);
    if (next === null) setChannel(stored);
    else saveSetting("twitch_channel", next);
  };
  const logOut = () => void callCommand("twitch_logout").then(() => setEmbed(NO_EMBED), (e) => toast("Could not log out of Twitch", e));
  const linkGame = () => {
    if (!desktop) return void globalThis.open?.("https://sfgame.net", "_blank", "noopener");
    if (selected === null) return toastStore.getState().addToast(t("Choose an account first: the game opens as that character."), "error");
    void callCommand("twitch_link_open", { index: selected }).then(() => setGameOpen(true), (e) => toast("Could not open the game", e));
  };
  const probe = embed.probe;
  const login = probe.login ? anonymousName(probe.login, "account", anonymous) : "Twitch";

  return (
    <div className="page twitch-page" data-page="twitch">
      <header>
        <h2>{t("Twitch Drops")} <span className="tag">{t("Beta")}</span></h2>
        <p>{t("Watch the stream inside the app and earn drops while the bot plays")}</p>
        <p className="control-note">{t("New, and still being worked on: it reads Twitch through Twitch's own page, so tell us what it gets wrong.")}</p>
        {embed.present && <span>{probe.signed_in ? `${t("Signed in as")} ${login}` : probe.known ? t("Not signed in") : t("Checking the account…")}</span>}
        <span className="badge">{status.known ? (status.live ? t("LIVE") : t("Offline")) : status.check_failed ? t("Twitch not reachable") : t("Checking…")}</span>
      </header>
      <p className="twitch-status">
        {status.live
          ? `${status.title || t("Stream is live")}${status.game ? ` · ${status.game}` : ""}${typeof status.viewers === "number" ? ` · ${formatNumber(status.viewers)} ${t("viewers")}` : ""}`
          : `twitch.tv/${channelName} ${status.known ? t("The stream is offline right now. Turn on the notification below and the app tells you when it starts.") : status.check_failed ? t("Twitch could not be reached, so whether the stream is live is not known. The app asks again in a few minutes.") : t("Asking Twitch whether the stream is live…")}`}
      </p>
      <div className="twitch-buttons">
        <button type="button" onClick={() => void openPage(null)}>{embed.present ? t("Go to the stream") : t("Open the viewer")}</button>
        <button type="button" onClick={() => void openPage("inventory")}>{t("Drops & Rewards")}</button>
        {probe.signed_in ? (
          <button type="button" onClick={logOut}>{t("Log out of Twitch")}</button>
        ) : (
          <button type="button" onClick={() => void openPage("login")}>{t("Log in to Twitch")}</button>
        )}
        <button type="button" onClick={linkGame}>{t("Link your game account")}</button>
        {(embed.present || windowOpen) && (
          <>
            <button type="button" title={t("The stream keeps playing while you use the rest of the app")} onClick={() => {
              setEmbed(NO_EMBED);
              twitchViewerStore.getState().setOn(false);
              void callCommand("twitch_embed_close").catch(() => {}).then(() => callCommand("twitch_open", {})).catch((e) => toast("Could not open the Twitch window", e));
            }}>{t("In its own window")}</button>
            <button type="button" onClick={() => {
              twitchViewerStore.getState().setOn(false);
              void callCommand("twitch_embed_close").catch(() => {});
              void callCommand("twitch_close").catch((e) => toast("Could not close the viewer", e));
              setEmbed(NO_EMBED);
              setWindowOpen(false);
            }}>{t("Close the viewer")}</button>
          </>
        )}
      </div>
      <p className="control-note">{t("Watch time only counts while you are signed in, and a drop only reaches your character once the game account is linked to Twitch. Both are done once, in the viewer.")}</p>
      <nav className="twitch-tabs">
        {(["watch", "accounts", "rewards", "settings"] as Tab[]).map((id) => (
          <button type="button" key={id} aria-pressed={tab === id} onClick={() => setTab(id)}>
            {t({ watch: "Watch", accounts: "Accounts", rewards: "Rewards", settings: "Settings" }[id])}
          </button>
        ))}
      </nav>
      {(tab === "watch" || tab === "accounts") && !desktop && (
        <p>{t("The viewer is part of the desktop app. Here the buttons above open Twitch in your browser instead.")}</p>
      )}
      {tab === "watch" && desktop && (
        <div className="twitch-viewer-area" ref={area}>
          {!embed.present && <p>{t("The viewer opens here, inside this tab: Twitch's own site, with your own login.")}</p>}
        </div>
      )}
      {tab === "accounts" && desktop && (
        <div className="twitch-accounts">
          <button type="button" disabled={nextSlot(slots) === null} onClick={() => { const s = nextSlot(slots); if (s !== null) setSlots([...slots, s]); }}>{t("Add an account")}</button>
          {slots.length > 0 && <button type="button" onClick={() => { setSlots([]); void callCommand("twitch_multi_close_all").catch((e) => toast("Could not close the viewers", e)); }}>{t("Close all")}</button>}
          <p className="control-note">{t("Each viewer keeps its own login, so several Twitch accounts can watch at once. Drops are earned per account, so one viewer per account is the point; several on one account earn nothing extra.")}</p>
          {slots.length === 0 && <p>{t("Add one viewer per Twitch account. Each has its own browser profile, so their logins do not sign each other out, and each keeps its login between restarts.")}</p>}
          <div className={slots.length > 1 ? "twitch-slots two" : "twitch-slots"}>
            {slots.map((slot) => {
              const state = multi.find((m) => m.slot === slot);
              const navigate = (page: string | null) =>
                void callCommand("twitch_multi_navigate", { slot, page, channel: channelName }).catch((e) => toast("Could not open that page in the viewer", e));
              return (
                <div className="card" key={slot} data-slot={slot}>
                  <strong>{state?.login ? anonymousName(state.login, "account", anonymous) : t("Not signed in")}</strong>
                  {state && (
                    <span className="badge" title={t("Watch time is the whole point, and a viewer that is not playing earns none of it.")}>
                      {state.playing ? t("playing") : t("not playing")}
                    </span>
                  )}
                  <button type="button" onClick={() => navigate("login")}>{t("Log in to Twitch")}</button>
                  <button type="button" onClick={() => navigate("inventory")}>{t("Drops & Rewards")}</button>
                  <button type="button" onClick={() => void callCommand("twitch_multi_play", { slot }).catch((e) => toast("Could not start the viewer", e))}>{t("Answer the notices and press play")}</button>
                  <button type="button" onClick={() => navigate(null)}>{t("Go to the stream")}</button>
                  <button type="button" onClick={() => { setSlots(slots.filter((s) => s !== slot)); syncFailures.current.delete(slot); void callCommand("twitch_multi_close", { slot }).catch((e) => toast("Could not close the viewer", e)); }}>{t("Close the viewer")}</button>
                  <div className="twitch-slot-area" data-slot-area={slot} ref={(element) => { if (element) slotAreas.current.set(slot, element); else slotAreas.current.delete(slot); }}>
                    {!state && <p>{t("Opening…")}</p>}
                  </div>
                </div>
              );
            })}
          </div>
        </div>
      )}
      {tab === "rewards" && (
        <div className="twitch-rewards">
          {!embed.present ? (
            <p>
              {t("Your rewards are read out of your own Twitch session, so the viewer has to be open. Nothing is sent anywhere: the answer comes from Twitch straight into this window.")}{" "}
              <button type="button" onClick={() => void openPage(null)}>{t("Open the viewer")}</button>
            </p>
          ) : !probe.signed_in ? (
            <p>
              {t("Log in to Twitch in the viewer and the rewards appear here.")}{" "}
              <button type="button" onClick={() => void openPage("login")}>{t("Log in to Twitch")}</button>
            </p>
          ) : (
            <>
              {probe.error && <p className="warning">{t("Twitch did not answer with an inventory")}: {probe.error} {t("The Drops & Rewards page in the viewer always shows the truth, whatever this says.")}</p>}
              <h3>{t("Drops in progress")}</h3>
              <p className="control-note">{t("Watch time counts while the stream is playing, muted and in the corner included.")}</p>
              {(probe.drops?.dropCampaignsInProgress ?? []).length === 0 && <p>{t("Nothing in progress. It appears here once a campaign is running and you are watching it.")}</p>}
              {(probe.drops?.dropCampaignsInProgress ?? []).map((c) => (
                <div key={c.id} className="campaign">
                  <strong>{c.name || t("Drop campaign")}</strong> {c.game?.displayName}
                  {(c.timeBasedDrops ?? []).map((d) => {
                    const p = dropProgress(d);
                    return (
                      <div key={d.id} className="drop">
                        {benefitImage(d) !== "" && <WebPicture url={benefitImage(d)} title={dropName(d)} />}
                        {dropName(d)} {p.claimed && t("Collected")}
                        <progress max={100} value={p.percent} />
                        {p.required > 0 ? `${formatNumber(p.watched)} / ${formatNumber(p.required)} ${t("minutes watched")}` : t(p.claimed ? "Collected" : "Not collected yet")}
                      </div>
                    );
                  })}
                </div>
              ))}
              <h3>{t("Drops you have received")}</h3>
              <p className="control-note">{t("Claimed on Twitch and yours. They reach the character with the next login.")}</p>
              {(probe.drops?.gameEventDrops ?? []).length === 0 && <p>{t("Nothing collected yet. A drop shows up here once it has been claimed under Drops & Rewards.")}</p>}
              {(probe.drops?.gameEventDrops ?? []).map((d) => (
                <div key={d.id} className="drop">
                  {typeof d.imageURL === "string" && d.imageURL !== "" && <WebPicture url={d.imageURL} title={d.name} />}
                  {d.name || t("Drop")}{(d.totalCount ?? 0) > 1 ? ` · ${formatNumber(d.totalCount)}×` : ""}{d.lastAwardedAt ? ` · ${formatDateTime(d.lastAwardedAt)}` : ""}
                </div>
              ))}
            </>
          )}
        </div>
      )}
      {tab === "settings" && (
        <div className="twitch-settings">
          <h3>{t("Twitch account")}</h3>
          <p className="control-note">
            {t("You sign in once, on Twitch's own page in the viewer. The session is kept: closing the viewer, using the separate window and restarting the app all leave you signed in, until you log out here.")}
          </p>
          {probe.signed_in ? (
            <p>
              {t("Signed in as")} {login} <button type="button" onClick={logOut}>{t("Log out of Twitch")}</button>
            </p>
          ) : (
            <p>
              {embed.present ? t("Not signed in") : t("Open the viewer to see the account")}{" "}
              <button type="button" onClick={() => void openPage("login")}>{t("Log in to Twitch")}</button>
            </p>
          )}
          <button type="button" onClick={linkGame}>{t("Link your game account")}</button>
          <p className="control-note">
            {t("The link is made in the game, not on Twitch: Settings, then S&F Account, then Twitch Drops, then Connect Twitch Account. The button opens the game here, as the account you have selected.")}
          </p>
          <h3>{t("When the stream goes live")}</h3>
          <label><input type="checkbox" checked={appSettings.twitch_notify === true} onChange={() => saveSetting("twitch_notify", appSettings.twitch_notify !== true)} /> {t("Notify me")} <small>{t("A desktop notification when the stream starts")}</small></label>
          <label><input type="checkbox" checked={appSettings.twitch_auto_open === true} onChange={() => saveSetting("twitch_auto_open", appSettings.twitch_auto_open !== true)} /> {t("Open the viewer by itself")} <small>{t("The window appears on its own when the stream starts")}</small></label>
          <label>
            {t("Channel")}
            <small className="control-note">
              {fill(t("The game's official channel is {channel}. While a drop campaign runs, partnered creators carry the same drops on their streams."), { channel: OFFICIAL_CHANNEL })}
            </small>
            <input value={channel} onChange={(e) => setChannel(e.target.value)} onBlur={commitChannel} onKeyDown={(e) => e.key === "Enter" && commitChannel()} />
          </label>
          {gameOpen && (
            <p>
              {t("The game has the account while its window is open, so its bot is paused. Closing the window starts it again if it was running.")}
              <button type="button" onClick={() => void callCommand("twitch_link_close").then(() => setGameOpen(false), (e) => toast("Could not close the game window", e))}>{t("Close the game window")}</button>
            </p>
          )}
          <button type="button" onClick={() => void openPage("connections")}>{t("What Twitch itself has connected")}</button>
          <h3>{t("How a drop reaches your character")}</h3>
          <ol className="drop-steps">
            {DROP_STEPS.map(([title, text]) => (
              <li key={title}>
                <strong>{t(title)}</strong> <span>{t(text)}</span>
              </li>
            ))}
          </ol>
          <button type="button" className="link" onClick={() => void openOutside(TWITCH_DROPS_FAQ).catch((e) => toast("Could not open the browser", e))}>{t("Official Twitch Drops FAQ")}</button>
        </div>
      )}
    </div>
  );
}
