import { useEffect, useMemo, useState, type PointerEvent as ReactPointerEvent } from "react";
import { anonymousName } from "../../lib/text/anonymous";
import { actionPicture, ICONS } from "../../lib/game/art";
import { compactNumber, goldAmount, linePoints, nameColour } from "../../lib/text/format";
import { fill, formatDateTime, formatNumber, translate } from "../../lib/text/i18n";
import { itemKindLabel } from "../../lib/text/items";
import { num } from "../../lib/transport/json";
import { callCommand, errorText } from "../../lib/transport/commands";
import {
  actionCard,
  ASCENDING_FIRST,
  COLUMNS,
  draggedWidth,
  eventsCell,
  expeditionView,
  FEED_KINDS,
  feedAge,
  feedKind,
  journeyChip,
  journeyStation,
  liveEvents,
  LOCKED_COLUMN,
  mirrorCell,
  moveColumn,
  NARROW_TABLE_PX,
  readLayout,
  runningPreset,
  saveLayout,
  sortRows,
  sparkValues,
  STATIONS,
  toggleColumn,
  untilCell,
  withWidth,
  type Layout,
  type Row,
} from "../../lib/game/overview";
import { storedText, storeText } from "../../lib/state/storage";
import { useShallow } from "zustand/react/shallow";
import { useFeed } from "../../lib/state/activityFeed";
import { usePreferences } from "../../lib/state/preferences";
import { serverDataStore, useServerData, type GameState } from "../../lib/state/serverData";
import { toastLine, toastStore } from "../../lib/state/toasts";
import { itemPicturePath, variantName } from "../../lib/game/common";
import { SLOT_LABELS, type Equipment as EquipmentPlaces } from "../../lib/game/items";
import { useNow, useT } from "../../components/hooks";
import { Art, ItemTooltip, Portrait } from "../../components/parts";
import { CityGuardButton } from "../../components/CityGuardButton";
import { PRESETS, presetConfig, type Preset } from "../../lib/settings/presets";
import { ACTIVE_PRESET_KEY } from "../../lib/settings/profiles";
import { settingsStore } from "../../lib/settings/settingsStore";

export function OverviewPage() {
  const language = usePreferences((s) => s.language);
  const gameState = useServerData((s) => s.gameState);
  const selected = useServerData((s) => s.selectedCharacter);
  const running = useServerData((s) => (s.selectedCharacter !== null ? s.botStatuses[s.selectedCharacter] === "Running" : false));
  const task = useServerData((s) => (s.selectedCharacter !== null ? s.currentTasks[s.selectedCharacter] : undefined));
  const t = (key: string) => translate(language, key);
  const now = useNow();
  const character = (gameState?.character as Record<string, unknown> | undefined) ?? null;
  const tavern = gameState?.tavern as Record<string, unknown> | undefined;
  const loadAnalytics = useServerData((s) => s.loadAnalytics);
  useEffect(() => void loadAnalytics(), [selected, loadAnalytics]);

  return (
    <section className="page overview" data-page="overview">
      {character === null ? (
        <>
          <PresetBox />
          <AccountsTable now={now} />
          <p className="empty">{t("No character data yet: add or select an account.")}</p>
        </>
      ) : (
        <>
          <h2>{t("Overview")}</h2>
          <CurrentAction tavern={tavern} now={now} />
          <Journey task={task} character={character} tavern={tavern} />
          <div className="preset-row">
            <PresetBox />
            <QuickActions selected={selected} running={running} now={now} />
          </div>
          <AccountsTable now={now} />
          <CharacterCard character={character} />
          <LiveEvents state={gameState} now={now} />
          <ExpeditionCard tavern={tavern} now={now} />
          <Equipment equipment={gameState?.character?.equipment ?? null} />
          <ActivityLog now={now} />
        </>
      )}
    </section>
  );
}

function CurrentAction({ tavern, now }: { tavern: Record<string, unknown> | undefined; now: number }) {
  const t = useT();
  const card = actionCard(tavern, now);
  const percent = Math.round(card.percent);
  return (
    <div className="panel action-card" data-status={card.status}>
      <Art path={actionPicture(card.title)} fallback="•" size={48} title={t(card.title)} className="action-picture" />
      <h3>{t("Current Action")}</h3>
      <p className="action-title">{t(card.title)}</p>
      {card.detail && <p className="action-detail">{card.detail}</p>}
      <div className="progress">
        <div className="progress-fill" style={{ width: `${percent}%` }} />
      </div>
      <dl className="tiles">
        <dt>{t("Status")}</dt>
        <dd>{t(card.status)}</dd>
        <dt>{t("ETA")}</dt>
        <dd className="action-eta">{t(card.eta)}</dd>
      </dl>
      <span className="ring">{formatNumber(percent)}%</span>
    </div>
  );
}

const STATION_PICTURES = [ICONS.quest, ICONS.arena, ICONS.dungeon, ICONS.guild, ICONS.underworld, ICONS.pets];

function Journey({ task, character, tavern }: { task: string | undefined; character: Record<string, unknown>; tavern: Record<string, unknown> | undefined }) {
  const t = useT();
  const station = journeyStation(task);
  const expedition = expeditionView(tavern, Date.now());
  const floor = expedition.kind === "active" ? Math.min(10, Math.max(1, expedition.floor)) : undefined;
  return (
    <div className="panel journey">
      <h3>{t("Current Journey")}</h3>
      <div className="journey-line">
        <div className="journey-filled" style={{ width: `${(station / 5) * 100}%` }} />
        <span className="journey-walker" style={{ left: `${6 + (station / 5) * 86}%` }}>
          <Portrait portrait={character.portrait} race={character.race} charClass={character.class} size={32} />
        </span>
      </div>
      <ol className="stations">
        {STATIONS.map((name, i) => (
          <li key={name} className={i === station ? "current" : undefined}>
            <Art path={STATION_PICTURES[i]} fallback="•" size={24} />
            {t(name)}
          </li>
        ))}
      </ol>
      <span className="journey-chip">{journeyChip(task, floor)}</span>
    </div>
  );
}

function PresetBox() {
  const language = usePreferences((s) => s.language);
  const config = useServerData((s) => s.botConfig);
  const t = (key: string) => translate(language, key);
  const [open, setOpen] = useState(false);
  const preset = useMemo(() => runningPreset(config, storedText(ACTIVE_PRESET_KEY)), [config]);
  const apply = (chosen: Preset) => {
    if (!settingsStore.getState().writable()) return;
    storeText(ACTIVE_PRESET_KEY, chosen.name);
    void settingsStore.getState().updateBotConfig(presetConfig(chosen.name)!);
    toastStore.getState().addToast(`${t("Applied preset")}: ${t(chosen.label)}`, "success");
    setOpen(false);
  };
  return (
    <div className="panel preset-box" data-preset={preset?.name ?? ""}>
      <h3>{t("Running preset")}</h3>
      <p className="preset-name">{preset ? t(preset.label) : t("User defined")}</p>
      <p className="preset-tagline">{preset ? t(preset.tagline) : t("Your own settings: not one of the presets.")}</p>
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {t("Change")}
      </button>
      {open && (
        <ul className="preset-list">
          {PRESETS.map((p) => (
            <li key={p.name}>
              <button type="button" data-preset={p.name} aria-pressed={p.name === preset?.name} onClick={() => apply(p)}>
                {t(p.label)} <small>{t(p.tagline)}</small>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function QuickActions({ selected, running, now }: { selected: number | null; running: boolean; now: number }) {
  const language = usePreferences((s) => s.language);
  const actions = useServerData(useShallow((s) => ({ startBot: s.startBot, stopBot: s.stopBot, sendCommand: s.sendCommand })));
  const t = (key: string) => translate(language, key);
  if (selected === null) return null;
  return (
    <div className="quick-actions">
      <button type="button" onClick={() => void (running ? actions.stopBot(selected) : actions.startBot(selected))}>
        {running ? t("Stop Bot") : t("Start Bot")}
      </button>
      <button type="button" onClick={() => void actions.sendCommand(JSON.stringify("BuyBeer"))}>
        {t("Buy Beer")}
      </button>
      <CityGuardButton now={now} />
      <button type="button" onClick={() => void actions.sendCommand(JSON.stringify("CollectCalendar"))}>
        {t("Calendar")}
      </button>
      <RefreshFromGame selected={selected} />
    </div>
  );
}

// Asks the game server itself, where a poll only reads what the program already holds.
function RefreshFromGame({ selected }: { selected: number }) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  // When the game's answer last arrived, so a click that changed nothing on screen still shows it worked.
  const [arrived, setArrived] = useState<Date | null>(null);
  const refresh = async () => {
    setBusy(true);
    setArrived(null);
    try {
      const view = await callCommand<GameState | null>("update", { index: selected });
      if (view) {
        serverDataStore.getState().takeGameState(selected, view);
        setArrived(new Date());
      }
    } catch (error) {
      toastStore.getState().addToast(errorText(error), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <button type="button" disabled={busy} onClick={() => void refresh()}>
        {busy ? t("Refreshing...") : t("Refresh from the game")}
      </button>
      {arrived && (
        <span className="refresh-arrived" role="status" data-arrived="">
          {fill(t("The game's state arrived at {time}"), { time: formatDateTime(arrived, { hour: "2-digit", minute: "2-digit", second: "2-digit" }) })}
        </span>
      )}
    </>
  );
}

function cell(id: string, row: Row, now: number, anonymous: boolean, t: (key: string) => string) {
  switch (id) {
    case "name": {
      const name = String(row.name ?? row.username ?? "");
      return (
        <>
          <span className="dot" style={{ background: nameColour(name) }} />
          {anonymousName(name, "player", anonymous)}
        </>
      );
    }
    case "guild":
      return row.guild ? anonymousName(String(row.guild), "guild", anonymous) : "-";
    case "events":
      return eventsCell(row.events);
    case "logged_in":
      return row.logged_in === true ? "✓" : "○";
    case "running":
      return row.error ? <span title={String(row.error)}>⚠</span> : row.running === true ? "✓" : "○";
    case "action":
      return row.tavern_action ? t(String(row.tavern_action)) : "-";
    case "bag": {
      const used = num(row.backpack_used);
      const total = num(row.backpack_total);
      return <span className={total > 0 && used >= total ? "full" : undefined}>{`${formatNumber(used)}/${formatNumber(total)}`}</span>;
    }
    case "thirst":
      return `${formatNumber(Math.floor(num(row.thirst_sec) / 60))}/${formatNumber(num(row.thirst_max_min) || 100)}`;
    case "beer":
      return num(row.beer_left) === 0 ? "-" : formatNumber(row.beer_left);
    case "mushrooms":
      return num(row.mushrooms) === 0 ? "-" : formatNumber(row.mushrooms);
    case "mount":
      return row.mount ? String(row.mount) : <span className="none">{t("None")}</span>;
    case "mirror": {
      const text = mirrorCell(row.mirror_pieces);
      return <span className={text === "13/13" ? "complete" : undefined}>{text}</span>;
    }
    case "requests":
      return typeof row.requests_last_hour === "number" ? formatNumber(row.requests_last_hour) : "-";
    case "level":
      return row.level ? formatNumber(Number(row.level)) : "-";
    case "class":
      return row.class ? t(String(row.class)) : "-";
    default:
      return t(untilCell(row[id], now));
  }
}

/** The element's own width, followed as it changes; 0 until measured. */
function useOwnWidth<T extends HTMLElement>(): [(element: T | null) => void, number] {
  // A callback ref: the element may mount after the first render (the table waits for its rows).
  const [element, setElement] = useState<T | null>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(element.getBoundingClientRect().width));
    observer.observe(element);
    setWidth(element.getBoundingClientRect().width);
    return () => observer.disconnect();
  }, [element]);
  return [setElement, width];
}

function AccountsTable({ now }: { now: number }) {
  const language = usePreferences((s) => s.language);
  const rows = useServerData((s) => s.accountOverviews);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const selectCharacter = useServerData((s) => s.selectCharacter);
  const t = (key: string) => translate(language, key);
  const [layout, setLayout] = useState(readLayout);
  const [sort, setSort] = useState({ column: "level", descending: true });
  const [choosing, setChoosing] = useState(false);
  const [panel, width] = useOwnWidth<HTMLDivElement>();
  const change = (next: Layout) => {
    setLayout(next);
    saveLayout(next);
  };
  if (rows.length === 0) return null;
  const shown = layout.order
    .filter((id) => !layout.hidden.includes(id))
    .map((id) => COLUMNS.find((c) => c.id === id)!)
    .filter(Boolean);
  const runningCount = rows.filter((r) => r.running === true).length;
  const choose = (id: string) =>
    setSort((s) => (s.column === id ? { column: id, descending: !s.descending } : { column: id, descending: !ASCENDING_FIRST.has(id) }));
  const sorted = sortRows(rows, sort.column, sort.descending);
  const narrow = width > 0 && width < NARROW_TABLE_PX;
  // Dragging the header's right edge: the new width shows at once and is stored on release.
  const startDrag = (id: string, event: ReactPointerEvent<HTMLSpanElement>) => {
    event.preventDefault();
    event.stopPropagation();
    const header = event.currentTarget.parentElement!;
    const startWidth = header.getBoundingClientRect().width;
    const startX = event.clientX;
    let latest = layout;
    const move = (e: PointerEvent) => setLayout((latest = withWidth(layout, id, draggedWidth(startWidth, e.clientX - startX))));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      saveLayout(latest);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  return (
    <div className="panel accounts-table" ref={panel} data-narrow={narrow ? "true" : undefined}>
      <h3>
        {t("Accounts")} <span className="count">{`${formatNumber(runningCount)}/${formatNumber(rows.length)}`}</span>
        <button type="button" className="column-chooser-toggle" aria-expanded={choosing} onClick={() => setChoosing(!choosing)}>
          {t("Choose columns")}
        </button>
      </h3>
      {choosing && (
        <div className="column-chooser">
          <ul>
            {layout.order.map((id, position) => {
              const column = COLUMNS.find((c) => c.id === id)!;
              return (
                <li key={id} data-column={id}>
                  <label title={column.explain ? t(column.explain) : undefined}>
                    <input
                      type="checkbox"
                      checked={!layout.hidden.includes(id)}
                      disabled={id === LOCKED_COLUMN}
                      onChange={() => change(toggleColumn(layout, id))}
                    />
                    {t(column.header)}
                  </label>
                  <button type="button" aria-label={t("Earlier")} disabled={position === 0} onClick={() => change(moveColumn(layout, id, -1))}>
                    ↑
                  </button>
                  <button
                    type="button"
                    aria-label={t("Later")}
                    disabled={position === layout.order.length - 1}
                    onClick={() => change(moveColumn(layout, id, 1))}
                  >
                    ↓
                  </button>
                </li>
              );
            })}
          </ul>
          <p className="note">{t("Columns size themselves to their contents, so there is no width to set.")}</p>
        </div>
      )}
      {narrow ? (
        <ul className="account-cards">
          {sorted.map((row) => (
            <li key={String(row.index)} data-index={String(row.index)} onClick={() => void selectCharacter(Number(row.index))}>
              <AccountCard row={row} now={now} anonymous={anonymous} t={t} />
            </li>
          ))}
        </ul>
      ) : (
        <table>
          <thead>
            <tr>
              {shown.map((c) => (
                <th
                  key={c.id}
                  data-column={c.id}
                  className={c.centred ? "centred" : undefined}
                  title={c.explain ? t(c.explain) : undefined}
                  style={layout.widths[c.id] ? { width: layout.widths[c.id] } : undefined}
                  aria-sort={sort.column === c.id ? (sort.descending ? "descending" : "ascending") : undefined}
                  onClick={c.sortable ? () => choose(c.id) : undefined}
                >
                  {t(c.header)}
                  <span
                    className="column-resize"
                    onPointerDown={(e) => startDrag(c.id, e)}
                    onClick={(e) => e.stopPropagation()}
                    onDoubleClick={(e) => {
                      e.stopPropagation();
                      change(withWidth(layout, c.id, null));
                    }}
                  />
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {sorted.map((row) => (
              <tr key={String(row.index)} data-index={String(row.index)} onClick={() => void selectCharacter(Number(row.index))}>
                {shown.map((c) => (
                  <td key={c.id} className={c.centred ? "centred" : undefined}>
                    {cell(c.id, row, now, anonymous, t)}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

const CARD_TIMES: ReadonlyArray<readonly [string, string]> = [
  ["busy_until", "Busy"],
  ["arena_until", "Arena"],
  ["dungeon_until", "Dungeon"],
  ["fortress_until", "Fortress"],
  ["gem_search_until", "Gems"],
];

function AccountCard({ row, now, anonymous, t }: { row: Row; now: number; anonymous: boolean; t: (key: string) => string }) {
  return (
    <>
      <p className="card-head">
        {cell("name", row, now, anonymous, t)} <span className="card-level">{cell("level", row, now, anonymous, t)}</span>{" "}
        {cell("running", row, now, anonymous, t)}
      </p>
      <p>
        {t("Guild")}: {cell("guild", row, now, anonymous, t)} · {cell("class", row, now, anonymous, t)}
      </p>
      <p>{cell("action", row, now, anonymous, t)}</p>
      <p className="card-times">
        {CARD_TIMES.filter(([id]) => untilCell(row[id], now) !== "-").map(([id, label]) => (
          <span key={id} data-time={id}>
            {t(label)} {t(untilCell(row[id], now))}
          </span>
        ))}
      </p>
      <p>
        {t("Bag")} {cell("bag", row, now, anonymous, t)}
      </p>
    </>
  );
}

const STAT_TILES: ReadonlyArray<readonly [label: string, field: string, colour: string]> = [
  ["Level", "level", "#FFD60A"],
  ["Gold", "silver", "#30D158"],
  ["Mushrooms", "mushrooms", "#FF453A"],
  ["Armor", "armor", "#64D2FF"],
  ["Rank", "rank", "#BF5AF2"],
];

function statText(field: string, value: number): string {
  if (field === "silver") return goldAmount(value);
  if (field === "rank") return compactNumber(value);
  return formatNumber(value);
}

function Sparkline({ values, colour }: { values: number[]; colour: string }) {
  return (
    <svg className="sparkline" width={64} height={18} viewBox="0 0 64 18" aria-hidden="true">
      <polyline points={linePoints(values, 64, 18)} fill="none" stroke={colour} strokeWidth={1.5} />
    </svg>
  );
}

function CharacterCard({ character }: { character: Record<string, unknown> }) {
  const language = usePreferences((s) => s.language);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const snapshots = useServerData((s) => s.analytics?.snapshots);
  const t = (key: string) => translate(language, key);
  return (
    <div className="panel character-card">
      <Portrait portrait={character.portrait} race={character.race} charClass={character.class} />
      <p className="character-name">{anonymousName(String(character.name ?? ""), "player", anonymous)}</p>
      <p>
        {t("Level")} {formatNumber(character.level)} {t(String(character.class ?? ""))} {t(String(character.race ?? ""))}
      </p>
      <p className="experience">{`${compactNumber(num(character.experience))} / ${compactNumber(num(character.next_level_xp))}`}</p>
      <dl className="tiles">
        {STAT_TILES.map(([label, field, colour]) => {
          const line = sparkValues(snapshots, field);
          return (
            <div key={field} className="stat-tile" data-stat={field}>
              <dt>{t(label)}</dt>
              <dd>{statText(field, num(character[field]))}</dd>
              {line && <Sparkline values={line} colour={colour} />}
            </div>
          );
        })}
      </dl>
    </div>
  );
}

function LiveEvents({ state, now }: { state: Record<string, unknown> | null; now: number }) {
  const t = useT();
  const events = liveEvents(state, now);
  if (events.length === 0) return null;
  return (
    <div className="panel live-events">
      {events.map((e) =>
        e.event === "legendary" ? (
          <div key={e.event} data-event={e.event}>
            <h3>{t("Legendary Dungeon")}</h3>
            {e.run ? (
              <p>
                {t("In Progress")} · {t("Floor")} {formatNumber(e.run.floor)} · {t("HP")} {e.run.hp === "healing" ? t("healing") : e.run.hp} · {t("Keys")} {formatNumber(e.run.keys)}
              </p>
            ) : (
              <p>
                {t("Available")} · {t("Event active - enter the legendary dungeon!")}
              </p>
            )}
          </div>
        ) : (
          <div key={e.event} data-event={e.event}>
            <h3>{t("Hellevator")}</h3>
            <p>
              {e.run
                ? `${t("Floor")} ${formatNumber(e.run.floor)} · ${t("Points")} ${formatNumber(e.run.points)} · ${t("Key Cards")} ${formatNumber(e.run.keyCards)}`
                : t("Event active - enter the hellevator!")}
            </p>
          </div>
        ),
      )}
    </div>
  );
}

function ExpeditionCard({ tavern, now }: { tavern: Record<string, unknown> | undefined; now: number }) {
  const t = useT();
  const view = expeditionView(tavern, now);
  if (view.kind === "closed") return null;
  return (
    <div className="panel expedition-card" data-stage={view.kind === "active" ? view.stage : undefined}>
      <h3>{t("Expedition")}</h3>
      {view.kind === "offers" ? (
        <p>{view.count > 0 ? `${formatNumber(view.count)} ${t("expeditions available to start")}` : t("No expeditions available right now")}</p>
      ) : (
        <>
          <p className="expedition-stage">{t(view.stage)}</p>
          <p className="expedition-wait">{view.waiting ?? (view.floor === 10 ? t("Complete!") : t("Ready to continue"))}</p>
          <dl className="tiles">
            <dt>{t("Floor Progress")}</dt>
            <dd>{`${formatNumber(view.floor)}/10`}</dd>
            <dt>{t("Target")}</dt>
            <dd>{`${t(view.target.name)}: ${formatNumber(view.target.current)}/${formatNumber(view.target.amount)}`}</dd>
            <dt>{t("Heroism")}</dt>
            <dd>{formatNumber(view.heroism)}</dd>
            <dt>{t("Items Found")}</dt>
            <dd>{`${formatNumber(view.items.length)}/4${view.items.length > 0 ? ` ${view.items.map(t).join(", ")}` : ""}`}</dd>
          </dl>
        </>
      )}
    </div>
  );
}

function Equipment({ equipment }: { equipment: EquipmentPlaces | null }) {
  const t = useT();
  if (!equipment) return null;
  const slotLabel = (slot: string) => SLOT_LABELS.find(([key]) => key === slot)?.[1] ?? slot;
  return (
    <div className="panel equipment">
      <h3>{t("Equipment")}</h3>
      <ul className="equipment-tiles">
        {Object.entries(equipment).map(([slot, value]) => {
          const item = value ?? null;
          const kind = variantName(item?.typ);
          return (
            <li key={slot} data-slot={slot}>
              <ItemTooltip item={item}>
                <Art path={item ? itemPicturePath(kind, item.model_id, item.color, item.class) : ""} fallback={t(slotLabel(slot))} size={40} />
                <span className="slot-name">{t(slotLabel(slot))}</span>
                <span className="item-kind">{item ? t(itemKindLabel(kind)) : t("Empty")}</span>
              </ItemTooltip>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function ActivityLog({ now }: { now: number }) {
  const language = usePreferences((s) => s.language);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const feed = useFeed((s) => s.activityLog);
  const t = (key: string) => translate(language, key);
  const [kind, setKind] = useState<string>("");
  const [who, setWho] = useState<string>("");
  const names = [...new Set(feed.map((e) => e.char).filter((c): c is string => typeof c === "string"))];
  const message = (e: (typeof feed)[number]) => toastLine(e, language, anonymous);
  const shown = feed.filter((e) => (kind === "" || feedKind(e.message) === kind) && (who === "" || e.char === who));
  const filtered = kind !== "" || who !== "";
  return (
    <div className="panel activity-log">
      <h3>
        {t("Activity Log")}
        {filtered && <span className="count">{` ${formatNumber(shown.length)}/${formatNumber(feed.length)}`}</span>}
      </h3>
      {names.length > 1 && (
        <select aria-label={t("All characters")} value={who} onChange={(e) => setWho(e.target.value)}>
          <option value="">{t("All characters")}</option>
          {names.map((n) => (
            <option key={n} value={n}>
              {anonymousName(n, "player", anonymous)}
            </option>
          ))}
        </select>
      )}
      <select aria-label={t("Everything")} value={kind} onChange={(e) => setKind(e.target.value)}>
        <option value="">{t("Everything")}</option>
        {FEED_KINDS.map((k) => (
          <option key={k} value={k}>
            {t(k)}
          </option>
        ))}
      </select>
      {feed.length === 0 ? (
        <p className="empty">{t("No recent activity yet.")}</p>
      ) : shown.length === 0 ? (
        <p className="empty">
          {t("Nothing matches this filter.")}{" "}
          <button type="button" className="link" onClick={() => (setKind(""), setWho(""))}>
            {t("Clear it")}
          </button>
        </p>
      ) : (
        <ul>
          {shown.map((e) => (
            <li key={e.id} data-type={e.type}>
              <span className="mark">{e.type === "success" ? "✓" : e.type === "error" ? "✕" : "●"}</span>
              {e.char && (
                <span className="who" style={{ color: e.color }}>
                  {anonymousName(e.char, "player", anonymous)}:
                </span>
              )}{" "}
              {message(e)} <span className="age">{feedAge(e.time, now)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
