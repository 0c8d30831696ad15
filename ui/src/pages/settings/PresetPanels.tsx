// The preset chooser of simple mode, the profile library, and the settings check with its wishes:
// the places on the settings page where whole configurations are switched.

import { useEffect, useState } from "react";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { checkFindings, optimisedName, reviewNote, wishes, withFindings, type Finding, type Overview } from "./guided";
import { profiles } from "./profileActions";
import { ACTIVE_PRESET_KEY, PROFILES_CHANGED_EVENT } from "../../lib/settings/profiles";
import {
  activePresetAfter, AREAS, areaCounts, BUILT_IN_NAMES, changePreview, duplicateName, nameProblem, originIds, originWarning,
  overDefaults, partApplied, PLAN_ALL, presetConfig, PRESETS, profileLines, profileSummary, readOriginStatus, sameConfig,
  type OriginStatus, type Plan, type PlanRule, type Preset,
} from "../../lib/settings/presets";
import { syncKey } from "../../lib/settings/values";
import { change, useT } from "../../components/SettingsControls";
import { callCommand, callCommandList } from "../../lib/transport/commands";
import { fill, formatDate, formatNumber } from "../../lib/text/i18n";
import { BOT_DEFAULTS, type BotConfig } from "../../lib/settings/botDefaults";
import { isObject } from "../../lib/transport/json";
import { storedText, storeText as setStoredText } from "../../lib/state/storage";
import { Glyph } from "../../components/Glyph";


export function AreaPicker({ config, ticked, onChange }: { config: BotConfig; ticked: Set<string>; onChange: (next: Set<string>) => void }) {
  const t = useT();
  const offered = areaCounts(config);
  const all = offered.every((a) => ticked.has(a.id));
  return (
    <div className="area-picker">
      <h4>{t("Which parts to take")}</h4>
      <button type="button" onClick={() => onChange(all ? new Set() : new Set(offered.map((a) => a.id)))}>{t(all ? "None" : "Everything")}</button>
      {offered.map((a) => (
        <label key={a.id} title={t(a.hint)}>
          <input type="checkbox" checked={ticked.has(a.id)} onChange={() => {
            const next = new Set(ticked);
            if (next.has(a.id)) next.delete(a.id);
            else next.add(a.id);
            onChange(next);
          }} />
          {t(a.label)} ({formatNumber(a.count)})
        </label>
      ))}
      <p className="control-note">
        {t(ticked.size === 0 ? "Nothing is ticked, so there is nothing to apply." : all ? "The whole preset is taken, the way it has always worked." : "Only the ticked areas change. Everything else stays as it is now.")}
      </p>
    </div>
  );
}

function ChangePreview({ from, to }: { from: BotConfig; to: BotConfig }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const rows = changePreview(from, to);
  if (rows.length === 0) return <p>{t("Nothing would change: these are the settings you are already running.")}</p>;
  return (
    <div className="change-preview">
      {formatNumber(rows.length)} {t("settings would change")} <button type="button" onClick={() => setOpen(!open)}>{t(open ? "Hide" : "Show")}</button>
      {open && (
        <ul>
          {rows.map((r) => <li key={r.key}>{t(r.label)}: {t(r.from)} → {t(r.to)}</li>)}
        </ul>
      )}
    </div>
  );
}

/** The saved profiles, read again whenever any panel changes them. */
function useSavedProfiles() {
  const [, redraw] = useState(0);
  useEffect(() => {
    const again = () => redraw((n) => n + 1);
    globalThis.addEventListener(PROFILES_CHANGED_EVENT, again);
    return () => globalThis.removeEventListener(PROFILES_CHANGED_EVENT, again);
  }, []);
  return profiles.profiles();
}

/** Simple mode's preset chooser: built-in presets and saved profiles, applied whole or in part. */
export function PresetChooser() {
  const t = useT();
  const working = useServerData((s) => s.botConfig);
  const saved = useSavedProfiles();
  const savedNames = Object.keys(saved).filter((n) => !BUILT_IN_NAMES.has(n));
  const options = [
    ...PRESETS.map((p) => ({ name: p.name, label: p.label, line: t(p.tagline), config: presetConfig(p.name)!, preset: p as Preset | null })),
    ...savedNames.map((n) => {
      const config = overDefaults(saved[n]);
      return { name: n, label: n, line: profileLines(config, BOT_DEFAULTS, t)[0] ?? "", config, preset: null };
    }),
  ];
  const [chosen, setChosen] = useState(storedText(ACTIVE_PRESET_KEY) ?? "Vemriks Config");
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(AREAS.map((a) => a.id)));
  const [newName, setNewName] = useState("");
  const [draft, setDraft] = useState<{ name: string; note: string } | null>(null);
  const [origins, setOrigins] = useState<ReadonlyMap<string, OriginStatus>>(new Map());
  useEffect(() => {
    const ids = originIds(profiles.origins());
    if (ids.length === 0) return;
    let open = true;
    callCommand<unknown>("marketplace_status", { ids }).then(
      (reply) => open && setOrigins(readOriginStatus(reply)),
      () => {},
    );
    return () => {
      open = false;
    };
  }, []);
  const active = options.find((o) => sameConfig(o.config, working))?.name ?? null;
  const pick = options.find((o) => o.name === chosen) ?? options[0];
  const result = partApplied(working, pick.config, ticked);
  const remember = () => setStoredText(ACTIVE_PRESET_KEY, activePresetAfter(ticked, areaCounts(pick.config).map((a) => a.id), pick.name));
  const toast = (text: string, type: "success" | "error" = "success") => toastStore.getState().addToast(text, type);
  const note = profiles.notes()[pick.name] ?? "";
  const origin = pick.preset === null ? profiles.origins()[pick.name] : undefined;
  const status = origin === undefined ? undefined : origins.get(String(origin));
  const warning = originWarning(status);
  const saveAsPreset = () => {
    const name = newName.trim();
    if (name === "") return;
    if (BUILT_IN_NAMES.has(name)) return toast(fill(t("“{name}” is a built-in preset name: pick another"), { name }), "error");
    profiles.storeProfiles({ ...profiles.profiles(), [name]: structuredClone(working) });
    setChosen(name);
    setNewName("");
    toast(fill(t("Saved current settings as preset “{name}”"), { name }));
  };
  return (
    <div className="editor preset-chooser">
      <p>Pick a preset: Tovik SF manages all the individual settings for you. Switch to Advanced Mode (left) for full control over every option.</p>
      {options.map((o) => (
        <button type="button" key={o.name} data-preset={o.name} aria-pressed={o.name === active} className={o.name === chosen ? "chosen" : ""} onClick={() => setChosen(o.name)}>
          {o.name === "Vemriks Config" ? "★ " : o.preset === null ? <><Glyph name="bookmark" /> </> : ""}{t(o.label)} <small>{o.line}</small>
        </button>
      ))}
      {active === null && (
        <div className="custom-marker">
          <strong>{t("Custom: your own settings")}</strong> {t("These settings match no preset.")}
          <button type="button" onClick={() => void profiles.applyConfigToAllCharacters(working)}>{t("Apply these settings to ALL characters & save")}</button>
        </div>
      )}
      <div className="preset-detail" data-detail={pick.name}>
        {pick.preset !== null ? (
          <>
            <h4>{t(pick.preset.label)}{t(": what it does")}</h4>
            <p>{t(pick.preset.tagline)}</p>
            <ul>{pick.preset.lines.map((line) => <li key={line}>{t(line)}</li>)}</ul>
          </>
        ) : (
          <>
            <h4>{pick.name}{t(": your saved preset")}</h4>
            <p>{t("A snapshot of settings you saved. Switch to it any time.")}</p>
            <ul>{profileLines(pick.config, BOT_DEFAULTS, t).map((line) => <li key={line}>{line}</li>)}</ul>
            {note !== "" && <p className="profile-note">{note}</p>}
            <input aria-label={t("Your own note for this profile")} placeholder={t("Your own note for this profile")}
              value={draft?.name === pick.name ? draft.note : note}
              onChange={(e) => setDraft({ name: pick.name, note: e.target.value })}
              onBlur={() => {
                if (draft?.name === pick.name) profiles.setNote(pick.name, draft.note);
                setDraft(null);
              }} />
            {warning !== null && (
              <div className="origin-warning">
                <p>{t(warning)}</p>
                {status?.reason != null && <p>{t("Reason given")}: {status.reason}</p>}
                <p>{t("Your copy is untouched and still works. This is only so you know.")}</p>
              </div>
            )}
            <button type="button" onClick={() => {
              profiles.deleteProfile(pick.name);
              if (chosen === pick.name) setChosen("Vemriks Config");
              toast(fill(t("Deleted preset “{name}”"), { name: pick.name }));
            }}>{t("Delete this preset")}</button>
          </>
        )}
      </div>
      {pick.name === active ? (
        <p>
          {t("These are the settings this character is running.")}
          <button type="button" onClick={() => void profiles.applyConfigToAllCharacters(pick.config)}>{t("Apply to ALL characters & save")}</button>
        </p>
      ) : (
        <div>
          <AreaPicker config={working} ticked={ticked} onChange={setTicked} />
          <ChangePreview from={working} to={result} />
          <p>{t("Not applied yet: nothing changes until you choose below.")}</p>
          <button type="button" disabled={ticked.size === 0} onClick={() => {
            if (!change(result)) return;
            remember();
            toast(fill(t("Applied “{name}” to this character"), { name: pick.label }));
          }}>{t("Apply to this character")}</button>
          <button type="button" disabled={ticked.size === 0} onClick={() => { remember(); void profiles.applyConfigToAllCharacters(result); }}>{t("Apply to ALL characters & save")}</button>
        </div>
      )}
      <div>
        <h4>{t("Save your current settings as a preset")}</h4>
        <input placeholder={t("New preset name (e.g. My Push Setup)")} value={newName} onChange={(e) => setNewName(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && saveAsPreset()} />
        <button type="button" disabled={newName.trim() === ""} onClick={saveAsPreset}>{t("Save as preset")}</button>
      </div>
    </div>
  );
}

/** "Saved" with the date in the user's locale and, when known, the app's version. */
function savedLine(meta: unknown, t: (text: string) => string): string | null {
  if (!isObject(meta) || typeof meta.saved !== "string" || !/^\d{4}-\d{2}-\d{2}$/.test(meta.saved)) return null;
  // The stored day is a UTC day: read in the local zone it could show the day before.
  const date = formatDate(`${meta.saved}T00:00:00Z`, { timeZone: "UTC" });
  const version = typeof meta.version === "string" && meta.version !== "" && meta.version !== "?" ? `, v${meta.version}` : "";
  return `${t("Saved")} ${date}${version}`;
}

/** The profile library: save, apply, rename, duplicate and delete named configurations. */
export function ProfileLibrary() {
  const t = useT();
  const working = useServerData((s) => s.botConfig);
  const saved = useSavedProfiles();
  const [name, setName] = useState("");
  const [renaming, setRenaming] = useState<string | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let open = true;
    callCommand<unknown>("get_app_version").then(
      (v) => open && typeof v === "string" && v !== "" && setVersion(v),
      () => {},
    );
    return () => {
      open = false;
    };
  }, []);
  const toast = (text: string, type: "success" | "error" = "success") => toastStore.getState().addToast(text, type);
  const save = () => {
    const problem = nameProblem(name, saved);
    if (problem !== null) return toast(t(problem), "error");
    const trimmed = name.trim();
    profiles.recordMeta(trimmed, version);
    profiles.storeProfiles({ ...saved, [trimmed]: structuredClone(working) });
    setName("");
    toast(`${t("Saved the current settings as")} "${trimmed}"`);
  };
  const rename = (from: string, typed: string) => {
    const to = typed.trim();
    if (to === from) return setRenaming(null);
    const problem = nameProblem(typed, saved, from);
    if (problem !== null) return toast(t(problem), "error");
    setRenaming(null);
    profiles.renameProfile(from, to);
    toast(`"${from}" → "${to}"`);
  };
  const meta = profiles.meta();
  const names = Object.keys(saved).sort((a, b) => a.localeCompare(b));
  return (
    <div className="editor profile-library">
      <input placeholder={t("Name for the current settings…")} value={name} onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === "Enter" && save()} />
      <button type="button" onClick={save}>{t("Save")}</button>
      {names.length === 0 ? (
        <p>{t("No saved profiles yet. Set the bot up the way you want it, give that a name, and it is one click to come back to.")}</p>
      ) : (
        names.map((n) => {
          const config = overDefaults(saved[n]);
          const differ = changePreview(working, config).length;
          const when = savedLine(meta[n], t);
          return (
            <div key={n} className="profile-row" data-profile={n}>
              {renaming === n ? (
                <input className="profile-rename" aria-label={t("Rename")} defaultValue={n} autoFocus
                  onKeyDown={(e) => {
                    if (e.key === "Enter") rename(n, e.currentTarget.value);
                    else if (e.key === "Escape") setRenaming(null);
                  }}
                  onBlur={() => setRenaming(null)} />
              ) : (
                <strong>{n}</strong>
              )}
              {when !== null && <small className="profile-saved">{when}</small>}
              {differ === 0 ? (
                <span className="tag">{t("in use")}</span>
              ) : (
                <button type="button" title={`${formatNumber(differ)} ${t("settings differ from what is running")}`} onClick={() => { if (change(config)) toast(t("Applied the profile")); }}>
                  {t("Apply")} ({formatNumber(differ)})
                </button>
              )}
              <button type="button" onClick={() => setRenaming(n)}>{t("Rename")}</button>
              <button type="button" onClick={() => {
                const copy = duplicateName(n, saved);
                profiles.recordMeta(copy, version);
                profiles.storeProfiles({ ...saved, [copy]: structuredClone(saved[n]) });
                toast(`"${copy}"`);
              }}>{t("Duplicate")}</button>
              <button type="button" onClick={() => {
                profiles.deleteProfile(n);
                toast(`${t("Deleted")} "${n}"`);
              }}>{t("Delete")}</button>
              <p className="profile-summary">{profileSummary(config, t)}</p>
            </div>
          );
        })
      )}
      <TimePlan names={names} />
    </div>
  );
}

/** The profile time plan: from a time of day, a saved profile for all characters or one sync group. */
function TimePlan({ names }: { names: string[] }) {
  const t = useT();
  const characters = useServerData((s) => s.characters);
  const [plan, setPlan] = useState<Plan>(() => profiles.plan());
  const store = (next: Plan) => {
    profiles.storePlan(next);
    setPlan(next);
  };
  const edit = (i: number, part: Partial<PlanRule>) => store({ ...plan, regeln: plan.regeln.map((r, j) => (j === i ? { ...r, ...part } : r)) });
  return (
    <div className="time-plan">
      <label className="control control-switch">
        <input type="checkbox" checked={plan.an} onChange={() => store({ ...plan, an: !plan.an })} />
        {t("Profiles by time of day")}
      </label>
      <p className="control-note">
        {t("From the given time the profile is applied once, while the app is open. Outside every window nothing changes; the first matching line wins.")}
      </p>
      {names.length === 0 ? (
        <p>{t("Save a profile in the library first.")}</p>
      ) : (
        <>
          {plan.regeln.map((rule, i) => (
            <div className="plan-row" key={i} data-rule={i}>
              <input type="time" aria-label={t("from")} value={rule.von} onChange={(e) => e.target.value && edit(i, { von: e.target.value })} />
              <input type="time" aria-label={t("until")} value={rule.bis} onChange={(e) => e.target.value && edit(i, { bis: e.target.value })} />
              <select aria-label={t("Profile")} value={rule.profil} onChange={(e) => edit(i, { profil: e.target.value })}>
                {!names.includes(rule.profil) && <option value={rule.profil}>{rule.profil}</option>}
                {names.map((n) => <option key={n} value={n}>{n}</option>)}
              </select>
              <select aria-label={t("For")} value={rule.ziel} onChange={(e) => edit(i, { ziel: e.target.value })}>
                <option value={PLAN_ALL}>{t("all characters")}</option>
                {characters.map((c) => <option key={c.index} value={syncKey(c.username, c.server_url)}>{c.username}</option>)}
              </select>
              <button type="button" onClick={() => store({ ...plan, regeln: plan.regeln.filter((_, j) => j !== i) })}>{t("Remove")}</button>
            </div>
          ))}
          <button type="button" onClick={() => store({ ...plan, regeln: [...plan.regeln, { von: "22:00", bis: "06:00", profil: names[0], ziel: PLAN_ALL }] })}>
            {t("Add a time window")}
          </button>
        </>
      )}
    </div>
  );
}

/** The settings check and the wishes panel under it. */
export function SettingsCheck() {
  const t = useT();
  const selected = useServerData((s) => s.selectedCharacter);
  const overviews = useServerData((s) => s.accountOverviews);
  const overview = overviews.find((o) => o.index === selected) as Overview | undefined;
  const [found, setFound] = useState<Finding[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [risk, setRisk] = useState(40);
  const [spend, setSpend] = useState(20);
  const [focus, setFocus] = useState<"xp" | "items" | "rank">("xp");
  const check = async () => {
    const measured = await callCommandList<never>("setting_findings").catch(() => []);
    const calibration = selected === null ? null : await callCommand("get_fight_calibration", { index: selected }).catch(() => null);
    const list = checkFindings(serverDataStore.getState().botConfig, overview ?? {}, measured, calibration);
    setFound(list);
    setTicked(new Set(list.filter((f) => f.change).map((f) => f.id)));
  };
  const chosen = () => withFindings(serverDataStore.getState().botConfig, (found ?? []).filter((f) => ticked.has(f.id)));
  return (
    <div className="editor settings-check">
      <p>{t("Looks over the settings of the selected character and says which ones are doing nothing, which ones are holding each other back, and what would help. It runs here on your machine and sends nothing anywhere.")}</p>
      <button type="button" disabled={overview === undefined} onClick={() => void check()}>{t("Check my settings")}</button>
      {overview === undefined && <span>{t("Pick a character first.")}</span>}
      {found !== null && (found.length === 0 ? (
        <p>{t("Nothing to flag. These settings hold together for this character.")}</p>
      ) : (
        <>
          {found.map((f) => (
            <div key={f.id} className="finding" data-finding={f.id}>
              {f.change ? (
                <input type="checkbox" checked={ticked.has(f.id)} onChange={() => {
                  const next = new Set(ticked);
                  if (next.has(f.id)) next.delete(f.id);
                  else next.add(f.id);
                  setTicked(next);
                }} />
              ) : <span>i</span>}
              {fill(t(f.text), Object.fromEntries(Object.entries(f.values).map(([k, v]) => [k, typeof v === "string" ? t(v) : typeof v === "number" ? formatNumber(v) : v])))}
              <small>{f.keys.join(", ")}</small>
            </div>
          ))}
          <button type="button" disabled={ticked.size === 0} onClick={() => {
            if (!change(chosen())) return;
            setFound(null);
            toastStore.getState().addToast(t("Applied the suggestions"), "success");
          }}>{t("Apply what is ticked")}</button>
          <button type="button" onClick={() => {
            const saved = profiles.profiles();
            const name = optimisedName(typeof overview?.name === "string" ? overview.name : null, saved);
            profiles.storeProfiles({ ...saved, [name]: chosen() });
            profiles.setNote(name, reviewNote((found ?? []).filter((f) => ticked.has(f.id))));
            toastStore.getState().addToast(fill(t("Saved as the profile {name}. Your current settings are unchanged."), { name }), "success");
          }}>{t("Save as a profile")}</button>
        </>
      ))}
      {overview !== undefined && (
        <div className="wishes">
          <p>{t("Say what you want and the settings follow. The win-chance floors below are read against the corrected chance, which comes from a fit trained on 6,583 real fights, so they mean what they say rather than what the simulator hoped.")}</p>
          <label>
            {t("Risk")} <small>{t("Only a sure thing")}</small>
            <input type="range" min={0} max={100} value={risk} onChange={(e) => setRisk(Number(e.target.value))} />
            <small>{t("Take the fight")}</small>
          </label>
          <label>
            {t("Mushrooms")} <small>{t("Keep them")}</small>
            <input type="range" min={0} max={100} value={spend} onChange={(e) => setSpend(Number(e.target.value))} />
            <small>{t("Spend them")}</small>
          </label>
          <span>{t("Playing for")}</span>
          {(["xp", "items", "rank"] as const).map((f) => (
            <button type="button" key={f} aria-pressed={focus === f} onClick={() => setFocus(f)}>{t({ xp: "Experience", items: "Items", rank: "Rank" }[f])}</button>
          ))}
          <button type="button" onClick={() => {
            if (!change(wishes(risk, spend, focus, typeof overview.mushrooms === "number" ? overview.mushrooms : 0))) return;
            toastStore.getState().addToast(t("Applied the suggestions"), "success");
          }}>{t("Set this character up this way")}</button>
        </div>
      )}
    </div>
  );
}

