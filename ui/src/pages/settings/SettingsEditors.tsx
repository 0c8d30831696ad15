// The settings editors that are more than one control, drawn over the rules in editors.ts.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { callCommand, callCommandList, errorText, type Reply } from "../../lib/transport/commands";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { toastStore, useToasts } from "../../lib/state/toasts";
import { gemMode, type Control } from "../../lib/settings/inventory";
import { change, slide, useT } from "../../components/SettingsControls";
import { PresetChooser, ProfileLibrary, SettingsCheck } from "./PresetPanels";
import { SYSTEM_EDITORS } from "./SystemPanels";
import {
  activeWindowTime, addedFavourite, BUILDINGS, buildingLabel, channelActive, clockText, DUNGEON_KEYS, dungeonLabel,
  EXCLUSION_HINTS, flippedDay, moduleOrder, moved, newNtfyTopic, NOTIFY_CHANNELS, NOTIFY_EVENTS, orderEdit,
  scheduleTime, shownDayMask, shownOrder, tickedEvents, toggledEvent, toggledExclusion, toggledFavourite, toggledMute,
  typedLevel, withCap, WORTHWHILE_EVENTS, type BuildingTable, type FavouriteList,
  BLACK_MARKET_WATCHED, blackMarketGroups, blackMarketOfferParts, blackMarketVerdict, gemDividerMoved, gemMinus, gemPlus,
  gemRatioWrite, gemSlices, gemTotal, GEM_RATIO_WATCHED, IDLE_ADDED_LEVEL, IDLE_ORDER_KEY, idleLevel, idleOrder, idleOrderEdit,
  agreementLines, AUTOPILOT_WATCHED, autopilotValue, lockedKey, MODELS, type GearAgreement, GEM_MODES, gemModeChange, gemModeNotes, PET_ELEMENT_COLOURS, petOptionLabel, petRowLines, type BlackMarketOffer, type GemPlan, type GemSlice, type OrderEntry,
} from "../../lib/settings/editors";
import { everyWhileVisible } from "../../lib/state/everyWhileVisible";
import { useGameState, useMask, usePolled } from "../../components/hooks";
import { ModuleSettingsDialog, type CatalogueEntry } from "../../components/ModuleSettingsDialog";
import { groupColour } from "../../lib/settings/flow";
import { obj, type Json } from "../../lib/game/common";
import { withNumbersFormatted } from "../../lib/text/format";
import { fill, formatDateTime, formatNumber } from "../../lib/text/i18n";
import { pandoraSuggested, pandoraWantsRules } from "../../lib/settings/presets";
import { settingsStore, useSettingsStore } from "../../lib/settings/settingsStore";
import { loadPets, petList, petOrder, type PetTable } from "../../lib/game/gameData";
import { symbol } from "../../components/Glyph";

const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

function RowButtons({ index, length, onMove, onRemove }: {
  index: number; length: number; onMove: (to: number) => void; onRemove: () => void;
}) {
  const t = useT();
  return (
    <>
      <button type="button" title={t("Move up")} disabled={index === 0} onClick={() => onMove(index - 1)}>↑</button>
      <button type="button" title={t("Move down")} disabled={index === length - 1} onClick={() => onMove(index + 1)}>↓</button>
      <button type="button" title={t("Remove")} onClick={onRemove}>✕</button>
    </>
  );
}

const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

function ScheduleWindows() {
  const t = useT();
  const windows = list<{ days: number[]; start_min: number; end_min: number }>(useServerData((s) => s.botConfig.schedule_windows));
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

// A time field that shows the window's own value and writes only what was typed into it.
function ClockField({ minutes, onCommit }: { minutes: number; onCommit: (minutes: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input value={draft ?? clockText(minutes)} onChange={(e) => setDraft(e.target.value)} onBlur={() => {
      const v = draft === null ? null : activeWindowTime(draft);
      setDraft(null);
      if (v !== null && v !== minutes) onCommit(v);
    }} />
  );
}

function ActiveWindows() {
  const t = useT();
  const source = useServerData((s) => s.botConfig.active_windows);
  const windows = list<{ start_min: number; end_min: number; days: number }>(source);
  // Each row keeps its identity across removals; a list loaded from elsewhere starts afresh.
  const ids = useRef<{ source: unknown; keys: number[]; next: number }>({ source: undefined, keys: [], next: 0 });
  const mine = ids.current;
  if (mine.source !== source || mine.keys.length !== windows.length) {
    if (mine.keys.length !== windows.length) mine.keys = windows.map(() => mine.next++);
    mine.source = source;
  }
  const write = (next: typeof windows, keys: number[]) => {
    mine.keys = keys;
    change({ active_windows: next });
  };
  const edit = (i: number, part: Partial<(typeof windows)[number]>) => write(windows.map((x, j) => (j === i ? { ...x, ...part } : x)), mine.keys);
  return (
    <div className="editor active-windows">
      {windows.length === 0 && <p>{t("No windows configured: the bot runs at all times. Add one to restrict it.")}</p>}
      {windows.map((w, i) => (
        <div className="window-row" key={mine.keys[i]}>
          <ClockField minutes={w.start_min} onCommit={(v) => edit(i, { start_min: v })} />
          {t("to")}
          <ClockField minutes={w.end_min} onCommit={(v) => edit(i, { end_min: v })} />
          <button type="button" onClick={() => write(windows.filter((_, j) => j !== i), mine.keys.filter((_, j) => j !== i))}>{t("Remove")}</button>
          {["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"].map((day, d) => (
            <button type="button" key={day} aria-pressed={(shownDayMask(w.days) & (1 << d)) !== 0} onClick={() => edit(i, { days: flippedDay(w.days, d) })}>
              {t(day)}
            </button>
          ))}
          {w.start_min === w.end_min && <span>{t("Start and end are identical: this window is inactive.")}</span>}
          {w.end_min < w.start_min && <span>{t("Wraps past midnight.")}</span>}
        </div>
      ))}
      <button type="button" onClick={() => write([...windows, { start_min: 780, end_min: 900, days: 127 }], [...mine.keys, mine.next++])}>{t("+ Add window")}</button>
    </div>
  );
}

/** The generic order editor: numbered rows with a grip, pointer dragging, up, down and remove. */
export function OrderEditor<T extends string | number>({ items, options, label, row, onChange, addLabel = "+ Add…" }: {
  items: T[]; options: T[]; label: (item: T) => string; row?: (item: T) => ReactNode; onChange: (next: T[]) => void; addLabel?: string;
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
            <span className="grip">⋮⋮</span> {formatNumber(i + 1)}. {row ? row(item) : label(item)}
            <RowButtons index={i} length={items.length} onMove={(to) => onChange(moved(items, i, to))} onRemove={() => onChange(items.filter((_, j) => j !== i))} />
          </li>
        ))}
      </ol>
      {missing.length > 0 && (
        <select value="" onChange={(e) => {
          const picked = missing.find((o) => String(o) === e.target.value);
          if (picked !== undefined) onChange([...items, picked]);
        }}>
          <option value="">{t(addLabel)}</option>
          {missing.map((o) => <option key={String(o)} value={String(o)}>{label(o)}</option>)}
        </select>
      )}
    </div>
  );
}

/** A building order with a "to level" per row: the fortress, underworld and idle-game orders. */
function LevelledOrder({ className, note, table, entries, placeholder, parseLevel, addedLevel, write }: {
  className: string; note: string; table: BuildingTable; entries: OrderEntry[]; placeholder?: string;
  parseLevel: (text: string) => number | null; addedLevel: number | null; write: (next: OrderEntry[]) => void;
}) {
  const t = useT();
  return (
    <div className={`editor ${className}`}>
      <h4>{t("Custom Priority Order")}</h4>
      <p className="control-note">{t(note)}</p>
      {entries.length === 0 && <p>{t("No items added: falls back to default order.")}</p>}
      <ol>
        {entries.map((entry, i) => {
          const b = buildingLabel(entry.name, table);
          return (
            <li key={`${i}-${entry.name}-${entry.level}`} data-building={entry.name}>
              {symbol(b.picture)} {t(b.label)}
              <input
                aria-label={t("to level")}
                placeholder={placeholder && t(placeholder)}
                defaultValue={entry.level ?? ""}
                onBlur={(e) => write(entries.map((x, j) => (j === i ? { ...x, level: parseLevel(e.target.value) } : x)))}
              />
              <RowButtons index={i} length={entries.length} onMove={(to) => write(moved(entries, i, to))} onRemove={() => write(entries.filter((_, j) => j !== i))} />
            </li>
          );
        })}
      </ol>
      <select aria-label={t("+ Add…")} value="" onChange={(e) => e.target.value && write([...entries, { name: e.target.value, level: addedLevel }])}>
        <option value="">{t("+ Add…")}</option>
        {BUILDINGS[table].map((b) => <option key={b.value} value={b.value}>{t(b.label)}</option>)}
      </select>
    </div>
  );
}

function BuildingOrder({ control }: { control: Control }) {
  const config = useServerData((s) => s.botConfig);
  const table = control.table as BuildingTable;
  const listKey = control.key!;
  const orderKey = control.keys![0];
  return (
    <LevelledOrder
      className="building-order"
      note="Worked through from the top. A row with a level is done once the building reaches it, then the next row takes over; an empty level means to the maximum. A building may appear more than once, for example Heart to 10, Gladiator to 5, Heart to 15."
      table={table}
      entries={shownOrder(config[listKey], table)}
      placeholder="max"
      parseLevel={typedLevel}
      addedLevel={null}
      write={(next) => change(orderEdit(orderKey, listKey, next, serverDataStore.getState().botConfig))}
    />
  );
}

function Exclusions({ control }: { control: Control }) {
  const t = useT();
  const key = control.key!;
  const table = control.table as BuildingTable;
  const excluded = list<string>(useServerData((s) => s.botConfig[key]));
  return (
    <div className="editor exclusions">
      <h4>{t("Never upgrade these")}</h4>
      {BUILDINGS[table].map((b) => (
        <button type="button" key={b.value} className={excluded.includes(b.value) ? "chip excluded" : "chip"}
          onClick={() => change({ [key]: toggledExclusion(serverDataStore.getState().botConfig[key], b.value) })}>
          {symbol(b.picture)} {t(b.label)}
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
  const caps = (useServerData((s) => s.botConfig[key]) ?? {}) as Record<string, number>;
  const count = Object.values(caps).filter((v) => v > 0).length;
  return (
    <details className="editor level-caps">
      <summary>{t("Stop buildings at a level")} ({formatNumber(count)})</summary>
      {BUILDINGS[control.table as BuildingTable].map((b) => (
        <label key={b.value}>
          {t(b.label)}
          <input type="number" min={0} max={999} placeholder={t("no limit")} value={caps[b.value] ?? ""}
            onChange={(e) => change({ [key]: withCap(serverDataStore.getState().botConfig[key], b.value, e.target.value) })} />
        </label>
      ))}
    </details>
  );
}

function DungeonPriority() {
  const t = useT();
  const chosen = list<string>(useServerData((s) => s.botConfig.dungeon_priority));
  return (
    <div className="editor dungeon-priority">
      {chosen.length === 0 && <p>{t("Nothing chosen: the bot keeps picking whichever dungeon it is most likely to win.")}</p>}
      <OrderEditor items={chosen} options={[...DUNGEON_KEYS]} label={dungeonLabel} addLabel="Add a dungeon…" onChange={(next) => change({ dungeon_priority: next })} />
      <p className="control-note">
        {t("Anything closed, not yet unlocked, or filtered out by the level settings is skipped and the next one down is taken. If none of them can be fought, the bot falls back to the best odds.")}
      </p>
    </div>
  );
}

function WorthwhileEvents() {
  const t = useT();
  const stored = useServerData((s) => s.botConfig.worthwhile_events);
  const ticked = tickedEvents(stored);
  const empty = list(stored).length === 0;
  return (
    <div className="editor worthwhile-events">
      <h4>{t("Which events are worth a mushroom")}</h4>
      {WORTHWHILE_EVENTS.map((e) => (
        <label key={e.id} data-event={e.id}>
          <input type="checkbox" checked={ticked.includes(e.id)}
            onChange={() => change({ worthwhile_events: toggledEvent(serverDataStore.getState().botConfig.worthwhile_events, e.id) })} />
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
  const config = useServerData((s) => s.botConfig);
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
                    onChange={() => change({ notify_muted: toggledMute(serverDataStore.getState().botConfig.notify_muted, e.slug, c.id) })} />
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
  const mask = useMask();
  const config = useServerData((s) => s.botConfig);
  const [typed, setTyped] = useState<Record<FavouriteList, string>>({ arena_favorite_chars: "", arena_never_attack: "" });
  const block = (key: FavouriteList, title: string, note: string) => {
    const add = () => {
      const next = addedFavourite(serverDataStore.getState().botConfig, key, typed[key]);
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
          <button type="button" className="chip" key={n} onClick={() => change(toggledFavourite(serverDataStore.getState().botConfig, key, n))}>{mask(n)}</button>
        ))}
      </div>
    );
  };
  return (
    <div className="editor scrapbook-panels">
      <ScrapbookCounts />
      {block("arena_favorite_chars", "Attack these first", "Jumps the queue whichever items they carry.")}
      {block("arena_never_attack", "Never attack these", "Skipped from every source: arena, Hall of Fame and the crawler's pool.")}
      <ScrapbookTargets />
    </div>
  );
}

function ScrapbookCounts() {
  const t = useT();
  const state = useGameState();
  const selected = useServerData((s) => s.selectedCharacter);
  const shared = useServerData((s) => s.botConfig.scrapbook_shared_index === true);
  const cached = usePolled<unknown>("get_scrapbook_cache_count", 10_000);
  const pool = obj(usePolled<Json>("shared_index_size", 60_000, { enabled: shared }).reply);
  const album = state?.character?.scrapbook ?? null;
  const items = list<unknown>(album?.items).length;
  const monsters = list<unknown>(album?.monster).length;
  const count = selected === null ? "-" : typeof cached.reply === "number" ? formatNumber(cached.reply) : "…";
  return (
    <div className="scrapbook-counts">
      {album && (
        <p data-album="">
          {t("Scrapbook items collected")}: {formatNumber(items)}
          {monsters > 0 && ` · ${formatNumber(monsters)} ${t("monsters")}`}
        </p>
      )}
      <p data-cached="">
        {t("Cached players (crawled pool)")}: {count}
      </p>
      {shared && pool && (
        <p data-shared="">
          {t("Shared pool for this server")}: {formatNumber(pool.this_server)} · {formatNumber(pool.everywhere)} {t("across")}{" "}
          {formatNumber(pool.servers)} {t("servers")}
        </p>
      )}
    </div>
  );
}

function ScrapbookTargets() {
  const t = useT();
  const mask = useMask();
  const index = useServerData((s) => s.selectedCharacter);
  const config = useServerData((s) => s.botConfig);
  const addToast = useToasts((s) => s.addToast);
  const [open, setOpen] = useState(false);
  const [reply, setReply] = useState<{ data: Reply<"get_scrapbook_targets"> | null; error: string }>({ data: null, error: "" });
  const load = async () => {
    if (index === null) return;
    try {
      const data = await callCommand("get_scrapbook_targets", { index });
      if (serverDataStore.getState().selectedCharacter === index) setReply({ data, error: "" });
    } catch (error) {
      if (serverDataStore.getState().selectedCharacter === index) setReply({ data: null, error: errorText(error) });
    }
  };
  useEffect(() => {
    setReply({ data: null, error: "" });
    void load();
  }, [index]);
  const targets = reply.data?.targets ?? [];
  const withItems = reply.data?.with_items ?? targets.length;
  const shown = reply.data?.shown ?? 0;
  const total = reply.data?.total ?? 0;
  const copy = async () => {
    const names = targets.filter((r) => (r.missing ?? 0) > 0 && r.failed !== true).map((r) => r.name ?? "");
    try {
      await navigator.clipboard.writeText(names.join("\n"));
      addToast(`${t("Copied")} ${formatNumber(names.length)} ${t("names")}`, "success");
    } catch (error) {
      addToast(errorText(error), "error");
    }
  };
  const listed = (key: FavouriteList, name: string) => list<string>(config[key]).some((n) => n.trim().toLowerCase() === name.trim().toLowerCase());
  return (
    <div className="scrapbook-targets" data-targets={withItems}>
      {reply.error !== "" && <p className="warning">{reply.error}</p>}
      <h4>
        {t("Scrapbook targets (by missing items)")} <span className="count">{formatNumber(withItems)}</span>{" "}
        <button type="button" onClick={() => (setOpen(!open), !open && void load())}>{open ? t("Hide") : t("Show")}</button>
        <button type="button" disabled={withItems === 0} onClick={() => void copy()}>{t("Copy Targets")}</button>
      </h4>
      {open && (
        <>
          <button type="button" onClick={() => void load()}>{t("Refresh")}</button>
          <p className="control-note">
            {withItems > shown && shown > 0 ? `${formatNumber(shown)} of ${formatNumber(withItems)}` : `${formatNumber(withItems)}`} worth attacking, from {formatNumber(total)} cached
          </p>
          {targets.length === 0 ? (
            <p>{t("No cached targets yet. Crawl the Hall of Fame to populate.")}</p>
          ) : (
            <ol>
              {targets.map((r) => (
                <li key={r.name ?? ""} data-target={r.name ?? ""}>
                  {mask(r.name)} Lv. {formatNumber(r.level)} {formatNumber(r.missing)}/{formatNumber(r.total_items)}
                  {r.failed === true && ` ${t("lost")}`}
                  <button type="button" title={t("Attack this one first")} aria-pressed={listed("arena_favorite_chars", r.name ?? "")}
                    onClick={() => change(toggledFavourite(serverDataStore.getState().botConfig, "arena_favorite_chars", r.name ?? ""))}>★</button>
                  <button type="button" title={t("Never attack this one")} aria-pressed={listed("arena_never_attack", r.name ?? "")}
                    onClick={() => change(toggledFavourite(serverDataStore.getState().botConfig, "arena_never_attack", r.name ?? ""))}>⊘</button>
                </li>
              ))}
            </ol>
          )}
        </>
      )}
    </div>
  );
}

function ArenaTarget() {
  const t = useT();
  return (
    <>
      <h4>{t("Arena Target Strategy")}</h4>
      <ValueButtons feld="arena_target" values={["All", "BestWinChance", "HighestRank"]} labels={["All", "Best Win%", "Highest Rank"]} />
    </>
  );
}

function QuestPriority() {
  return (
    <>
      <ValueButtons feld="quest_priority" values={["Xp", "Gold", "Time", "Mushrooms", "Smart"]} />
      <p className="control-note">
        Smart mode orders quests by reward-per-second using Smart Primary (then Smart Secondary as a tiebreaker), favoring short efficient quests.
      </p>
    </>
  );
}

function ValueButtons({ feld, values, labels }: { feld: string; values: string[]; labels?: string[] }) {
  const current = useServerData((s) => s.botConfig[feld]);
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
  const [catalogue, setCatalogue] = useState<CatalogueEntry[]>([]);
  const [dialog, setDialog] = useState<CatalogueEntry | null>(null);
  const config = useServerData((s) => s.botConfig);
  const running = useServerData((s) => (s.selectedCharacter !== null ? s.currentModules[s.selectedCharacter] : undefined));
  const stored = list<string>(config.module_priorities);
  useEffect(() => {
    void callCommandList<CatalogueEntry>("get_module_catalogue").then(setCatalogue, () => {});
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
      <h4>{t("Which modules run")}</h4>
      <div className="module-chips">
        {items.map((id) => {
          const m = catalogue.find((x) => x.id === id);
          if (!m) return null;
          const key = m.setting ?? null;
          const on = key !== null && config[key] === true;
          const ringed = running === id ? { outline: "2px solid currentColor" } : {};
          return key !== null ? (
            <button key={id} type="button" role="switch" aria-checked={on} className="chip" data-module={id}
              style={{ ...ringed, background: on ? groupColour(m.group) : undefined }} onClick={() => change({ [key]: !on })}>
              {m.label}
            </button>
          ) : (
            <button key={id} type="button" className="chip" data-module={id} style={ringed} onClick={() => setDialog(m)}>
              {m.label} <small>{t("several settings")}</small>
            </button>
          );
        })}
      </div>
      <p className="control-note">{t("Modules sharing a group number run together without the bot stopping in between.")}</p>
      {dialog && <ModuleSettingsDialog module={dialog} onClose={() => setDialog(null)} />}
    </div>
  );
}

function SkillOptimalNow({ control }: { control: Control }) {
  const t = useT();
  const selected = useServerData((s) => s.selectedCharacter);
  const run = async () => {
    const toast = toastStore.getState().addToast;
    if (selected === null) return toast(t("Select an account first"), "error");
    try {
      const r = await callCommand<{ success?: boolean; attribute?: string; from?: number; to?: number; error?: string }>("skill_optimal_now", { index: selected });
      // Whole templates, so a translation can order the parts as its language wants.
      if (r?.success)
        toast(fill(t("Upgraded {attribute}: {from} → {to}"), { attribute: t(r.attribute ?? ""), from: formatNumber(r.from), to: formatNumber(r.to) }), "success");
      else toast(fill(t("Failed: {error}"), { error: r?.error ?? t("unknown error") }), "error");
    } catch (error) {
      toast(fill(t("Error: {error}"), { error: errorText(error) }), "error");
    }
  };
  return (
    <div className="control skill-now">
      <span>{t(control.label ?? "")}</span>
      <button type="button" disabled={selected === null} onClick={() => void run()}>{t("Skill Optimal Now")}</button>
    </div>
  );
}

/** A reply of `command` for the selected character, asked again whenever `watched` changes. */
function useCharacterReply<T>(command: string, watched: readonly string[]): T | null {
  const asksAgainOn = useServerData((s) => JSON.stringify(watched.map((k) => s.botConfig[k] ?? null)));
  return usePolled<T>(command, 0, { asksAgainOn, clearOnFailure: true }).reply ?? null;
}

const SLICE_COLOURS = ["#6aa9ff", "#e2583e", "#6fae4f", "#f2d35b", "#b07be0"];

function GemSocketMode() {
  const t = useT();
  const config = useServerData((s) => s.botConfig);
  const mode = gemMode(config);
  return (
    <div className="editor gem-socket-mode">
      <h4>{t("Which attribute gems to socket")}</h4>
      <div className="choice-options">
        {GEM_MODES.map((m) => (
          <button type="button" key={m.id} data-mode={m.id} aria-pressed={mode === m.id} title={t(m.text)} onClick={() => change(gemModeChange(m.id))}>
            <strong>{t(m.title)}</strong> <small>{t(m.text)}</small>
          </button>
        ))}
      </div>
      {gemModeNotes(config, mode).map((note) => <p className="control-note" key={note}>{t(note)}</p>)}
    </div>
  );
}

function GemRatioBar() {
  const t = useT();
  const config = useServerData((s) => s.botConfig);
  const plan = useCharacterReply<GemPlan>("gem_plan", GEM_RATIO_WATCHED);
  const [dragging, setDragging] = useState<[number, number] | null>(null);
  const total = gemTotal(plan);
  const slices = gemSlices(config, plan);
  const write = (next: GemSlice[] | null) => next && change(gemRatioWrite(next));
  const dynamic = config.gem_ratio_dynamic === true;
  const shown = slices.map((s, i) => ({ ...s, i })).filter((s) => s.value > 0);
  const knows = plan !== null && (plan.sockets ?? 0) > 0;
  return (
    <div className="editor gem-ratio">
      <h4>{formatNumber(total)} {t(total === 1 ? "socket" : "sockets")}{knows ? ` ${t("on this character")}` : ""}</h4>
      <p className="control-note">
        {t(dynamic
          ? "One plan for every character. The first slice is whatever this class fights with, so the same division works on a warrior and on a mage."
          : "This character only. The attributes are named outright.")}
      </p>
      <button type="button" onClick={() => change({ gem_ratio_dynamic: !dynamic })}>{t(dynamic ? "This character only" : "Same for all characters")}</button>
      <div
        className="ratio-bar"
        onPointerMove={(e) => {
          if (dragging === null) return;
          const box = e.currentTarget.getBoundingClientRect();
          const moved = gemDividerMoved(slices, dragging[0], dragging[1], (e.clientX - box.left) / box.width, total);
          // A move inside the same socket changes nothing and sends nothing.
          if (moved.every((m, i) => m.value === slices[i].value)) return;
          for (const [key, value] of Object.entries(gemRatioWrite(moved))) slide(key, value);
        }}
        onPointerUp={() => setDragging(null)}
        onPointerLeave={() => setDragging(null)}
      >
        {shown.length === 0 && <span>{t("Nothing assigned yet")}</span>}
        {shown.map((s, n) => (
          <span key={s.key} className="ratio-slice" data-slice={s.key} style={{ width: `${(s.value / total) * 100}%`, background: SLICE_COLOURS[s.i] }}>
            {formatNumber(s.value)}
            {n < shown.length - 1 && (
              <span className="ratio-divider" role="separator" onPointerDown={(e) => {
                if (e.button !== 0) return;
                e.currentTarget.setPointerCapture?.(e.pointerId);
                setDragging([s.i, shown[n + 1].i]);
              }} />
            )}
          </span>
        ))}
      </div>
      {slices.map((s, i) => (
        <div key={s.key} className="ratio-row" data-slice={s.key}>
          <span className="swatch" style={{ background: SLICE_COLOURS[i] }} />
          {t(s.label)}{s.attribute !== undefined && ` (${t(s.attribute)})`}: {formatNumber(s.value)}
          <button type="button" aria-label={t("less")} disabled={gemMinus(slices, i) === null} onClick={() => write(gemMinus(slices, i))}>−</button>
          <button type="button" aria-label={t("more")} disabled={gemPlus(slices, i) === null} onClick={() => write(gemPlus(slices, i))}>+</button>
        </div>
      ))}
      <p className="control-note">
        {t("Drag the dividers, or use plus and minus. The numbers are sockets, and they always add up to the ones this character has. A character with fewer sockets gets the same division scaled down.")}
      </p>
    </div>
  );
}

interface BlackMarketView {
  offers?: BlackMarketOffer[];
  spent_week?: number;
  cap_week?: number;
  refresh_at?: string | null;
}

function BlackMarketPanel() {
  const t = useT();
  const view = useCharacterReply<BlackMarketView>("get_black_market_view", BLACK_MARKET_WATCHED);
  if (view === null) return null;
  const offers = view.offers ?? [];
  if (offers.length === 0) return <p className="editor black-market">{t("The offers have not been read yet. The bot reads them once the black market is switched on.")}</p>;
  const when = view.refresh_at ? formatDateTime(view.refresh_at) : "?";
  return (
    <div className="editor black-market">
      <h4>{t("This week's offers")}</h4>
      <p>{fill(t("{spent} of {cap} mushrooms used this week. New offers: {when}"), { spent: formatNumber(view.spent_week ?? 0), cap: formatNumber(view.cap_week ?? 0), when })}</p>
      {blackMarketGroups(offers).map((group, g) => (
        <div key={g} className="market-group">
          {group.heading !== null && <h5>{t(group.heading)}</h5>}
          {group.offers.map((offer) => {
            const p = blackMarketOfferParts(offer);
            return (
              <div key={offer.identifier} className={offer.will_buy ? "market-offer will-buy" : "market-offer"} data-offer={offer.identifier} title={offer.verdict}>
                <span>
                  {p.potion !== null ? `${t("Potion")}: ${t(p.potion)}` : `${p.amount != null ? formatNumber(p.amount) : ""} ${t(p.goods)}`.trim()}
                  {p.price !== null && ` (${formatNumber(p.price)} ${t(p.currency)})`}
                </span>
                <span className="verdict">{t(blackMarketVerdict(offer.verdict_code))}</span>
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

function PetOrder() {
  const t = useT();
  const stored = useServerData((s) => s.botConfig.pet_custom_order);
  const [table, setTable] = useState<PetTable | undefined>(undefined);
  useEffect(() => {
    let current = true;
    void loadPets().then((loaded) => current && setTable(loaded));
    return () => {
      current = false;
    };
  }, []);
  const pets = petList(table);
  const items = list<number>(stored).filter((n) => typeof n === "number");
  // An empty list is filled with the table's own order once the table is there.
  useEffect(() => {
    if (table !== undefined && list(serverDataStore.getState().botConfig.pet_custom_order).length === 0) {
      const order = petOrder(table);
      if (order.length > 0) change({ pet_custom_order: order });
    }
  }, [table]);
  const byId = (id: number) => pets.find((p) => p.globalId === id);
  return (
    <OrderEditor
      items={items}
      options={pets.map((p) => p.globalId)}
      label={(id) => {
        const pet = byId(id);
        return pet ? petOptionLabel(pet, t) : `${t("Pet")} #${id}`;
      }}
      row={(id) => {
        const lines = petRowLines(id, pets, t);
        return (
          <span className="pet-row">
            <span className="pet-dot" style={{ background: (lines.element && PET_ELEMENT_COLOURS[lines.element]) || "#888" }} />
            <strong>{lines.name}</strong>
            <small>{lines.detail}</small>
          </span>
        );
      }}
      onChange={(next) => change({ pet_custom_order: next })}
    />
  );
}

function IdleOrder() {
  const entries = idleOrder(useServerData((s) => s.botConfig[IDLE_ORDER_KEY]));
  return (
    <LevelledOrder
      className="idle-order"
      note="Worked through from the top. Each row is built up to its level, then the next row takes over. A building may appear more than once, which is how the built-in orders alternate between them."
      table="idle"
      entries={entries.map((e) => ({ name: e.building, level: e.level }))}
      parseLevel={idleLevel}
      addedLevel={IDLE_ADDED_LEVEL}
      write={(next) => change(idleOrderEdit(next.map((e) => ({ building: e.name, level: e.level ?? 0 })), serverDataStore.getState().botConfig))}
    />
  );
}

interface AutopilotEntry {
  feld: string;
  nutzerwert: unknown;
  wert: unknown;
  grund?: string;
}

function AutopilotPanel() {
  const t = useT();
  const state = useCharacterReply<{ eintraege?: Record<string, AutopilotEntry>; versuch?: { feld: string } | null }>("get_settings_autopilot", AUTOPILOT_WATCHED);
  const locked = list<string>(useServerData((s) => s.botConfig.settings_autopilot_locked));
  if (state === null) return null;
  const entries = Object.values(state.eintraege ?? {});
  return (
    <div className="editor autopilot">
      <h4>{t("Changed by the autopilot")}</h4>
      {entries.length === 0 && <p>{t("Nothing changed right now.")}</p>}
      {entries.map((e) => (
        <div key={e.feld} className="autopilot-row" data-key={e.feld} title={e.grund}>
          {e.feld}: {autopilotValue(e.nutzerwert)} -&gt; {autopilotValue(e.wert)}
          <button type="button" onClick={() => change({ settings_autopilot_locked: lockedKey(serverDataStore.getState().botConfig.settings_autopilot_locked, e.feld) })}>{t("Lock")}</button>
        </div>
      ))}
      {state.versuch && <p>{fill(t("Testing now: {field}"), { field: state.versuch.feld })}</p>}
      {locked.length > 0 && (
        <>
          <h4>{t("The autopilot may not touch these")}</h4>
          {locked.map((key) => (
            <div key={key} className="autopilot-row" data-locked={key}>
              {key}
              <button type="button" onClick={() => change({ settings_autopilot_locked: locked.filter((k) => k !== key) })}>{t("Unlock")}</button>
            </div>
          ))}
        </>
      )}
    </div>
  );
}

function PandoraSuggestion() {
  const t = useT();
  const layers = useSettingsStore((s) => s.configStufen);
  if (!pandoraWantsRules(layers)) return null;
  return (
    <div className="editor pandora-suggestion">
      <p>{t("PandoraSF has no mushroom rules of its own yet. Every character there uses its own values.")}</p>
      <button type="button" onClick={() => {
        if (!change(pandoraSuggested(serverDataStore.getState().botConfig))) return;
        settingsStore.getState().setAendernFuer("server");
        toastStore.getState().addToast(t("Suggested values are on the page. Check them, then press Save."), "info");
      }}>{t("Suggest rules from the old-worlds preset")}</button>
    </div>
  );
}

function CouponField() {
  const t = useT();
  const selected = useServerData((s) => s.selectedCharacter);
  const [code, setCode] = useState("");
  const redeem = async () => {
    if (code.trim() === "" || selected === null) return;
    await serverDataStore.getState().redeemCoupon(code);
    setCode("");
  };
  return (
    <div className="editor coupon">
      <p className="control-note">Redeem a coupon code for the currently selected account. Coupons found in mail are still redeemed automatically.</p>
      <input placeholder={t("Enter coupon code…")} value={code} onChange={(e) => setCode(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void redeem()} />
      <button type="button" disabled={code.trim() === "" || selected === null} onClick={() => void redeem()}>{t("Redeem")}</button>
      {selected === null && <span>{t("Select an account first.")}</span>}
    </div>
  );
}

interface ModelsStatus {
  bundle?: string | null;
  models?: Array<{ id: string; held?: boolean; samples?: number | null }>;
  gear_agreement?: GearAgreement | null;
}

// The three learned-model panels share one fetch: now, then every 15 s while one of them is shown
// and the window is visible.
const MODELS_EVERY_MS = 15_000;
const modelsWatchers = new Set<(reply: ModelsStatus | null) => void>();
let modelsHeld: ModelsStatus | null = null;
let stopModels: (() => void) | null = null;

function useModelsStatus(): ModelsStatus | null {
  const [reply, setReply] = useState<ModelsStatus | null>(modelsHeld);
  useEffect(() => {
    modelsWatchers.add(setReply);
    if (modelsWatchers.size === 1) {
      const fetchStatus = () =>
        void callCommand<ModelsStatus>("models_status").then(
          (r) => (modelsHeld = r ?? null),
          () => (modelsHeld = null),
        ).then(() => modelsWatchers.forEach((watch) => watch(modelsHeld)));
      fetchStatus();
      stopModels = everyWhileVisible(fetchStatus, MODELS_EVERY_MS);
    }
    return () => {
      modelsWatchers.delete(setReply);
      if (modelsWatchers.size === 0) {
        stopModels?.();
        stopModels = null;
      }
    };
  }, []);
  return reply;
}

function ModelsIntro() {
  const t = useT();
  const status = useModelsStatus();
  return (
    <div className="editor models-intro">
      <p>{t("The bot learns a few things from real fights and real days: how likely a fight is to be won, which item is better, and when a module is worth a visit. What it learned replaces a rule of thumb only where it is measured to do better.")}</p>
      <p>
        {status?.bundle
          ? <>{t("Collection")} {status.bundle} {t("is in use. It is fetched while the app runs and never written to this disk, so it is current within a few hours without an update.")}</>
          : t("Nothing has been collected yet. It is fetched shortly after the bot starts; until then the bot uses its ordinary rules.")}
      </p>
    </div>
  );
}

function ModelsList() {
  const t = useT();
  const status = useModelsStatus();
  return (
    <div className="editor models-list">
      {MODELS.map((m) => {
        const held = status?.models?.find((x) => x.id === m.id);
        return (
          <div key={m.id} className="model-block" data-model={m.id}>
            <h4>{t(m.title)} {held && <span className="tag">{t(held.held ? "In use" : "Measuring")}</span>}</h4>
            <p>{t(m.text)}</p>
            {held && (
              <p className="control-note">
                {held.held
                  ? typeof held.samples === "number"
                    ? `${t("In use, fitted from")} ${formatNumber(held.samples)} ${t("observations")}`
                    : t("In use")
                  : t("Measuring. Nothing fitted yet, so the bot uses its ordinary rules.")}
              </p>
            )}
          </div>
        );
      })}
    </div>
  );
}

function ModelsAgreement() {
  const t = useT();
  const status = useModelsStatus();
  return (
    <div className="editor models-agreement">
      {agreementLines(status?.gear_agreement).map((line) => <p key={line.text}>{fill(t(line.text), withNumbersFormatted(line.values))}</p>)}
    </div>
  );
}

/** The editor named by a control, or nothing for the panels drawn elsewhere. */
export function EditorView({ control }: { control: Control }) {
  const Panel = control.editor !== undefined ? SYSTEM_EDITORS[control.editor] : undefined;
  if (Panel !== undefined) return <Panel />;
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
    case "questPriority": return <QuestPriority />;
    case "presetChooser": return <PresetChooser />;
    case "profileLibrary": return <ProfileLibrary />;
    case "settingsCheck": return <SettingsCheck />;
    case "gemSocketMode": return <GemSocketMode />;
    case "autopilot": return <AutopilotPanel />;
    case "pandoraSuggestion": return <PandoraSuggestion />;
    case "coupon": return <CouponField />;
    case "modelsIntro": return <ModelsIntro />;
    case "modelsList": return <ModelsList />;
    case "modelsAgreement": return <ModelsAgreement />;
    case "gemRatioBar": return <GemRatioBar />;
    case "blackMarket": return <BlackMarketPanel />;
    case "petOrder": return <PetOrder />;
    case "idleOrder": return <IdleOrder />;
    case "arenaTarget": return <ArenaTarget />;
    default: return null;
  }
}
