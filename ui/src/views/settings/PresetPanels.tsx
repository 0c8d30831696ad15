// The preset chooser of simple mode, the profile library, and the settings check with its wishes:
// the places on the settings page where whole configurations are switched.

import { useState } from "react";
import { appStore, useAppStore } from "../../lib/store";
import { checkFindings, optimisedName, wishes, withFindings, type Finding, type Overview } from "./guided";
import { profiles } from "./profileActions";
import { ACTIVE_PRESET_KEY, PROFILE_META_KEY } from "./profiles";
import {
  activePresetAfter, AREAS, areaCounts, BUILT_IN_NAMES, changePreview, duplicateName, nameProblem, overDefaults,
  partApplied, presetConfig, PRESETS, sameConfig,
} from "./presets";
import { change, useT } from "./SettingsControls";
import { callCommand, callCommandList } from "../../lib/commands";
import { fill } from "../../lib/i18n";
import type { BotConfig } from "../../lib/botDefaults";

const storedText = (key: string) => {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
};
const setStoredText = (key: string, value: string | null) => {
  try {
    if (value === null) globalThis.localStorage?.removeItem(key);
    else globalThis.localStorage?.setItem(key, value);
  } catch {
    // Kept for this page only.
  }
};

function AreaPicker({ config, ticked, onChange }: { config: BotConfig; ticked: Set<string>; onChange: (next: Set<string>) => void }) {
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
          {t(a.label)} ({a.count})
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
      {rows.length} {t("settings would change")} <button type="button" onClick={() => setOpen(!open)}>{t(open ? "Hide" : "Show")}</button>
      {open && (
        <ul>
          {rows.map((r) => <li key={r.key}>{t(r.label)}: {t(r.from)} → {t(r.to)}</li>)}
        </ul>
      )}
    </div>
  );
}

/** Simple mode's preset chooser: built-in presets and saved profiles, applied whole or in part. */
export function PresetChooser() {
  const t = useT();
  const working = useAppStore((s) => s.botConfig);
  const saved = profiles.profiles();
  const savedNames = Object.keys(saved).filter((n) => !BUILT_IN_NAMES.has(n));
  const options = [...PRESETS.map((p) => ({ name: p.name, label: p.label, line: p.tagline, config: presetConfig(p.name)! })),
    ...savedNames.map((n) => ({ name: n, label: n, line: "", config: overDefaults(saved[n]) }))];
  const [chosen, setChosen] = useState(storedText(ACTIVE_PRESET_KEY) ?? "Vemriks Config");
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(AREAS.map((a) => a.id)));
  const [newName, setNewName] = useState("");
  const active = options.find((o) => sameConfig(o.config, working))?.name ?? null;
  const pick = options.find((o) => o.name === chosen) ?? options[0];
  const result = partApplied(working, pick.config, ticked);
  const remember = () => setStoredText(ACTIVE_PRESET_KEY, activePresetAfter(ticked, areaCounts(pick.config).map((a) => a.id), pick.name));
  return (
    <div className="editor preset-chooser">
      <p>Pick a preset: Tovik SF manages all the individual settings for you. Switch to Advanced Mode (left) for full control over every option.</p>
      {options.map((o) => (
        <button type="button" key={o.name} data-preset={o.name} aria-pressed={o.name === active} className={o.name === chosen ? "chosen" : ""} onClick={() => setChosen(o.name)}>
          {o.name === "Vemriks Config" ? "★ " : BUILT_IN_NAMES.has(o.name) ? "" : "🔖 "}{t(o.label)} <small>{t(o.line)}</small>
        </button>
      ))}
      {active === null && (
        <div className="custom-marker">
          <strong>{t("Custom: your own settings")}</strong> {t("These settings match no preset.")}
          <button type="button" onClick={() => void profiles.applyConfigToAllCharacters(working)}>{t("Apply these settings to ALL characters & save")}</button>
        </div>
      )}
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
            change(result);
            remember();
            appStore.getState().addToast(fill(t("Applied “{name}” to this character"), { name: pick.label }), "success");
          }}>{t("Apply to this character")}</button>
          <button type="button" disabled={ticked.size === 0} onClick={() => { remember(); void profiles.applyConfigToAllCharacters(result); }}>{t("Apply to ALL characters & save")}</button>
        </div>
      )}
      <div>
        <input placeholder={t("New preset name (e.g. My Push Setup)")} value={newName} onChange={(e) => setNewName(e.target.value)} />
        <button type="button" disabled={newName.trim() === ""} onClick={() => {
          const name = newName.trim();
          if (BUILT_IN_NAMES.has(name)) return appStore.getState().addToast(fill(t("“{name}” is a built-in preset name: pick another"), { name }), "error");
          profiles.storeProfiles({ ...profiles.profiles(), [name]: structuredClone(working) });
          setChosen(name);
          setNewName("");
          appStore.getState().addToast(fill(t("Saved current settings as preset “{name}”"), { name }), "success");
        }}>{t("Save as preset")}</button>
      </div>
    </div>
  );
}

/** The profile library: save, apply, rename, duplicate and delete named configurations. */
export function ProfileLibrary() {
  const t = useT();
  const working = useAppStore((s) => s.botConfig);
  const [, redraw] = useState(0);
  const [name, setName] = useState("");
  const saved = profiles.profiles();
  const toast = (text: string, type: "success" | "error" = "success") => appStore.getState().addToast(text, type);
  const store = (next: Record<string, BotConfig>) => {
    profiles.storeProfiles(next);
    redraw((n) => n + 1);
  };
  const meta = () => {
    try {
      return JSON.parse(storedText(PROFILE_META_KEY) ?? "{}") as Record<string, unknown>;
    } catch {
      return {};
    }
  };
  const save = () => {
    const problem = nameProblem(name, saved);
    if (problem !== null) return toast(t(problem), "error");
    const trimmed = name.trim();
    store({ ...saved, [trimmed]: structuredClone(working) });
    setStoredText(PROFILE_META_KEY, JSON.stringify({ ...meta(), [trimmed]: { saved: new Date().toISOString().slice(0, 10), version: "?" } }));
    setName("");
    toast(`${t("Saved the current settings as")} "${trimmed}"`);
  };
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
          return (
            <div key={n} className="profile-row" data-profile={n}>
              <strong>{n}</strong>
              {differ === 0 ? (
                <span className="tag">{t("in use")}</span>
              ) : (
                <button type="button" title={`${differ} ${t("settings differ from what is running")}`} onClick={() => { change(config); toast(t("Applied the profile")); }}>
                  {t("Apply")} ({differ})
                </button>
              )}
              <button type="button" onClick={() => {
                const copy = duplicateName(n, saved);
                store({ ...saved, [copy]: structuredClone(saved[n]) });
                toast(`"${copy}"`);
              }}>{t("Duplicate")}</button>
              <button type="button" onClick={() => {
                const next = { ...saved };
                delete next[n];
                store(next);
                toast(`${t("Deleted")} "${n}"`);
              }}>{t("Delete")}</button>
            </div>
          );
        })
      )}
    </div>
  );
}

/** The settings check and the wishes panel under it. */
export function SettingsCheck() {
  const t = useT();
  const selected = useAppStore((s) => s.selectedCharacter);
  const overviews = useAppStore((s) => s.accountOverviews);
  const overview = overviews.find((o) => o.index === selected) as Overview | undefined;
  const [found, setFound] = useState<Finding[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [risk, setRisk] = useState(40);
  const [spend, setSpend] = useState(20);
  const [focus, setFocus] = useState<"xp" | "items" | "rank">("xp");
  const check = async () => {
    const measured = await callCommandList<never>("setting_findings").catch(() => []);
    const calibration = selected === null ? null : await callCommand<Record<string, unknown>>("get_fight_calibration", { index: selected }).catch(() => null);
    const list = checkFindings(appStore.getState().botConfig, overview ?? {}, measured, calibration);
    setFound(list);
    setTicked(new Set(list.filter((f) => f.change).map((f) => f.id)));
  };
  const chosen = () => withFindings(appStore.getState().botConfig, (found ?? []).filter((f) => ticked.has(f.id)));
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
              {fill(t(f.text), Object.fromEntries(Object.entries(f.values).map(([k, v]) => [k, typeof v === "string" ? t(v) : v])))}
              <small>{f.keys.join(", ")}</small>
            </div>
          ))}
          <button type="button" disabled={ticked.size === 0} onClick={() => { change(chosen()); setFound(null); appStore.getState().addToast(t("Applied the suggestions"), "success"); }}>{t("Apply what is ticked")}</button>
          <button type="button" onClick={() => {
            const saved = profiles.profiles();
            const name = optimisedName(typeof overview?.name === "string" ? overview.name : null, saved);
            profiles.storeProfiles({ ...saved, [name]: chosen() });
            appStore.getState().addToast(fill(t("Saved as the profile {name}. Your current settings are unchanged."), { name }), "success");
          }}>{t("Save as a profile")}</button>
        </>
      ))}
      {overview !== undefined && (
        <div className="wishes">
          <p>{t("Say what you want and the settings follow. The win-chance floors below are read against the corrected chance, which comes from a fit trained on 6,583 real fights, so they mean what they say rather than what the simulator hoped.")}</p>
          <label>{t("Risk")} <input type="range" min={0} max={100} value={risk} onChange={(e) => setRisk(Number(e.target.value))} /></label>
          <label>{t("Mushrooms")} <input type="range" min={0} max={100} value={spend} onChange={(e) => setSpend(Number(e.target.value))} /></label>
          {(["xp", "items", "rank"] as const).map((f) => (
            <button type="button" key={f} aria-pressed={focus === f} onClick={() => setFocus(f)}>{t({ xp: "Experience", items: "Items", rank: "Rank" }[f])}</button>
          ))}
          <button type="button" onClick={() => {
            change(wishes(risk, spend, focus, typeof overview.mushrooms === "number" ? overview.mushrooms : 0));
            appStore.getState().addToast(t("Applied the suggestions"), "success");
          }}>{t("Set this character up this way")}</button>
        </div>
      )}
    </div>
  );
}

