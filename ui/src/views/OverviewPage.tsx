import { useState } from "react";
import { anonymousName } from "../lib/anonymous";
import { compactNumber, goldAmount, nameColour } from "../lib/format";
import { fill, translate } from "../lib/i18n";
import {
  actionCard,
  ASCENDING_FIRST,
  COLUMNS,
  eventsCell,
  FEED_KINDS,
  feedAge,
  feedKind,
  journeyChip,
  journeyStation,
  mirrorCell,
  readLayout,
  sortRows,
  STATIONS,
  untilCell,
  type Row,
} from "../lib/overview";
import { useAppStore } from "../lib/store";
import { useNow } from "../pages/hooks";


const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function OverviewPage() {
  const language = useAppStore((s) => s.language);
  const gameState = useAppStore((s) => s.gameState);
  const selected = useAppStore((s) => s.selectedCharacter);
  const running = useAppStore((s) => (s.selectedCharacter !== null ? s.botStatuses[s.selectedCharacter] === "Running" : false));
  const task = useAppStore((s) => (s.selectedCharacter !== null ? s.currentTasks[s.selectedCharacter] : undefined));
  const t = (key: string) => translate(language, key);
  const now = useNow();
  const character = (gameState?.character as Record<string, unknown> | undefined) ?? null;

  return (
    <section className="page overview" data-page="overview">
      {character === null ? (
        <>
          <QuickActions selected={selected} running={running} />
          <AccountsTable now={now} />
          <p className="empty">{t("No character data yet: add or select an account.")}</p>
        </>
      ) : (
        <>
          <h2>{t("Overview")}</h2>
          <CurrentAction tavern={gameState?.tavern as Record<string, unknown> | undefined} now={now} />
          <Journey task={task} />
          <QuickActions selected={selected} running={running} />
          <AccountsTable now={now} />
          <CharacterCard character={character} />
          <ActivityLog now={now} />
        </>
      )}
    </section>
  );
}

function CurrentAction({ tavern, now }: { tavern: Record<string, unknown> | undefined; now: number }) {
  const language = useAppStore((s) => s.language);
  const t = (key: string) => translate(language, key);
  const card = actionCard(tavern, now);
  const percent = Math.round(card.percent);
  return (
    <div className="panel action-card" data-status={card.status}>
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
      <span className="ring">{percent}%</span>
    </div>
  );
}

function Journey({ task }: { task: string | undefined }) {
  const language = useAppStore((s) => s.language);
  const t = (key: string) => translate(language, key);
  const station = journeyStation(task);
  return (
    <div className="panel journey">
      <h3>{t("Current Journey")}</h3>
      <div className="journey-line">
        <div className="journey-filled" style={{ width: `${(station / 5) * 100}%` }} />
        <span className="journey-walker" style={{ left: `${6 + (station / 5) * 86}%` }} />
      </div>
      <ol className="stations">
        {STATIONS.map((name, i) => (
          <li key={name} className={i === station ? "current" : undefined}>
            {t(name)}
          </li>
        ))}
      </ol>
      <span className="journey-chip">{journeyChip(task)}</span>
    </div>
  );
}

function QuickActions({ selected, running }: { selected: number | null; running: boolean }) {
  const language = useAppStore((s) => s.language);
  const actions = useAppStore((s) => s);
  const t = (key: string) => translate(language, key);
  if (selected === null) return null;
  return (
    <div className="quick-actions">
      <button type="button" onClick={() => void (running ? actions.stopBot(selected) : actions.startBot(selected))}>
        {running ? t("Pause Bot") : t("Start Bot")}
      </button>
      <button type="button" onClick={() => void actions.sendCommand(JSON.stringify("BuyBeer"))}>
        {t("Buy Beer")}
      </button>
      <button type="button" onClick={() => void actions.sendCommand(JSON.stringify("CollectCalendar"))}>
        {t("Calendar")}
      </button>
    </div>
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
      return <span className={total > 0 && used >= total ? "full" : undefined}>{`${used}/${total}`}</span>;
    }
    case "thirst":
      return `${Math.floor(num(row.thirst_sec) / 60)}/${num(row.thirst_max_min) || 100}`;
    case "beer":
      return num(row.beer_left) === 0 ? "-" : String(row.beer_left);
    case "mushrooms":
      return num(row.mushrooms) === 0 ? "-" : String(row.mushrooms);
    case "mount":
      return row.mount ? String(row.mount) : <span className="none">{t("None")}</span>;
    case "mirror": {
      const text = mirrorCell(row.mirror_pieces);
      return <span className={text === "13/13" ? "complete" : undefined}>{text}</span>;
    }
    case "requests":
      return typeof row.requests_last_hour === "number" ? String(row.requests_last_hour) : "-";
    case "level":
      return row.level ? String(row.level) : "-";
    case "class":
      return row.class ? t(String(row.class)) : "-";
    default:
      return t(untilCell(row[id], now));
  }
}

function AccountsTable({ now }: { now: number }) {
  const language = useAppStore((s) => s.language);
  const rows = useAppStore((s) => s.accountOverviews);
  const anonymous = useAppStore((s) => s.anonymousMode);
  const selectCharacter = useAppStore((s) => s.selectCharacter);
  const t = (key: string) => translate(language, key);
  const [layout] = useState(readLayout);
  const [sort, setSort] = useState({ column: "level", descending: true });
  if (rows.length === 0) return null;
  const shown = layout.order
    .filter((id) => !layout.hidden.includes(id))
    .map((id) => COLUMNS.find((c) => c.id === id)!)
    .filter(Boolean);
  const runningCount = rows.filter((r) => r.running === true).length;
  const choose = (id: string) =>
    setSort((s) => (s.column === id ? { column: id, descending: !s.descending } : { column: id, descending: !ASCENDING_FIRST.has(id) }));
  return (
    <div className="panel accounts-table">
      <h3>
        {t("Accounts")} <span className="count">{`${runningCount}/${rows.length}`}</span>
      </h3>
      <table>
        <thead>
          <tr>
            {shown.map((c) => (
              <th
                key={c.id}
                data-column={c.id}
                className={c.centred ? "centred" : undefined}
                style={layout.widths[c.id] ? { width: layout.widths[c.id] } : undefined}
                aria-sort={sort.column === c.id ? (sort.descending ? "descending" : "ascending") : undefined}
                onClick={c.sortable ? () => choose(c.id) : undefined}
              >
                {t(c.header)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {sortRows(rows, sort.column, sort.descending).map((row) => (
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
    </div>
  );
}

function CharacterCard({ character }: { character: Record<string, unknown> }) {
  const language = useAppStore((s) => s.language);
  const anonymous = useAppStore((s) => s.anonymousMode);
  const t = (key: string) => translate(language, key);
  return (
    <div className="panel character-card">
      <p className="character-name">{anonymousName(String(character.name ?? ""), "player", anonymous)}</p>
      <p>
        {t("Level")} {num(character.level)} {t(String(character.class ?? ""))} {t(String(character.race ?? ""))}
      </p>
      <p className="experience">{`${compactNumber(num(character.experience))} / ${compactNumber(num(character.next_level_xp))}`}</p>
      <dl className="tiles">
        <dt>{t("Level")}</dt>
        <dd>{num(character.level)}</dd>
        <dt>{t("Gold")}</dt>
        <dd>{goldAmount(num(character.silver))}</dd>
        <dt>{t("Mushrooms")}</dt>
        <dd>{num(character.mushrooms)}</dd>
        <dt>{t("Armor")}</dt>
        <dd>{num(character.armor)}</dd>
        <dt>{t("Rank")}</dt>
        <dd>{compactNumber(num(character.rank))}</dd>
      </dl>
    </div>
  );
}

function ActivityLog({ now }: { now: number }) {
  const language = useAppStore((s) => s.language);
  const anonymous = useAppStore((s) => s.anonymousMode);
  const feed = useAppStore((s) => s.activityLog);
  const t = (key: string) => translate(language, key);
  const [kind, setKind] = useState<string>("");
  const [who, setWho] = useState<string>("");
  const names = [...new Set(feed.map((e) => e.char).filter((c): c is string => typeof c === "string"))];
  const message = (e: (typeof feed)[number]) => fill(translate(language, e.message), { n: compactNumber(e.count ?? 0), ...(e.params ?? {}) });
  const shown = feed.filter((e) => (kind === "" || feedKind(e.message) === kind) && (who === "" || e.char === who));
  const filtered = kind !== "" || who !== "";
  return (
    <div className="panel activity-log">
      <h3>
        {t("Activity Log")}
        {filtered && <span className="count">{` ${shown.length}/${feed.length}`}</span>}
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
