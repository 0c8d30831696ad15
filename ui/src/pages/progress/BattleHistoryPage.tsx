import { useState } from "react";
import { callCommand, errorText } from "../../lib/transport/commands";
import { compactCount } from "../../lib/text/format";
import { formatDate, formatNumber } from "../../lib/text/i18n";
import { useToasts } from "../../lib/state/toasts";
import { num } from "../../lib/game/common";
import { againstPlayer, ageText, kindStyle, periodTotals, recordGold, recordTime } from "../../lib/game/progress";
import { useBattleHistory } from "./ProgressReportPage";
import { useMask, useNow, usePolled, useSelected, useT } from "../../components/hooks";
import { Art, Badge, Card, Empty, Portrait, Tile, WindowedList } from "../../components/parts";
import { ask } from "../../lib/state/questions";

// One line per fight, 36 pixels with the gap below it.
const ROW_HEIGHT = 36;

export default function BattleHistoryPage() {
  const t = useT();
  const mask = useMask();
  const index = useSelected();
  const now = useNow(10_000);
  const addToast = useToasts((s) => s.addToast);
  const history = useBattleHistory(10_000, true);
  const streakReply = usePolled<unknown>("get_arena_win_streak", 10_000).reply;
  const streak = Array.isArray(streakReply) && streakReply.length === 2 ? [num(streakReply[0]), num(streakReply[1])] : null;
  const [filter, setFilter] = useState<string | null>(null);
  if (index === null) return <Empty>{t("Select a character to see its battle history.")}</Empty>;
  const records = history.records ?? [];
  const kinds = [...new Set(records.map((r) => r.kind ?? ""))];
  const shown = filter === null ? records : records.filter((r) => (r.kind ?? "") === filter);
  const totals = periodTotals(shown);
  const gold = shown.reduce((s, r) => s + recordGold(r), 0);
  // A failed clear leaves the records in place: they still exist.
  const clear = async () => {
    if (!(await ask(t("Clear all battle history for this character?"), { yes: "Clear", danger: true }))) return;
    try {
      await callCommand("clear_battle_history", { index });
      history.setRecords([]);
    } catch (error) {
      addToast(errorText(error), "error");
    }
  };
  const rateTone = totals.battles === 0 ? undefined : totals.rate >= 50 ? "green" : "amber";
  return (
    <div className="rows" data-tab-page="battles">
      <Card
        title={t("Battle History")}
        badge={
          <span className="row">
            <button type="button" className={history.loading ? "spinning" : undefined} onClick={history.reload}>{t("Refresh")}</button>
            {records.length > 0 && <button type="button" data-clear="" onClick={() => void clear()}>{t("Clear")}</button>}
          </span>
        }
      >
        <p>{t("Every fight the bot ran: arena, scrapbook, dungeons and more.")}</p>
        <div className="row">
          <span>{t("Win rate counts every fight in the list below, including ones the bot lost on purpose to reach a scrapbook item.")}</span>
          <Badge tone={rateTone}>
            {formatNumber(totals.battles)} · {formatNumber(totals.rate)}% {t("Win Rate")}
          </Badge>
        </div>
      </Card>
      {kinds.length > 1 && (
        <div className="row">
          <button type="button" aria-pressed={filter === null} onClick={() => setFilter(null)}>{t("All")}</button>
          {kinds.map((k) => (
            <button key={k} type="button" aria-pressed={filter === k} onClick={() => setFilter(k)} style={{ color: kindStyle(k, "battles").colour }}>
              {t(kindStyle(k, "battles").label)}
            </button>
          ))}
        </div>
      )}
      <div className="tiles">
        <Tile label={t("Total Battles")} value={formatNumber(totals.battles)} />
        <Tile label={t("Win Rate")} value={`${formatNumber(totals.rate)}%`} colour={totals.rate >= 50 ? "#30D158" : "#FF453A"} hint={`${formatNumber(totals.wins)}W / ${formatNumber(totals.losses)}L`} />
        <Tile label={t("XP Gained")} value={compactCount(totals.xp)} />
        <Tile label={t("Gold Gained")} value={compactCount(gold)} />
        <Tile label={t("Scrapbook Items")} value={formatNumber(totals.scrapbook)} />
        {streak !== null && (
          <Tile label={t("Arena win streak")} value={formatNumber(streak[0])} hint={`${t("best")} ${formatNumber(streak[1])}`} />
        )}
      </div>
      {shown.length === 0 ? (
        <Empty>{history.loading ? t("Loading…") : t("No battles recorded yet. Start the bot and fights will show up here.")}</Empty>
      ) : (
        <WindowedList
          count={shown.length}
          rowHeight={ROW_HEIGHT}
          data={{ records: shown.length }}
          keyOf={(i) => shown[i].id || `at ${i}`}
          row={(i) => {
            const r = shown[i];
            const style = kindStyle(r.kind, "battles");
            const ms = recordTime(r);
            const age = ageText(ms, now);
            const player = againstPlayer(r);
            return (
              <div className="row battle-row" style={{ borderLeft: `3px solid ${r.won === true ? "#30D158" : "#FF453A"}`, paddingLeft: 6 }}>
                {player && r.enemy_portrait ? (
                  <Portrait portrait={r.enemy_portrait} race={r.enemy_race} charClass={r.enemy_class} size={28} />
                ) : (
                  <Art path={style.picture} fallback={style.icon} size={28} title={t(style.label)} />
                )}
                <strong>{player ? mask(r.enemy_name) : (r.enemy_name ?? "")}</strong>
                {(r.enemy_level ?? 0) > 0 && <span>Lv {formatNumber(r.enemy_level)}</span>}
                <span style={{ color: style.colour }}>{t(style.label)}</span>
                <span>{player ? t("Player") : t("Monster")}</span>
                {player && (
                  <span>
                    {t(r.enemy_race ?? "")} {t(r.enemy_class ?? "")}
                  </span>
                )}
                {(r.xp ?? 0) > 0 && <span className="badge">+{compactCount(r.xp ?? 0)} XP</span>}
                {recordGold(r) > 0 && <span className="badge">+{compactCount(recordGold(r))}</span>}
                {(r.honor ?? 0) !== 0 && <span className="badge">{(r.honor ?? 0) > 0 ? `+${formatNumber(r.honor)}` : formatNumber(r.honor)} {t("honor")}</span>}
                {(r.items ?? []).map((name) => (
                  <span key={name} className="badge">{name}</span>
                ))}
                {(r.note ?? "") !== "" && <span className="badge">{r.note}</span>}
                <Badge tone={r.won === true ? "green" : "red"}>{r.won === true ? t("Win") : t("Loss")}</Badge>
                <span className="tile-hint">{age !== "" ? t(age) : Number.isNaN(ms) ? "" : formatDate(ms)}</span>
              </div>
            );
          }}
        />
      )}
    </div>
  );
}
