// The settings editors that are more than one control, drawn over the rules in editors.ts.

import { useEffect, useState } from "react";
import { callCommand, callCommandList, errorText } from "../../lib/commands";
import { appStore, useAppStore } from "../../lib/store";
import type { Control } from "./inventory";
import { change, useT } from "./SettingsControls";
import { PresetChooser, ProfileLibrary, SettingsCheck } from "./PresetPanels";
import {
  activeWindowTime, addedFavourite, BUILDINGS, buildingLabel, channelActive, clockText, DUNGEON_KEYS, dungeonLabel,
  EXCLUSION_HINTS, flippedDay, moduleOrder, moved, newNtfyTopic, NOTIFY_CHANNELS, NOTIFY_EVENTS, orderEdit,
  scheduleTime, shownDayMask, shownOrder, tickedEvents, toggledEvent, toggledExclusion, toggledFavourite, toggledMute,
  typedLevel, withCap, WORTHWHILE_EVENTS, type BuildingTable, type FavouriteList,
} from "./editors";

const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

function RowButtons({ index, length, onMove, onRemove }: {
  index: number; length: number; onMove: (to: number) => void; onRemove: () => void;
}) {
  return (
    <>
      <button type="button" disabled={index === 0} onClick={() => onMove(index - 1)}>↑</button>
      <button type="button" disabled={index === length - 1} onClick={() => onMove(index + 1)}>↓</button>
      <button type="button" onClick={onRemove}>✕</button>
    </>
  );
}

const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

function ScheduleWindows() {
  const t = useT();
  const windows = list<{ days: number[]; start_min: number; end_min: number }>(useAppStore((s) => s.botConfig.schedule_windows));
  const write = (next: typeof windows) => change({ schedule_windows: next });
  return (
    <div className="editor schedule-windows">
      {windows.length === 0 && <p>{t("No windows: with the schedule on and nothing listed, the bot never plays. Add one below.")}</p>}
      {windows.map((w, i) => (
        <div className="window-row" key={i}>
          {WEEKDAYS.map((day, d) => (
            <button
              type="button"
              key={day}
              aria-pressed={w.days.includes(d)}
              onClick={() => {
                const days = w.days.includes(d) ? w.days.filter((x) => x !== d) : [...w.days, d].sort((a, b) => a - b);
                write(windows.map((x, j) => (j === i ? { ...x, days } : x)));
              }}
            >
              {t(day)}
            </button>
          ))}
          <input type="time" value={clockText(w.start_min)} onChange={(e) => write(windows.map((x, j) => (j === i ? { ...x, start_min: scheduleTime(e.target.value) } : x)))} />
          <input type="time" value={clockText(w.end_min)} onChange={(e) => write(windows.map((x, j) => (j === i ? { ...x, end_min: scheduleTime(e.target.value) } : x)))} />
          {w.end_min <= w.start_min && <span>{t("runs past midnight, into the next morning")}</span>}
          {w.days.length === 0 && <span>{t("no day selected")}</span>}
          <button type="button" onClick={() => write(windows.filter((_, j) => j !== i))}>{t("Remove")}</button>
        </div>
      ))}
      <button type="button" onClick={() => write([...windows, { days: [0, 1, 2, 3, 4], start_min: 480, end_min: 1320 }])}>
        {t("Add a window")}
      </button>
      <p className="control-note">
        {t("Times are your own local time and follow it, daylight saving included. Outside every window the bot sends nothing at all. It does not idle quietly, it stops.")}
      </p>
    </div>
  );
}

function ActiveWindows() {
  const t = useT();
  const windows = list<{ start_min: number; end_min: number; days: number }>(useAppStore((s) => s.botConfig.active_windows));
  const write = (next: typeof windows) => change({ active_windows: next });
  const edit = (i: number, part: Partial<(typeof windows)[number]>) => write(windows.map((x, j) => (j === i ? { ...x, ...part } : x)));
  return (
    <div className="editor active-windows">
      {windows.length === 0 && <p>{t("No windows configured: the bot runs at all times. Add one to restrict it.")}</p>}
      {windows.map((w, i) => (
        <div className="window-row" key={i}>
          <input defaultValue={clockText(w.start_min)} onBlur={(e) => { const v = activeWindowTime(e.target.value); if (v !== null) edit(i, { start_min: v }); }} />
          {t("to")}
          <input defaultValue={clockText(w.end_min)} onBlur={(e) => { const v = activeWindowTime(e.target.value); if (v !== null) edit(i, { end_min: v }); }} />
          <button type="button" onClick={() => write(windows.filter((_, j) => j !== i))}>{t("Remove")}</button>
          {["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"].map((day, d) => (
            <button type="button" key={day} aria-pressed={(shownDayMask(w.days) & (1 << d)) !== 0} onClick={() => edit(i, { days: flippedDay(w.days, d) })}>
              {t(day)}
            </button>
          ))}
          {w.start_min === w.end_min && <span>{t("Start and end are identical: this window is inactive.")}</span>}
          {w.end_min < w.start_min && <span>{t("Wraps past midnight.")}</span>}
        </div>
      ))}
      <button type="button" onClick={() => write([...windows, { start_min: 780, end_min: 900, days: 127 }])}>{t("+ Add window")}</button>
    </div>
  );
}

/** The generic order editor: numbered rows with a grip, pointer dragging, up, down and remove. */
export function OrderEditor<T extends string | number>({ items, options, label, onChange }: {
  items: T[]; options: T[]; label: (item: T) => string; onChange: (next: T[]) => void;
}) {
  const t = useT();
  const [dragged, setDragged] = useState<number | null>(null);
  const [target, setTarget] = useState<number | null>(null);
  const missing = options.filter((o) => !items.includes(o));
  return (
    <div className="editor order-editor">
      <h4>{t("Custom Priority Order")}</h4>
      <p className="control-note">{t("Drag to reorder. Top = highest priority.")}</p>
      {items.length === 0 && <p>{t("No items added: falls back to default order.")}</p>}
      <ol onPointerUp={() => {
        if (dragged !== null && target !== null && dragged !== target) onChange(moved(items, dragged, target));
        setDragged(null);
        setTarget(null);
      }}>
        {items.map((item, i) => (
          <li
            key={String(item)}
            data-item={String(item)}
            className={target === i && dragged !== null ? "drop-target" : undefined}
            onPointerDown={(e) => {
              if (e.button !== 0 || (e.target as HTMLElement).closest("button")) return;
              setDragged(i);
            }}
            onPointerEnter={() => dragged !== null && setTarget(i)}
          >
            <span className="grip">⋮⋮</span> {i + 1}. {label(item)}
            <RowButtons index={i} length={items.length} onMove={(to) => onChange(moved(items, i, to))} onRemove={() => onChange(items.filter((_, j) => j !== i))} />
          </li>
        ))}
      </ol>
      {missing.length > 0 && (
        <select value="" onChange={(e) => {
          const picked = missing.find((o) => String(o) === e.target.value);
          if (picked !== undefined) onChange([...items, picked]);
        }}>
          <option value="">{t("+ Add…")}</option>
          {missing.map((o) => <option key={String(o)} value={String(o)}>{label(o)}</option>)}
        </select>
      )}
    </div>
  );
}

function BuildingOrder({ control }: { control: Control }) {
  const t = useT();
  const config = useAppStore((s) => s.botConfig);
  const table = control.table as BuildingTable;
  const listKey = control.key!;
  const orderKey = control.keys![0];
  const entries = shownOrder(config[listKey], table);
  const write = (next: typeof entries) => change(orderEdit(orderKey, listKey, next, appStore.getState().botConfig));
  return (
    <div className="editor building-order">
      <h4>{t("Custom Priority Order")}</h4>
      <p className="control-note">
        {t("Worked through from the top. A row with a level is done once the building reaches it, then the next row takes over; an empty level means to the maximum. A building may appear more than once, for example Heart to 10, Gladiator to 5, Heart to 15.")}
      </p>
      {entries.length === 0 && <p>{t("No items added: falls back to default order.")}</p>}
      <ol>
        {entries.map((entry, i) => {
          const b = buildingLabel(entry.name, table);
          return (
            <li key={`${i}-${entry.name}`}>
              {b.picture} {t(b.label)}
              <input
                aria-label={t("to level")}
                placeholder={t("max")}
                defaultValue={entry.level ?? ""}
                onBlur={(e) => write(entries.map((x, j) => (j === i ? { ...x, level: typedLevel(e.target.value) } : x)))}
              />
              <RowButtons index={i} length={entries.length} onMove={(to) => write(moved(entries, i, to))} onRemove={() => write(entries.filter((_, j) => j !== i))} />
            </li>
          );
        })}
      </ol>
      <select value="" onChange={(e) => e.target.value && write([...entries, { name: e.target.value, level: null }])}>
        <option value="">{t("+ Add…")}</option>
        {BUILDINGS[table].map((b) => <option key={b.value} value={b.value}>{t(b.label)}</option>)}
      </select>
    </div>
  );
}

function Exclusions({ control }: { control: Control }) {
  const t = useT();
  const key = control.key!;
  const table = control.table as BuildingTable;
  const excluded = list<string>(useAppStore((s) => s.botConfig[key]));
  return (
    <div className="editor exclusions">
      <h4>{t("Never upgrade these")}</h4>
      {BUILDINGS[table].map((b) => (
        <button type="button" key={b.value} className={excluded.includes(b.value) ? "chip excluded" : "chip"}
          onClick={() => change({ [key]: toggledExclusion(appStore.getState().botConfig[key], b.value) })}>
          {b.picture} {t(b.label)}
        </button>
      ))}
      {excluded.length === 0 && <p>{t("Nothing is excluded: every order may build anything.")}</p>}
      <p className="control-note">{t(EXCLUSION_HINTS[table])}</p>
    </div>
  );
}

function LevelCaps({ control }: { control: Control }) {
  const t = useT();
  const key = control.key!;
  const caps = (useAppStore((s) => s.botConfig[key]) ?? {}) as Record<string, number>;
  const count = Object.values(caps).filter((v) => v > 0).length;
  return (
    <details className="editor level-caps">
      <summary>{t("Stop buildings at a level")} ({count})</summary>
      {BUILDINGS[control.table as BuildingTable].map((b) => (
        <label key={b.value}>
          {t(b.label)}
          <input type="number" min={0} max={999} placeholder={t("no limit")} value={caps[b.value] ?? ""}
            onChange={(e) => change({ [key]: withCap(appStore.getState().botConfig[key], b.value, e.target.value) })} />
        </label>
      ))}
    </details>
  );
}

function DungeonPriority() {
  const t = useT();
  const chosen = list<string>(useAppStore((s) => s.botConfig.dungeon_priority));
  return (
    <div className="editor dungeon-priority">
      {chosen.length === 0 && <p>{t("Nothing chosen: the bot keeps picking whichever dungeon it is most likely to win.")}</p>}
      <OrderEditor items={chosen} options={[...DUNGEON_KEYS]} label={dungeonLabel} onChange={(next) => change({ dungeon_priority: next })} />
      <p className="control-note">
        {t("Anything closed, not yet unlocked, or filtered out by the level settings is skipped and the next one down is taken. If none of them can be fought, the bot falls back to the best odds.")}
      </p>
    </div>
  );
}

function WorthwhileEvents() {
  const t = useT();
  const stored = useAppStore((s) => s.botConfig.worthwhile_events);
  const ticked = tickedEvents(stored);
  const empty = list(stored).length === 0;
  return (
    <div className="editor worthwhile-events">
      <h4>{t("Which events are worth a mushroom")}</h4>
      {WORTHWHILE_EVENTS.map((e) => (
        <label key={e.id} data-event={e.id}>
          <input type="checkbox" checked={ticked.includes(e.id)}
            onChange={() => change({ worthwhile_events: toggledEvent(appStore.getState().botConfig.worthwhile_events, e.id) })} />
          {t(e.name)} {empty && e.byDefault && <span className="tag">{t("default")}</span>}
          {e.note !== "" && <span className="control-note">{t(e.note)}</span>}
        </label>
      ))}
      {!empty && <button type="button" onClick={() => change({ worthwhile_events: [] })}>{t("Back to the default five")}</button>}
    </div>
  );
}

function NotifyChannels() {
  const t = useT();
  const config = useAppStore((s) => s.botConfig);
  const text = (key: string) => (typeof config[key] === "string" ? (config[key] as string) : "");
  const field = (key: string, label: string, placeholder: string, masked = false) => (
    <label className="control control-text" data-key={key}>
      {t(label)}
      <input type={masked ? "password" : "text"} value={text(key)} placeholder={t(placeholder)} onChange={(e) => change({ [key]: e.target.value })} />
    </label>
  );
  const anyActive = NOTIFY_CHANNELS.some((c) => channelActive(config, c.id));
  return (
    <div className="editor notify-channels">
      {!anyActive && <p>{t("Nothing is sent right now: pop-ups are off and no channel is filled in below.")}</p>}
      <p className="control-note">{t("Leave a field blank to leave that channel out. Desktop notifications need neither.")}</p>
      {field("notify_discord_webhook", "Discord Webhook URL", "https://discord.com/api/webhooks/…", true)}
      {field("notify_telegram_token", "Telegram Bot Token", "123456:ABC-…", true)}
      {field("notify_telegram_chat", "Telegram Chat ID", "e.g. 123456789")}
      {field("notify_ntfy_topic", "ntfy topic (push to your phone)", "tovik-…")}
      <button type="button" onClick={() => change({ notify_ntfy_topic: newNtfyTopic() })}>{t("Make one")}</button>
      <p className="control-note">
        {t("Install the free ntfy app on your phone and subscribe to this topic. No account needed. Anyone who knows the topic can read the messages, so keep it long and random.")}
      </p>
      {field("notify_ntfy_server", "ntfy server (empty: ntfy.sh)", "ntfy.sh")}
      <table className="notify-matrix">
        <caption>{t("Which channel hears what")}</caption>
        <thead>
          <tr><th />{NOTIFY_CHANNELS.map((c) => <th key={c.id} className={channelActive(config, c.id) ? "" : "faded"}>{t(c.label)}</th>)}</tr>
        </thead>
        <tbody>
          {NOTIFY_EVENTS.map((e) => (
            <tr key={e.slug} className={config[e.key] === true ? "" : "faded"}>
              <th>{t(e.label)}</th>
              {NOTIFY_CHANNELS.map((c) => (
                <td key={c.id}>
                  <input type="checkbox" data-pair={`${e.slug}/${c.id}`}
                    checked={!list<string>(config.notify_muted).some((p) => p.trim() === `${e.slug}/${c.id}`)}
                    disabled={!channelActive(config, c.id) || config[e.key] !== true}
                    onChange={() => change({ notify_muted: toggledMute(appStore.getState().botConfig.notify_muted, e.slug, c.id) })} />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Favourites() {
  const t = useT();
  const config = useAppStore((s) => s.botConfig);
  const [typed, setTyped] = useState<Record<FavouriteList, string>>({ arena_favorite_chars: "", arena_never_attack: "" });
  const block = (key: FavouriteList, title: string, note: string) => {
    const add = () => {
      const next = addedFavourite(appStore.getState().botConfig, key, typed[key]);
      if (next) change(next);
      setTyped((s) => ({ ...s, [key]: "" }));
    };
    const names = list<string>(config[key]);
    return (
      <div className="favourites" data-list={key}>
        <h4>{t(title)}</h4>
        <p className="control-note">{t(note)}</p>
        <input placeholder={t("Player name")} value={typed[key]} onChange={(e) => setTyped((s) => ({ ...s, [key]: e.target.value }))}
          onKeyDown={(e) => e.key === "Enter" && add()} />
        <button type="button" onClick={add}>{t("Add")}</button>
        {names.length === 0 ? <span>{t("Empty")}</span> : names.map((n) => (
          <button type="button" className="chip" key={n} onClick={() => change(toggledFavourite(appStore.getState().botConfig, key, n))}>{n}</button>
        ))}
      </div>
    );
  };
  return (
    <div className="editor scrapbook-panels">
      {block("arena_favorite_chars", "Attack these first", "Jumps the queue whichever items they carry.")}
      {block("arena_never_attack", "Never attack these", "Skipped from every source: arena, Hall of Fame and the crawler's pool.")}
    </div>
  );
}

function ValueButtons({ feld, values, labels }: { feld: string; values: string[]; labels?: string[] }) {
  const current = useAppStore((s) => s.botConfig[feld]);
  return (
    <div className="choice-options" data-key={feld}>
      {values.map((v, i) => (
        <button type="button" key={v} aria-pressed={current === v} onClick={() => change({ [feld]: v })}>{labels?.[i] ?? v}</button>
      ))}
    </div>
  );
}

function ModuleList() {
  const t = useT();
  const [catalogue, setCatalogue] = useState<Array<{ id: string; label: string; group: number; setting?: string | null }>>([]);
  const stored = list<string>(useAppStore((s) => s.botConfig.module_priorities));
  useEffect(() => {
    void callCommandList<{ id: string; label: string; group: number; setting?: string | null }>("get_module_catalogue").then(setCatalogue, () => {});
  }, []);
  if (catalogue.length === 0) return null;
  const items = stored.length > 0 ? stored : catalogue.map((m) => m.id);
  const label = (id: string) => {
    const m = catalogue.find((x) => x.id === id);
    return m ? `${m.label}  ·  ${t("group")} ${m.group}` : id;
  };
  return (
    <div className="editor module-list">
      <p className="control-note">
        {t("The order the bot works through its modules each cycle. While the whiteboard is on, a module missing from this list is not reached at all. Its own switch, below, decides whether it does anything when it is.")}
      </p>
      <OrderEditor items={items} options={catalogue.map((m) => m.id)} label={label} onChange={(next) => change(moduleOrder(next))} />
      <button type="button" onClick={() => change(moduleOrder([]))}>{t("Back to the built-in order")}</button>
    </div>
  );
}

function SkillOptimalNow({ control }: { control: Control }) {
  const t = useT();
  const selected = useAppStore((s) => s.selectedCharacter);
  const run = async () => {
    const toast = appStore.getState().addToast;
    if (selected === null) return toast(t("Select an account first"), "error");
    try {
      const r = await callCommand<{ success?: boolean; attribute?: string; from?: number; to?: number; error?: string }>("skill_optimal_now", { index: selected });
      if (r?.success) toast(`${t("Upgraded")} ${t(r.attribute ?? "")}: ${r.from} → ${r.to}`, "success");
      else toast(`${t("Failed")}: ${r?.error ?? t("unknown error")}`, "error");
    } catch (error) {
      toast(`${t("Error")}: ${errorText(error)}`, "error");
    }
  };
  return (
    <div className="control skill-now">
      <span>{t(control.label ?? "")}</span>
      <button type="button" disabled={selected === null} onClick={() => void run()}>{t("Skill Optimal Now")}</button>
    </div>
  );
}

/** The editor named by a control, or nothing for the panels drawn elsewhere. */
export function EditorView({ control }: { control: Control }) {
  switch (control.editor) {
    case "scheduleWindows": return <ScheduleWindows />;
    case "activeWindows": return <ActiveWindows />;
    case "buildingOrder": return <BuildingOrder control={control} />;
    case "exclusions": return <Exclusions control={control} />;
    case "levelCaps": return <LevelCaps control={control} />;
    case "dungeonPriority": return <DungeonPriority />;
    case "worthwhileEvents": return <WorthwhileEvents />;
    case "notifyChannels": return <NotifyChannels />;
    case "scrapbookPanels": return <Favourites />;
    case "moduleList": return <ModuleList />;
    case "skillOptimalNow": return <SkillOptimalNow control={control} />;
    case "questPriority": return <ValueButtons feld="quest_priority" values={["Xp", "Gold", "Time", "Mushrooms", "Smart"]} />;
    case "presetChooser": return <PresetChooser />;
    case "profileLibrary": return <ProfileLibrary />;
    case "settingsCheck": return <SettingsCheck />;
    case "arenaTarget": return <ValueButtons feld="arena_target" values={["All", "BestWinChance", "HighestRank"]} labels={["All", "Best Win%", "Highest Rank"]} />;
    default: return null;
  }
}
