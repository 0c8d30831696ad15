// The settings page's single controls: switch, slider, choice, text, list, date-time and the
// application switch, each with its origin badge. Every change builds the new configuration from
// the store's current copy at that moment, so quick changes never overwrite each other.

import { useState } from "react";
import { usePreferences } from "../lib/state/preferences";
import { serverDataStore, useServerData } from "../lib/state/serverData";
import { translate } from "../lib/text/i18n";
import { controlLabel, type Control } from "../lib/settings/inventory";
import { settingsStore, useSettingsStore } from "../lib/settings/settingsStore";
import { dateTimeInput, dateTimeStored, flipped, listFieldText, oncePerFrame, parseList, sliderText, sliderValue } from "../lib/settings/values";
import { orderChoice, type BuildingTable } from "../lib/settings/editors";
import { SYSTEM_FIELDS } from "../lib/settings/system";

export const useT = () => {
  const language = usePreferences((s) => s.language);
  return (text: string) => translate(language, text);
};

/**
 * Writes keys into the working copy as it is now and sends it on; false when the copy is not the
 * selected character's own yet (the store says so and nothing changes).
 */
export function change(values: Record<string, unknown>): boolean {
  const settings = settingsStore.getState();
  if (!settings.writable()) return false;
  void settings.updateBotConfig({ ...serverDataStore.getState().botConfig, ...values });
  return true;
}

/** While the working copy is not the selected character's own: says so and offers to load it again. */
export function NotLoadedNotice() {
  const t = useT();
  const selected = useServerData((s) => s.selectedCharacter);
  const loadedFor = useSettingsStore((s) => s.geladenFuer);
  const loading = useSettingsStore((s) => s.laedtFuer);
  if (selected === null || loadedFor === selected) return null;
  if (loading === selected) return <div className="not-loaded" role="status">{t("Loading this character's settings…")}</div>;
  return (
    <div className="not-loaded" role="alert">
      {t("This character's settings have not loaded. Nothing you change here is saved until they have.")}{" "}
      <button type="button" onClick={() => void settingsStore.getState().loadCharacterConfig()}>{t("Load them again")}</button>
    </div>
  );
}

// A drag sends one update a frame, the latest value.
export const slide = oncePerFrame((values) => change(values));

const BADGES: Record<string, string> = {
  charakter: "Set here",
  server: "From this kind of server",
  global: "From all characters",
};

export function OriginBadge({ feld }: { feld: string }) {
  const t = useT();
  const origin = useSettingsStore((s) => s.configStufen?.herkunft?.[feld]);
  if (origin === undefined || origin === "vorgabe" || !(origin in BADGES)) return null;
  return (
    <span className={`origin-badge origin-${origin}`} data-origin={origin}>
      {t(BADGES[origin])}
      {origin === "charakter" && (
        <button
          type="button"
          className="origin-reset"
          title={t("Back to inherited")}
          onClick={(event) => {
            event.stopPropagation();
            void settingsStore.getState().configFeldErben(feld);
          }}
        >
          ↺
        </button>
      )}
    </span>
  );
}

function Label({ control, feld }: { control: Control; feld?: string }) {
  const t = useT();
  return (
    <span className="control-label">
      {t(controlLabel(control))}
      {feld !== undefined && <OriginBadge feld={feld} />}
    </span>
  );
}

export function ControlView({ control, faded = false }: { control: Control; faded?: boolean }) {
  const t = useT();
  const config = useServerData((s) => s.botConfig);
  const appSettings = useServerData((s) => s.appSettings);
  const [draft, setDraft] = useState<string | null>(null);
  // The thumb follows the pointer at once; the configuration catches up on the next frame.
  const [dragged, setDragged] = useState<number | null>(null);

  if (control.heading !== undefined)
    return (
      <div className="control-heading">
        <h4>{t(control.heading)}</h4>
        {control.note !== undefined && <p className="control-note">{t(control.note)}</p>}
      </div>
    );
  if (control.note !== undefined)
    return <p className="control-note">{control.raw === true ? control.note : t(control.note)}</p>;

  if (control.app !== undefined) {
    const key = control.app;
    const on = appSettings[key] === true;
    return (
      <label className="control control-switch" data-app={key}>
        <input
          type="checkbox"
          checked={on}
          onChange={() => {
            const settings = serverDataStore.getState().appSettings;
            if (typeof settings[key] !== "boolean") return;
            // Starting with the system is the shell's to set before the switch is saved.
            if (key === SYSTEM_FIELDS.autoStart.app) void settingsStore.getState().setAutoStartWindows(!settings[key]);
            else void settingsStore.getState().saveAppSettings({ ...settings, [key]: !settings[key] });
          }}
        />
        <Label control={control} />
      </label>
    );
  }

  const key = control.key;
  if (key === undefined) return null;
  const value = config[key];

  if (control.slider !== undefined) {
    const [min, max, step] = control.slider;
    const current = dragged ?? sliderValue(config, key);
    return (
      <label className="control control-slider" data-key={key}>
        <Label control={control} feld={key} />
        <input
          type="range"
          min={min}
          max={max}
          step={step}
          value={current}
          onChange={(e) => {
            const value = Math.trunc(Number(e.target.value));
            setDragged(value);
            slide(key, value);
          }}
          onPointerUp={() => setDragged(null)}
          onBlur={() => setDragged(null)}
        />
        <span className="slider-value">{t(sliderText(current, control))}</span>
        {control.zeroNote !== undefined && current === 0 && <span className="control-note">{t(control.zeroNote)}</span>}
      </label>
    );
  }
  if (control.choice !== undefined)
    return (
      <div className="control control-choice" data-key={key}>
        <Label control={control} feld={key} />
        <div className="choice-options" role="group">
          {control.choice.map(([option, label]) => (
            <button
              type="button"
              key={option}
              aria-pressed={value === option}
              onClick={() =>
                change(
                  control.orderList !== undefined && control.table !== undefined
                    ? orderChoice(key, control.orderList, option, control.table as BuildingTable)
                    : { [key]: option },
                )
              }
            >
              {value === option ? "✓ " : ""}
              {t(label)}
            </button>
          ))}
        </div>
      </div>
    );
  if (control.text !== undefined)
    return (
      <label className="control control-text" data-key={key}>
        <Label control={control} feld={key} />
        <input
          type="text"
          value={typeof value === "string" ? value : ""}
          placeholder={t(control.text)}
          onChange={(e) => change({ [key]: e.target.value })}
        />
      </label>
    );
  if (control.list !== undefined)
    return (
      <label className="control control-list" data-key={key}>
        <Label control={control} feld={key} />
        <input
          type="text"
          value={listFieldText(draft, value)}
          placeholder={t(control.list)}
          onChange={(e) => {
            setDraft(e.target.value);
            change({ [key]: parseList(e.target.value) });
          }}
          onBlur={() => setDraft(null)}
        />
      </label>
    );
  if (control.datetime === true)
    return (
      <label className="control control-datetime" data-key={key}>
        <Label control={control} feld={key} />
        <input
          type="datetime-local"
          value={dateTimeInput(value)}
          onChange={(e) => change({ [key]: dateTimeStored(e.target.value) })}
        />
      </label>
    );

  const unavailable =
    control.unavailable !== undefined &&
    (control.unavailableUnless === undefined || config[control.unavailableUnless] !== true);
  return (
    <label className={`control control-switch${unavailable ? " unavailable" : ""}${faded ? " faded" : ""}`} data-key={key}>
      <input
        type="checkbox"
        checked={value === true}
        disabled={unavailable}
        onChange={() => {
          if (unavailable) return;
          const next = flipped(serverDataStore.getState().botConfig, key);
          if (next !== null) void settingsStore.getState().updateBotConfig(next);
        }}
      />
      <Label control={control} feld={key} />
      {unavailable && <span className="control-note">{t(control.unavailable!)}</span>}
    </label>
  );
}
