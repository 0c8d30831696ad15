// One module's own settings in a modal card, from the program's list of the keys it reads.

import { useEffect, useState } from "react";
import { callCommand } from "../lib/transport/commands";
import { serverDataStore, useServerData } from "../lib/state/serverData";
import { settingsStore } from "../lib/settings/settingsStore";
import { useT } from "./SettingsControls";
import { groupColour } from "../lib/settings/flow";
import { keyLabel } from "../lib/settings/inventory";
import { readableName } from "../lib/text/names";
import { Dialog } from "./Dialog";

export interface CatalogueEntry {
  id: string;
  label: string;
  group: number;
  group_name: string;
  setting: string | null;
}

interface ModuleSetting {
  key: string;
  options?: string[];
}

// The settings page's label for a key it shows, so both name a setting alike; else the key as words.
const labelOf = (key: string) => {
  const label = keyLabel(key);
  if (label !== key) return label;
  const words = key.replace(/_/g, " ");
  return words.charAt(0).toUpperCase() + words.slice(1);
};

/** A number field keeps digits and "-"; empty or a lone "-" is 0. */
export const typedNumber = (text: string) => {
  const kept = text.replace(/[^0-9-]/g, "");
  return kept === "" || kept === "-" ? 0 : Number(kept) || 0;
};

export function ModuleSettingsDialog({ module, onClose }: { module: CatalogueEntry; onClose: () => void }) {
  const t = useT();
  const selected = useServerData((s) => s.selectedCharacter);
  const config = useServerData((s) => s.botConfig);
  const [settings, setSettings] = useState<ModuleSetting[] | null | "none">(null);

  useEffect(() => {
    if (selected === null) return;
    void callCommand<unknown>("get_module_settings", { index: selected, moduleId: module.id }).then(
      (reply) => {
        const list = Array.isArray(reply)
          ? reply.map((r) => (typeof r === "string" ? { key: r } : (r as ModuleSetting))).filter((r) => typeof r?.key === "string")
          : [];
        setSettings(list.length > 0 ? list : "none");
      },
      () => setSettings("none"),
    );
  }, [selected, module.id]);

  const write = (key: string, value: unknown) =>
    void settingsStore.getState().updateBotConfig({ ...serverDataStore.getState().botConfig, [key]: value });

  return (
    <Dialog label={module.label} onClose={onClose} className="module-dialog" style={{ borderColor: groupColour(module.group) }}>
      <header>
        <strong>{module.label}</strong> <span>{module.group_name}</span>
        <button type="button" aria-label={t("Close")} onClick={onClose}>✕</button>
      </header>
      {selected === null ? null : settings === null ? (
        <p>{t("Loading…")}</p>
      ) : settings === "none" ? (
        <p>{t("This module has no settings of its own.")}</p>
      ) : (
        settings.map(({ key, options }) => {
          const value = config[key];
          const label = t(labelOf(key));
          if (options && typeof value === "string")
            return (
              <div key={key} data-key={key}>
                {label}
                {options.map((o) => (
                  <button type="button" key={o} aria-pressed={value === o} onClick={() => write(key, o)}>{t(readableName(o))}</button>
                ))}
              </div>
            );
          if (typeof value === "boolean")
            return (
              <label key={key} data-key={key}>
                <input type="checkbox" checked={value} onChange={() => write(key, !value)} /> {label}
              </label>
            );
          if (typeof value === "number")
            return (
              <label key={key} data-key={key}>
                {label} <input inputMode="numeric" value={String(value)} onChange={(e) => write(key, typedNumber(e.target.value))} />
              </label>
            );
          if (typeof value === "string")
            return (
              <label key={key} data-key={key}>
                {label} <input value={value} onChange={(e) => write(key, e.target.value)} />
              </label>
            );
          return <p key={key}>{label}: {t("Settings page")}</p>;
        })
      )}
    </Dialog>
  );
}
