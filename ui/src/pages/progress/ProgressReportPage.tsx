import { useEffect, useRef, useState } from "react";
import { callCommandList, type ReplyRow } from "../../lib/transport/commands";
import { compactCount } from "../../lib/text/format";
import { formatDateTime, formatNumber } from "../../lib/text/i18n";
import { everyWhileVisible } from "../../lib/state/everyWhileVisible";
import { spanText } from "../../lib/game/common";
import { againstPlayer, inPeriod, kindBreakdown, kindStyle, outcomePicture, PERIODS, periodTotals, recordGold, recordTime } from "../../lib/game/progress";
import { useMask, useNow, useSelected, useT } from "../../components/hooks";
import { FightSummaryCard, PlayerProfile, type FightSummary } from "../../components/PlayerProfile";
import { Art, Badge, Bar, Card, Empty, Portrait, Tile } from "../../components/parts";
import { Dialog } from "../../components/Dialog";

/** One fight of the battle history, newest first in the list. */
export type BattleRecord = ReplyRow<"get_battle_history">;

export function useBattleHistory(ms: number, emptyOnFailure: boolean) {
  const index = useSelected();
  const [records, setRecords] = useState<BattleRecord[] | null>(null);
  const [loading, setLoading] = useState(false);
  const load = useRef<() => void>(() => {});
  useEffect(() => {
    setRecords(null);
    if (index === null) return;
    let current = true;
    const call = () => {
      setLoading(true);
      callCommandList("get_battle_history", { index }).then(
        (rows) => current && setRecords(rows),
        (error: unknown) => {
          if (!current) return;
          if (emptyOnFailure) setRecords([]);
          else console.error("Failed to load battle history:", error);
        },
      ).finally(() => current && setLoading(false));
    };
    load.current = call;
    call();
    const stop = everyWhileVisible(call, ms);
    return () => {
      current = false;
      stop();
    };
  }, [index, ms, emptyOnFailure]);
  return { records, setRecords, loading, reload: () => load.current() };
}

export function summaryOf(records: readonly BattleRecord[]): FightSummary {
  const totals = periodTotals(records);
  return {
    wins: totals.wins,
    losses: totals.losses,
    xp: totals.xp,
    gold: records.reduce((s, r) => s + recordGold(r), 0),
    honor: totals.honor,
    mushrooms: totals.mushrooms,
    scrapbookItems: totals.scrapbook,
    items: [...new Set(records.flatMap((r) => r.items ?? []))],
  };
}

export default function ProgressReportPage() {
  const t = useT();
  const mask = useMask();
  const now = useNow(60_000);
  const history = useBattleHistory(5_000, false);
  const [period, setPeriod] = useState(2);
  const [openKind, setOpenKind] = useState<string | null>(null);
  const [opponent, setOpponent] = useState<{ name: string; records: BattleRecord[] } | null>(null);
  if (history.records === null) return <p>{t("Loading...")}</p>;
  if (history.records.length === 0) {
    return (
      <Card title={t("Progress Report")}>
        <Empty>{t("No battle data yet. Start the bot to see your progress here.")}</Empty>
      </Card>
    );
  }
  const kept = inPeriod(history.records, PERIODS[period][1], now);
  const totals = periodTotals(kept);
  const times = kept.map(recordTime).filter((x) => !Number.isNaN(x));
  const first = Math.min(...times);
  const last = Math.max(...times);
  const loot = kept.flatMap((r) => r.items ?? []);
  return (
    <div className="rows" data-tab-page="summary">
      <Card title={t("Progress Report")} badge={<span>{formatNumber(totals.battles)} {t("Battles")} · {formatNumber(totals.rate)}% {t("Win Rate")}</span>}>
        <div className="row">
          {PERIODS.map(([label], i) => (
            <button key={label} type="button" aria-pressed={i === period} onClick={() => setPeriod(i)}>
              {t(label)}
            </button>
          ))}
          <button type="button" onClick={history.reload}>{t("Refresh")}</button>
        </div>
        {times.length > 0 && (
          <p data-period="">
            {formatDateTime(first)} - {formatDateTime(last)}
            {last > first && ` · ${t("Duration")}: ${spanText((last - first) / 1000)}`}
          </p>
        )}
        <div className="tiles">
          <Tile label={t("Battles")} value={formatNumber(totals.battles)} />
          <Tile label={t("Wins")} value={formatNumber(totals.wins)} />
          <Tile label={t("Losses")} value={formatNumber(totals.losses)} />
          <Tile label={t("Win Rate")} value={`${formatNumber(totals.rate)}%`} />
          <Tile label={t("Gold")} value={compactCount(totals.gold)} />
          <Tile label={t("XP")} value={compactCount(totals.xp)} />
          <Tile label={t("Honor")} value={compactCount(totals.honor)} />
          <Tile label={t("Scrapbook Items")} value={formatNumber(totals.scrapbook)} />
          <Tile label={t("Mushrooms")} value={formatNumber(totals.mushrooms)} />
        </div>
      </Card>
      <Card title={t("Breakdown by Type")} badge={<Badge>{formatNumber(kindBreakdown(kept).length)}</Badge>}>
        {kindBreakdown(kept).map((k) => {
          const style = kindStyle(k.kind, "summary");
          const own = kept.filter((r) => (r.kind ?? "") === k.kind);
          return (
            <div key={k.kind}>
              <div className="row" data-kind={k.kind}>
                <Art path={style.picture} fallback={style.icon} size={24} title={t(style.label)} />
                <strong style={{ color: style.colour }}>{t(style.label)}</strong>
                <span>
                  {formatNumber(k.wins)} W · {formatNumber(k.losses)} L · {formatNumber(k.rate)}% WR
                </span>
                <div style={{ width: 100 }}>
                  <Bar percent={k.rate} colour={style.colour} />
                </div>
                <span>{formatNumber(k.battles)}</span>
                <button type="button" onClick={() => setOpenKind(openKind === k.kind ? null : k.kind)}>{openKind === k.kind ? "▾" : "▸"}</button>
              </div>
              {openKind === k.kind && <Sources records={own} onOpponent={(name, records) => setOpponent({ name, records })} mask={mask} />}
            </div>
          );
        })}
      </Card>
      {loot.length > 0 && (
        <Card title={t("Items Collected")}>
          <div className="row">
            {loot.slice(0, 50).map((name, i) => (
              <span key={i} className="badge">{name}</span>
            ))}
            {loot.length > 50 && <span>+{formatNumber(loot.length - 50)} {t("more")}</span>}
          </div>
        </Card>
      )}
      <Card title={t("Recent Activity")}>
        {kept.slice(0, 30).map((r, i) => {
          const style = kindStyle(r.kind, "summary");
          const gold = recordGold(r);
          return (
            <div key={i} className="row">
              <Art path={style.picture} fallback={style.icon} size={20} title={t(style.label)} />
              <span style={{ color: r.won === true ? "#30D158" : "#FF453A" }}>
                <Art path={outcomePicture(r.won === true).picture} fallback={outcomePicture(r.won === true).icon} size={20} title={r.won === true ? t("Win") : t("Loss")} />
              </span>
              <span>
                {t(style.label)}: {againstPlayer(r) ? mask(r.enemy_name) : (r.enemy_name ?? "")}
              </span>
              {gold > 0 && <span>+{compactCount(gold)}</span>}
              {(r.xp ?? 0) > 0 && <span>+{compactCount(r.xp ?? 0)}</span>}
              <span className="tile-hint">{formatDateTime(recordTime(r), { hour: "2-digit", minute: "2-digit" })}</span>
            </div>
          );
        })}
      </Card>
      {opponent && <OpponentDialog name={opponent.name} records={opponent.records} onClose={() => setOpponent(null)} />}
    </div>
  );
}

function Sources({ records, onOpponent, mask }: { records: BattleRecord[]; onOpponent: (name: string, records: BattleRecord[]) => void; mask: (n: unknown) => string }) {
  const t = useT();
  const sources = [...new Set(records.map((r) => r.source || "-"))]
    .map((source) => ({ source, own: records.filter((r) => (r.source || "-") === source) }))
    .sort((a, b) => b.own.length - a.own.length);
  return (
    <div className="rows" style={{ paddingLeft: 16 }}>
      {sources.map(({ source, own }) => {
        const totals = periodTotals(own);
        const gold = own.reduce((s, r) => s + recordGold(r), 0);
        const loot = [...new Set(own.flatMap((r) => r.items ?? []))];
        const opponents = [...new Set(own.map((r) => r.enemy_name || "-"))]
          .map((name) => ({ name, fights: own.filter((r) => (r.enemy_name || "-") === name) }))
          .sort((a, b) => b.fights.length - a.fights.length);
        return (
          <div key={source} data-source={source}>
            <div className="row">
              <strong>{source}</strong>
              {totals.wins > 0 && <Badge>{t("beaten")}</Badge>}
              <span>
                {formatNumber(own.length)}× · {formatNumber(totals.wins)} W · {formatNumber(totals.losses)} L · {formatNumber(totals.rate)}% WR
              </span>
              {totals.xp > 0 && <span>{compactCount(totals.xp)} XP</span>}
              {gold > 0 && <span data-gold={gold}>{compactCount(gold)} {t("Gold")}</span>}
            </div>
            <div className="row">
              {loot.slice(0, 12).map((name) => (
                <span key={name} className="badge">{name}</span>
              ))}
              {loot.length > 12 && <span>+{formatNumber(loot.length - 12)}</span>}
            </div>
            <div className="row">
              {opponents.map(({ name, fights }) => {
                const newest = fights[0];
                const wins = fights.filter((r) => r.won === true).length;
                return (
                  <button key={name} type="button" onClick={() => onOpponent(name, fights)}>
                    {againstPlayer(newest) ? mask(name) : name}
                    {(newest.enemy_level ?? 0) > 0 && ` · Lv ${formatNumber(newest.enemy_level)}`} · {formatNumber(wins)}/{formatNumber(fights.length - wins)}
                  </button>
                );
              })}
            </div>
          </div>
        );
      })}
    </div>
  );
}

function OpponentDialog({ name, records, onClose }: { name: string; records: BattleRecord[]; onClose: () => void }) {
  const t = useT();
  const mask = useMask();
  const newest: BattleRecord = records[0] ?? {};
  const summary = summaryOf(records);
  const now = Date.now();
  if (newest.is_player === true) return <PlayerProfile name={name} summary={summary} onClose={onClose} />;
  // An arena fight recorded before its record said it was a player's.
  const shownName = againstPlayer(newest) ? mask(name) : name;
  const age = Math.max(0, Math.floor((now - recordTime(newest)) / 60_000));
  const ageText = age < 60 ? `${age}m` : age < 1440 ? `${Math.floor(age / 60)}h` : `${Math.floor(age / 1440)}d`;
  const details = [newest.enemy_class ?? "", newest.enemy_race ?? "", (newest.enemy_level ?? 0) > 0 ? `Lv. ${formatNumber(newest.enemy_level)}` : ""].filter(Boolean);
  return (
    <Dialog label={shownName} onClose={onClose}>
      <div className="card-head">
        <h3>{shownName}</h3>
        <button type="button" onClick={onClose}>✕</button>
      </div>
      {newest.enemy_portrait ? (
        <Portrait portrait={newest.enemy_portrait} race={newest.enemy_race} charClass={newest.enemy_class} size={48} />
      ) : (
        <span className="dot" aria-hidden="true">●</span>
      )}
      <p>{details.length > 0 ? details.join(" · ") : t("No details were recorded for this opponent.")}</p>
      <FightSummaryCard summary={summary} />
      <p>
        {t("Last fight")}: {ageText} · {newest.won === true ? t("won") : t("lost")}
      </p>
    </Dialog>
  );
}
