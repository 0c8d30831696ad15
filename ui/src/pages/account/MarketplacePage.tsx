// Shared setups of other players: list, filters, votes, reports, applying or keeping an entry,
// publishing one's own, and the moderators' actions.

import { useEffect, useState } from "react";
import { callCommand, callCommandList, errorText } from "../../lib/transport/commands";
import { gameName } from "../../lib/text/names";
import { everyWhileVisible } from "../../lib/state/everyWhileVisible";
import { usePreferences } from "../../lib/state/preferences";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { createProfiles, PROFILE_ORIGINS_KEY as ORIGINS_KEY, PROFILES_CHANGED_EVENT } from "../../lib/settings/profiles";
import { PROFILE_BOARDS_KEY, readLayout, writeLayout, type Layout } from "../../lib/settings/flow";
import { loadBoards, saveBoards } from "../../lib/settings/whiteboards";
import { syncKey } from "../../lib/settings/values";
import { anonymousName } from "../../lib/text/anonymous";
import { formatNumber } from "../../lib/text/i18n";
import { overDefaults } from "../../lib/settings/presets";
import { settingsStore } from "../../lib/settings/settingsStore";
import { useT } from "../../components/SettingsControls";
import { accountStatus, SIGNED_OUT, type AccountStatus } from "./AccountPage";
import "./account.css";
import { appearDelayMs, canPublish, entryAge, keptBoard, keptProfileName, mushroomQuestion, publishExtras, votedEntry, voteValue, type Entry } from "./marketplace";
import { ask, askText } from "../../lib/state/questions";
import { Dialog } from "../../components/Dialog";

const LIST_EVERY_MS = 60_000;
const KINDS: Array<[string, string]> = [["config", "Settings"], ["whiteboard", "Whiteboards"]];
const SORTS: Array<[string, string]> = [["popular", "Popular"], ["top", "Top rated"], ["new", "Newest"], ["downloads", "Most used"]];
const REASONS: Array<[string, string]> = [
  ["dangerous", "Dangerous settings"], ["misleading", "Does not do what it says"], ["offensive", "Offensive name or description"], ["spam", "Spam"],
];
export const CLASSES = ["Warrior", "Mage", "Scout", "Assassin", "BattleMage", "Berserker", "DemonHunter", "Druid", "Bard", "Necromancer", "Paladin", "PlagueDoctor", "Bloodweaver"];

const readObject = (key: string): Record<string, unknown> => {
  try {
    const v = JSON.parse(globalThis.localStorage?.getItem(key) ?? "{}");
    return v && typeof v === "object" && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
};

export function MarketplacePage({ openAccount }: { openAccount?: () => void }) {
  const t = useT();
  const selected = useServerData((s) => s.selectedCharacter);
  const [account, setAccount] = useState<AccountStatus>(SIGNED_OUT);
  const [role, setRole] = useState<{ is_moderator?: boolean; is_admin?: boolean }>({});
  const [notes, setNotes] = useState<Array<{ id: number; entry: string | null; reason: string }>>([]);
  const [filters, setFilters] = useState({ kind: "config", sort: "popular", class: "", query: "", mushrooms: "", whiteboard: "" });
  const [entries, setEntries] = useState<Entry[]>([]);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [publishing, setPublishing] = useState(false);
  const [editing, setEditing] = useState<Entry | null>(null);
  const toast = (text: string, type: "success" | "error" | "info" = "success") => toastStore.getState().addToast(text, type);

  useEffect(() => {
    void accountStatus().then((r) => setAccount(r.status));
    void callCommand<typeof role>("account_role").then((r) => setRole(r ?? {}), () => {});
    void callCommandList<(typeof notes)[number]>("marketplace_warnings").then(setNotes, () => {});
  }, []);
  const load = async () => {
    setLoading(true);
    try {
      const nullable = (v: string) => (v === "" ? null : v);
      const reply = await callCommand<unknown>("marketplace_list", {
        sort: filters.sort, class: nullable(filters.class), query: nullable(filters.query.trim()),
        mushrooms: nullable(filters.mushrooms), whiteboard: nullable(filters.whiteboard), kind: filters.kind, limit: 60,
      });
      setEntries(Array.isArray(reply) ? (reply as Entry[]) : []);
      setFailure(null);
    } catch (e) {
      setFailure(errorText(e));
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load();
    return everyWhileVisible(() => void load(), LIST_EVERY_MS);
  }, [filters]);

  const vote = async (entry: Entry, pressed: 1 | -1) => {
    if (!account.signed_in) {
      toast(t("Sign in to vote."), "info");
      openAccount?.();
      return;
    }
    const value = voteValue(entry, pressed);
    try {
      const reply = await callCommand("marketplace_vote", { id: entry.id, value });
      setEntries((list) => list.map((e) => (e.id === entry.id ? votedEntry(e, value, reply) : e)));
    } catch (e) {
      toast(errorText(e), "error");
    }
  };
  const apply = async (entry: Entry, toAll: boolean) => {
    if (selected === null) return toast(t("Choose a character first."), "error");
    try {
      const preview = await callCommand<{ layout?: unknown; mushrooms?: { features?: Array<{ label: string; value?: unknown }> } }>("marketplace_preview", { id: entry.id });
      const question = mushroomQuestion(preview?.mushrooms?.features ?? [], t);
      if (question !== null && !(await ask(question))) return;
      if (toAll && !(await ask(`${t("Apply these settings to every character?")}\n\n${t("Anything they each have that this entry does not name goes back to its default.")}`))) return;
      const n = await callCommand<number>("marketplace_apply", { id: entry.id, index: selected, toAll });
      const layout = preview?.layout && typeof preview.layout === "object" ? (preview.layout as Layout) : {};
      if (Object.keys(layout).length > 0) {
        const { characters } = serverDataStore.getState();
        const chosen = toAll ? characters : characters.filter((c) => c.index === selected);
        writeLayout(chosen.map((c) => syncKey(c.username, c.server_url)), layout);
      }
      await settingsStore.getState().loadCharacterConfig();
      toast(`${t("Applied to")} ${formatNumber(Number(n))} ${t(n === 1 ? "character" : "characters")}`);
    } catch (e) {
      toast(errorText(e), "error");
    }
  };
  const keep = async (entry: Entry) => {
    try {
      const preview = await callCommand<{ config?: Record<string, unknown>; layout?: Record<string, unknown> }>("marketplace_preview", { id: entry.id });
      if (!preview?.config) return toast(t("That entry carries no settings."), "error");
      if (entry.kind === "whiteboard") {
        const board = keptBoard(entry, preview, new Date().toISOString());
        saveBoards([board, ...loadBoards().filter((b) => b.id !== board.id)]);
        globalThis.dispatchEvent?.(new Event(PROFILES_CHANGED_EVENT));
        return toast(`${t("Saved to your whiteboards as")} ${board.name}`);
      }
      const profiles = createProfiles();
      const saved = profiles.profiles();
      const origins = readObject(ORIGINS_KEY);
      const name = keptProfileName(entry, saved, origins);
      saved[name] = overDefaults(preview.config);
      globalThis.localStorage?.setItem(ORIGINS_KEY, JSON.stringify({ ...origins, [name]: entry.id }));
      globalThis.localStorage?.setItem(PROFILE_BOARDS_KEY, JSON.stringify({ ...readObject(PROFILE_BOARDS_KEY), [name]: preview.layout ?? {} }));
      profiles.storeProfiles(saved);
      toast(`${t("Saved to your configurations as")} ${name}`);
    } catch (e) {
      toast(errorText(e), "error");
    }
  };
  const moderate = async (entry: Entry, command: string, question: string, done: string) => {
    const reason = (await askText(t(question)))?.trim();
    if (!reason) return;
    try {
      await callCommand(command, command === "marketplace_hide" ? { id: entry.id, hidden: true, reason } : { id: entry.id, reason });
      toast(t(done));
      if (command === "marketplace_hide") setEntries((list) => list.filter((e) => e.id !== entry.id));
      if (command === "marketplace_ban_author") void load();
    } catch (e) {
      toast(errorText(e), "error");
    }
  };

  const canShare = account.signed_in && account.email_verified;
  return (
    <div className="page marketplace-page" data-page="marketplace">
      {notes.map((n) => (
        <div className="banner" key={n.id}>
          {n.entry ? `${t("A moderator left a note about your entry")} "${n.entry}"` : t("A moderator left you a note")}: {n.reason}{" "}
          {t("Your entry is still up. This is so you can put it right.")}
          <button type="button" onClick={() => { void callCommand("marketplace_ack_warning", { id: n.id }).catch((e) => toast(errorText(e), "error")); setNotes(notes.filter((x) => x.id !== n.id)); }}>{t("Got it")}</button>
        </div>
      ))}
      <header>
        <h2>{t("Marketplace")}</h2>
        <p>{t("Settings other people run, and what everybody thinks of them")}</p>
        <button type="button" className={loading ? "spinning" : ""} onClick={() => void load()}>⟳</button>
        {canShare && <button type="button" onClick={() => setPublishing(true)}>{t("Share my settings")}</button>}
      </header>
      {!canShare && (
        <div className="box">
          <strong>{t(account.signed_in ? "Confirm your address to share settings" : "Sign in to share your own settings")}</strong>
          <p>
            {t(
              account.signed_in
                ? "Only confirmed accounts can publish, so that every name on the board belongs to somebody who can be reached. Reading, voting and applying work as they are."
                : "Reading the board needs nothing. Publishing carries your name, so it needs an account with a confirmed e-mail address: that is what keeps the board from filling with anonymous adverts.",
            )}
          </p>
          <button type="button" onClick={() => openAccount?.()}>{t(account.signed_in ? "Open the account page" : "Sign in or create an account")}</button>
        </div>
      )}
      <p className="control-note">{t("Every entry is checked on our server before it is stored. Notification webhooks, tokens, proxies and lists of named players are removed and never travel, and nothing but settings this app recognises is accepted.")}</p>
      <div className="filters">
        {KINDS.map(([v, l]) => <button type="button" key={v} aria-pressed={filters.kind === v} onClick={() => setFilters({ ...filters, kind: v })}>{t(l)}</button>)}
        <select value={filters.sort} onChange={(e) => setFilters({ ...filters, sort: e.target.value })}>{SORTS.map(([v, l]) => <option key={v} value={v}>{t(l)}</option>)}</select>
        <select value={filters.class} onChange={(e) => setFilters({ ...filters, class: e.target.value })}>
          <option value="">{t("All entries")}</option><option value="any">{t("Every class")}</option>
          {CLASSES.map((c) => <option key={c} value={c}>{t(gameName(c))}</option>)}
        </select>
        <select value={filters.mushrooms} onChange={(e) => setFilters({ ...filters, mushrooms: e.target.value })}>
          <option value="">{t("Mushrooms: either way")}</option><option value="no">{t("Spends no mushrooms")}</option><option value="yes">{t("Spends mushrooms")}</option>
        </select>
        {filters.kind !== "whiteboard" && (
          <select value={filters.whiteboard} onChange={(e) => setFilters({ ...filters, whiteboard: e.target.value })}>
            <option value="">{t("Whiteboard: either way")}</option><option value="yes">{t("With a whiteboard")}</option><option value="no">{t("Without a whiteboard")}</option>
          </select>
        )}
        <input type="search" value={filters.query} onChange={(e) => setFilters({ ...filters, query: e.target.value })} />
      </div>
      {failure !== null ? (
        <p className="form-error">{failure}</p>
      ) : entries.length === 0 && !loading ? (
        <p>{t(filters.kind === "whiteboard" ? "No whiteboards here yet. Be the first to share one." : "Nothing here yet. Be the first to share a setup.")}</p>
      ) : (
        entries.map((entry, position) => {
          const age = entryAge(String(entry.created_at ?? ""));
          const ageText = age.key === "today" ? t("today") : age.key === "yesterday" ? t("yesterday") : age.key === "days" ? `${formatNumber(age.n)} ${t("days ago")}` : age.text;
          return (
            <article className="entry" key={entry.id} data-entry={entry.id} style={{ animationDelay: `${appearDelayMs(position)}ms` }}>
              <button type="button" title={t("Upvote")} aria-pressed={entry.my_vote === 1} onClick={() => void vote(entry, 1)}>▲</button>
              <span className="score">{formatNumber(Number(entry.score ?? 0))}</span>
              <button type="button" title={t("Downvote")} aria-pressed={entry.my_vote === -1} onClick={() => void vote(entry, -1)}>▼</button>
              <strong>{entry.name}</strong> <span>{typeof entry.class === "string" ? entry.class : t("every class")}</span>
              {entry.app_version ? <span> v{String(entry.app_version)}</span> : null}{" "}
              {entry.uses_mushrooms === true ? (
                <MushroomTag entry={entry} />
              ) : (
                <span className="tag">{entry.uses_mushrooms === false ? t("no mushrooms") : t("not measured")}</span>
              )}
              {entry.has_whiteboard === true && <> <span className="tag">{t("whiteboard")}</span></>}
              <p>{String(entry.description ?? "")}</p>
              <small>{typeof entry.author === "string" ? entry.author : t("someone")} {t("released")} {ageText} · {formatNumber(Number(entry.downloads ?? 0))} {t("used")} · +{formatNumber(Number(entry.upvotes ?? 0))} -{formatNumber(Number(entry.downvotes ?? 0))}</small>
              <button type="button" onClick={() => void apply(entry, false)}>{t("Use for this character")}</button>
              <button type="button" title={t("Keep it without running it")} onClick={() => void keep(entry)}>{t("Save")}</button>
              <button type="button" onClick={() => void apply(entry, true)}>{t("Use for all")}</button>
              {entry.mine === true && <button type="button" data-edit="" onClick={() => setEditing(entry)}>{t("Edit this entry")}</button>}
              {entry.mine === true ? (
                <button type="button" onClick={async () => {
                  if (!(await ask(t("Remove this entry for good?"), { yes: "Delete", danger: true }))) return;
                  void callCommand("marketplace_delete", { id: entry.id }).then(() => setEntries((list) => list.filter((e) => e.id !== entry.id)), (e) => toast(errorText(e), "error"));
                }}>{t("Delete")}</button>
              ) : (
                <>
                  <select aria-label={t("Report this entry")} value="" onChange={(e) => e.target.value && void callCommand("marketplace_report", { id: entry.id, reason: e.target.value, note: null }).then(() => toast(t("Reported. Thank you, we will look at it.")), (err) => toast(errorText(err), "error"))}>
                    <option value="">⚑</option>
                    {REASONS.map(([v, l]) => <option key={v} value={v}>{t(l)}</option>)}
                  </select>
                  {role.is_moderator === true && (
                    <>
                      <button type="button" onClick={() => void moderate(entry, "marketplace_warn", "What should the author change? They will read this.", "The author has been warned. The entry stays up.")}>{t("Warn the author")}</button>
                      <button type="button" onClick={() => void moderate(entry, "marketplace_hide", "Why is this being hidden? The author and anybody using it will read this.", "Hidden. The author has been told why.")}>{t("Hide this entry")}</button>
                      {role.is_admin === true && <button type="button" onClick={() => void moderate(entry, "marketplace_ban_author", "Ban this author and hide everything they have published. Why?", "Banned, and their entries are hidden.")}>{t("Ban the author")}</button>}
                    </>
                  )}
                </>
              )}
            </article>
          );
        })
      )}
      {publishing && <PublishDialog kind={filters.kind} onClose={() => setPublishing(false)} onDone={() => { setPublishing(false); void load(); }} />}
      {editing && <PublishDialog kind={editing.kind} entry={editing} onClose={() => setEditing(null)} onDone={() => { setEditing(null); void load(); }} />}
    </div>
  );
}

function MushroomTag({ entry }: { entry: Entry }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const count = Number(entry.mushroom_count ?? 0);
  const features = Array.isArray(entry.mushroom_features) ? (entry.mushroom_features as Array<{ key?: string; label: string; value?: unknown }>) : [];
  return (
    <span className="tag-popover">
      <button type="button" className="tag" title={t("Show which mushroom settings are on")} aria-expanded={open} onClick={() => setOpen(!open)}>
        {t("spends mushrooms")}
        {count > 1 && ` (${formatNumber(count)})`}
      </button>
      {open && (
        <span className="popover" role="dialog" data-mushrooms="">
          <strong>{t("Mushrooms are spent on")}</strong>
          {features.length === 0 ? (
            <span>{t("This entry predates the list. You still see every setting before you apply it.")}</span>
          ) : (
            features.map((f, i) => (
              <span key={f.key ?? i} className="line">
                {t(f.label)}
                {typeof f.value === "number" ? `: ${formatNumber(f.value)}` : f.value != null ? `: ${String(f.value)}` : ""}
              </span>
            ))
          )}
        </span>
      )}
    </span>
  );
}

// The last character chosen as a publish source, for the next time the dialog opens.
let lastSource: number | null = null;

function PublishDialog({ kind, entry, onClose, onDone }: { kind: string; entry?: Entry; onClose: () => void; onDone: () => void }) {
  const t = useT();
  const characters = useServerData((s) => s.characters);
  const selected = useServerData((s) => s.selectedCharacter);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const ownClass = useServerData((s) => {
    const character = (s.gameState as Record<string, unknown> | null)?.character as Record<string, unknown> | undefined;
    return typeof character?.class === "string" ? character.class : "";
  });
  const editing = entry !== undefined;
  const [where, setWhere] = useState(kind === "whiteboard" ? "whiteboard" : "config");
  const [boardId, setBoardId] = useState("");
  const [replace, setReplace] = useState(false);
  const [source, setSource] = useState<"character" | "profile">("character");
  const [index, setIndex] = useState<number | null>(
    [lastSource, selected, characters[0]?.index ?? null].find((i) => i !== null && characters.some((c) => c.index === i)) ?? null,
  );
  const [profile, setProfile] = useState("");
  const [name, setName] = useState(entry ? String(entry.name ?? "") : "");
  const [description, setDescription] = useState(entry ? String(entry.description ?? "") : "");
  const [cls, setCls] = useState(entry && typeof entry.class === "string" ? entry.class : "");
  const [busy, setBusy] = useState(false);
  const saved = createProfiles().profiles();
  const boards = loadBoards();
  const board = boards.find((b) => b.id === boardId) ?? null;
  const character = characters.find((c) => c.index === index);
  const storedLayout = character ? readLayout(syncKey(character.username, character.server_url)) : null;
  const needsSource = !editing || replace;
  const hasSource = source === "character" ? index !== null : profile in saved;
  const whiteboardMissing =
    !editing && where === "whiteboard" && board === null && (source !== "character" || storedLayout === null || Object.keys(storedLayout).length === 0);
  const ok = canPublish({ busy, needsSource, hasSource, whiteboardMissing, name, description });

  const publish = async () => {
    setBusy(true);
    try {
      const words = { name: name.trim(), description: description.trim(), class: cls === "" ? null : cls };
      if (editing) {
        let config: unknown = undefined;
        if (replace) {
          config = source === "profile" ? saved[profile] : await callCommand<unknown>("marketplace_character_config", { index });
          if (config === null || config === undefined) {
            toastStore.getState().addToast(t("Choose the settings to publish instead."), "error");
            return;
          }
        }
        await callCommand("marketplace_update", { id: entry.id, ...words, ...(config !== undefined ? { config } : {}) });
        toastStore.getState().addToast(t("Saved."), "success");
        onDone();
        return;
      }
      if (source === "character" && index !== null) lastSource = index;
      const extras = publishExtras(where, board, storedLayout);
      const reply = await (source === "profile"
        ? callCommand<{ stripped?: string[] }>("marketplace_publish_config", { config: saved[profile], ...words, kind: where, layout: extras.layout, links: extras.links })
        : callCommand<{ stripped?: string[] }>("marketplace_publish", { index, ...words, layout: extras.layout, links: extras.links, kind: where }));
      const stripped = reply?.stripped ?? [];
      toastStore.getState().addToast(stripped.length > 0 ? `${t("Published. These were left out:")} ${stripped.join(", ")}` : t("Published."), "success");
      onDone();
    } catch (e) {
      toastStore.getState().addToast(errorText(e), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog label={editing ? t("Edit this entry") : t("Share a setup")} onClose={onClose} data-publish={editing ? "edit" : "new"}>
      <h3>{editing ? t("Edit this entry") : t("Share a setup")}</h3>
      {!editing && (
        <>
          <h4>{t("Where it belongs")}</h4>
          <div className="choice-options" data-where={where}>
            {KINDS.map(([v, l]) => (
              <button type="button" key={v} aria-pressed={where === v} onClick={() => setWhere(v)}>{t(l)}</button>
            ))}
          </div>
          {where === "whiteboard" && (
            <label>
              {t("Which whiteboard")}
              <select aria-label={t("Which whiteboard")} value={boardId} onChange={(e) => setBoardId(e.target.value)}>
                <option value="">{t("The one this character has open")}</option>
                {boards.map((b) => <option key={b.id} value={b.id}>{b.name}</option>)}
              </select>
            </label>
          )}
          {whiteboardMissing && <p className="warning">{t("That character has no whiteboard drawn yet. Pick a saved one, or draw a board first.")}</p>}
        </>
      )}
      {editing && (
        <label className="check">
          <input type="checkbox" checked={replace} onChange={(e) => setReplace(e.target.checked)} /> {t("Also replace the settings")}
          <small>{t("Off, only the words change. On, whoever applies it from now on gets the settings you pick below.")}</small>
        </label>
      )}
      {needsSource && (
        <>
          <h4>{t("Which settings")}</h4>
          <div className="choice-options">
            <button type="button" aria-pressed={source === "character"} onClick={() => setSource("character")}>{t("A character's settings")}</button>
            <button type="button" aria-pressed={source === "profile"} onClick={() => setSource("profile")}>{t("A saved configuration")}</button>
          </div>
          {source === "character" ? (
            characters.length === 0 ? <p>{t("No characters are loaded. Log one in first, then come back.")}</p> : (
              <select value={index ?? ""} onChange={(e) => setIndex(Number(e.target.value))}>
                {characters.map((c) => <option key={c.index} value={c.index}>{anonymousName(c.username, "player", anonymous)} · {c.server_url.replace(/^https?:\/\//, "").replace(/\/+$/, "")}{c.index === selected ? ` (${t("open")})` : ""}</option>)}
              </select>
            )
          ) : Object.keys(saved).length === 0 ? (
            <p>{t("You have not saved a configuration under a name yet. The settings page does that.")}</p>
          ) : (
            <select value={profile} onChange={(e) => { setProfile(e.target.value); if (name === "") setName(e.target.value); }}>
              <option value="">{t("Pick one")}</option>
              {Object.keys(saved).sort((a, b) => a.localeCompare(b)).map((p) => <option key={p} value={p}>{p}</option>)}
            </select>
          )}
        </>
      )}
      <label>{t("Name")} <input maxLength={60} value={name} onChange={(e) => setName(e.target.value)} /></label>
      <label>{t("What it does")} <textarea maxLength={600} value={description} onChange={(e) => setDescription(e.target.value)} /></label>
      <label>
        {t("Who it is for")}
        <select value={cls} onChange={(e) => setCls(e.target.value)}>
          <option value="">{t("Every class")}</option>
          {CLASSES.map((c) => <option key={c} value={c}>{t(gameName(c))}{c === ownClass ? ` (${t("yours")})` : ""}</option>)}
        </select>
      </label>
      <p className="control-note">{t("Your name appears on it, and anyone can apply it. Webhooks, tokens, proxies and lists of named players are stripped before it is stored.")}</p>
      <button type="button" disabled={!ok} onClick={() => void publish()}>{editing ? t("Save") : t("Publish")}</button>
      <button type="button" onClick={onClose}>{t("Cancel")}</button>
    </Dialog>
  );
}
