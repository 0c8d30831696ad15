import { useEffect } from "react";
import { compactCount, fixedNumber, goldAmount } from "../../lib/text/format";
import { formatDateTime, formatNumber } from "../../lib/text/i18n";
import { useServerData } from "../../lib/state/serverData";
import { ATTRIBUTES, num, obj, type Json } from "../../lib/game/common";
import { recordTime, weakestResistance } from "../../lib/game/progress";
import { LineChart } from "../../components/LineChart";
import { useMask, usePolled, useSelected, useT } from "../../components/hooks";
import { Card, Empty, Tile } from "../../components/parts";
import { gameName } from "../../lib/text/names";
import { Glyph } from "../../components/Glyph";
import type { Reply } from "../../lib/transport/commands";

type SnapshotKey = keyof NonNullable<Reply<"get_analytics">["snapshots"]>[number];

const CHARTS: ReadonlyArray<readonly [string, SnapshotKey, string]> = [
  ["Level Progression", "level", "#facc15"],
  ["Experience Over Time", "experience", "#22c55e"],
  ["Silver Over Time", "silver", "#eab308"],
  ["Mushrooms Over Time", "mushrooms", "#ef4444"],
  ["Honor / Rank", "honor", "#3b82f6"],
  ["Arena Fights Today", "arena_fights_today", "#a855f7"],
  ["Dungeon Fights Today", "dungeon_fights_today", "#8b5cf6"],
];

const rate = (wins: number, losses: number) => (wins + losses === 0 ? "-" : `${fixedNumber((wins / (wins + losses)) * 100, 0)}%`);

export default function AnalyticsPage() {
  const t = useT();
  const index = useSelected();
  const analytics = useServerData((s) => s.analytics);
  const loading = useServerData((s) => s.analyticsLoading);
  const loadAnalytics = useServerData((s) => s.loadAnalytics);
  const clearAnalytics = useServerData((s) => s.clearAnalytics);
  useEffect(() => void loadAnalytics(), [index, loadAnalytics]);
  const snapshots = analytics?.snapshots ?? [];
  if (loading && !analytics) return <span className="spinner" />;
  if (!analytics || snapshots.length === 0) {
    return (
      <Card title={t("Analytics")}>
        <strong>{t("No analytics data yet")}</strong>
        <p>{t("Analytics are automatically collected while the bot is running. Start the bot and check back later to see your progress over time.")}</p>
        <button type="button" onClick={() => void loadAnalytics()}>{t("Refresh")}</button>
      </Card>
    );
  }
  const runtime = (analytics.total_runtime_secs ?? 0) / 3600;
  const hours = runtime > 0 ? fixedNumber(runtime, 1) : "0";
  const perHour = (total: number) => (runtime > 0 ? Math.round(total / runtime) : 0);
  return (
    <div className="rows" data-tab-page="over-time">
      <Card
        title={t("Analytics")}
        badge={
          <span className="row">
            <button type="button" onClick={() => void loadAnalytics()}>{t("Refresh")}</button>
            <button type="button" onClick={() => void clearAnalytics()}>{t("Clear")}</button>
          </span>
        }
      >
        <span>
          {formatNumber(snapshots.length)} {t("data points collected over")} {hours}h {t("of bot runtime")}
        </span>
      </Card>
      <div className="row" style={{ alignItems: "stretch" }}>
        <GearAdvisor />
        <RuneScout />
      </div>
      <div className="tiles">
        <Tile label={t("Levels Gained")} value={`+${formatNumber(analytics.levels_gained)}`} />
        <Tile label={t("XP Gained")} value={compactCount(analytics.total_xp_gained ?? 0)} />
        <Tile label={t("Silver Gained")} value={compactCount(analytics.total_silver_gained ?? 0)} />
        <Tile label={t("Mushrooms Gained")} value={`+${formatNumber(analytics.total_mushrooms_gained)}`} />
        <Tile label={t("Arena Win Rate")} value={rate(analytics.arena_wins ?? 0, analytics.arena_losses ?? 0)} hint={`${formatNumber(analytics.arena_wins)}W / ${formatNumber(analytics.arena_losses)}L`} />
        <Tile label={t("Dungeon Win Rate")} value={rate(analytics.dungeon_wins ?? 0, analytics.dungeon_losses ?? 0)} hint={`${formatNumber(analytics.dungeon_wins)}W / ${formatNumber(analytics.dungeon_losses)}L`} />
        <Tile label={t("Bot Runtime")} value={`${hours}h`} />
        <Tile label={t("Quests Done")} value={formatNumber(analytics.quests_completed)} />
        <Tile label={t("XP / Hour")} value={compactCount(perHour(analytics.total_xp_gained ?? 0))} />
        <Tile label={t("Silver / Hour")} value={compactCount(perHour(analytics.total_silver_gained ?? 0))} />
      </div>
      {CHARTS.map(([title, key, colour]) => (
        <LineChart key={key} title={title} colour={colour} points={snapshots.map((s) => ({ t: recordTime(s), v: num(s[key]) }))} />
      ))}
      <AttributeComparison snapshots={snapshots} />
      <Card title={t("Recent Snapshots")}>
        <table className="grid">
          <thead>
            <tr>
              {["Time", "Lvl", "XP", "Silver", "Mush", "Honor", "Rank", "Arena"].map((h) => (
                <th key={h}>{t(h)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {snapshots.slice(-10).reverse().map((s, i) => (
              <tr key={i}>
                <td>{formatDateTime(recordTime(s), { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" })}</td>
                <td>{formatNumber(s.level)}</td>
                <td>{compactCount(s.experience ?? 0)}</td>
                <td>{goldAmount(s.silver ?? 0)}</td>
                <td>{formatNumber(s.mushrooms)}</td>
                <td>{formatNumber(s.honor)}</td>
                <td>{formatNumber(s.rank)}</td>
                <td>{formatNumber(s.arena_fights_today)}/10</td>
              </tr>
            ))}
          </tbody>
        </table>
      </Card>
    </div>
  );
}

function AttributeComparison({ snapshots }: { snapshots: Json[] }) {
  const t = useT();
  const first = snapshots[0];
  const latest = snapshots[snapshots.length - 1];
  const firstBase = obj(snapshots.find((s) => obj(s.base) !== null)?.base);
  const latestBase = obj(latest.base);
  const key = (a: string) => a.toLowerCase();
  const scale = Math.max(1, ...ATTRIBUTES.map((a) => num(latest[key(a)])));
  return (
    <Card title={t("Attribute Growth")}>
      <p className="tile-hint">
        {latestBase
          ? t("The base is what the bot trained and never goes down. Items, pets and potions add the rest, and that part rises and falls with them.")
          : t("Base values are recorded from version 2.27.0 on. Until then only the total with items, pets and potions is known.")}
      </p>
      {ATTRIBUTES.map((a) => {
        const total = num(latest[key(a)]);
        const base = latestBase ? Math.min(num(latestBase[key(a)]), total) : null;
        const bonus = base === null ? 0 : total - base;
        const growth = base !== null && firstBase ? base - num(firstBase[key(a)]) : 0;
        const change = total - num(first[key(a)]);
        return (
          <div key={a} className="row" data-attribute={a}>
            <span style={{ width: 90 }}>{t(a)}</span>
            <div className="bar" style={{ flex: 1, display: "flex" }}>
              <div style={{ width: `${((base ?? total) / scale) * 100}%`, background: "#0A84FF" }} />
              <div style={{ width: `${(bonus / scale) * 100}%`, background: "rgba(10,132,255,0.4)" }} />
            </div>
            <span>{compactCount(total)}</span>
            {change !== 0 && <span style={{ color: change > 0 ? "#30D158" : "#FF453A" }}>{change > 0 ? `+${formatNumber(change)}` : formatNumber(change)}</span>}
            {base !== null && (
              <span className="tile-hint">
                {t("Base")} {formatNumber(base)}
                {growth > 0 && ` +${formatNumber(growth)}`} · {t("Bonus")} {formatNumber(bonus)}
              </span>
            )}
          </div>
        );
      })}
    </Card>
  );
}

function GearAdvisor() {
  const t = useT();
  const polled = usePolled("analyze_gear", 0, { clearOnFailure: true });
  const slots = polled.reply === undefined && polled.error === "" ? null : (polled.reply ?? []);
  const better = (slots ?? []).filter((s) => s.has_upgrade === true).sort((a, b) => (b.delta_pct ?? 0) - (a.delta_pct ?? 0));
  return (
    <Card title={t("Gear Advisor")} badge={<button type="button" onClick={polled.reload}>{t("Refresh")}</button>}>
      {slots === null ? (
        <Empty>{t("Analyzing your gear…")}</Empty>
      ) : better.length === 0 ? (
        <Empty>{t("Your gear looks optimal: nothing better in your bag.")}</Empty>
      ) : (
        <>
          {better.map((s) => (
            <div key={s.slot ?? ""} className="row">
              <strong>{t(gameName(s.slot))}</strong>
              <span>{s.best_quality ?? ""}</span>
              <span style={{ color: "#30D158" }}>+{formatNumber(Math.round(s.delta_pct ?? 0))}%</span>
            </div>
          ))}
          <p className="tile-hint">{t("Better items for these slots are in your inventory. Auto-Equip (Settings) will swap them if enabled.")}</p>
        </>
      )}
    </Card>
  );
}

function RuneScout() {
  const t = useT();
  const mask = useMask();
  const polled = usePolled("scout_arena", 0, { clearOnFailure: true });
  const opponents = polled.reply === undefined && polled.error === "" ? null : (polled.reply ?? []);
  return (
    <Card title={t("Arena Rune Scout")} badge={<button type="button" onClick={polled.reload}>{t("Scan")}</button>}>
      {opponents === null ? (
        <Empty>{t("Scanning opponents…")}</Empty>
      ) : opponents.length === 0 ? (
        <Empty>{t("No opponents to scan yet: open the arena or start the bot.")}</Empty>
      ) : (
        <>
          {opponents.map((o, i) => {
            const damage = (o.fire_dmg ?? 0) + (o.cold_dmg ?? 0) + (o.light_dmg ?? 0);
            return (
              <div key={i} className="row">
                <strong>{mask(o.name)}</strong>
                <span>Lv {formatNumber(o.level)}</span>
                <span>
                  {t("Weakest")}: {t(weakestResistance(o))}
                </span>
                <span>
                  <Glyph name="fire" /> {formatNumber(o.fire_res)}% ❄️ {formatNumber(o.cold_res)}% ⚡ {formatNumber(o.light_res)}%
                </span>
                {damage > 0 && (
                  <span>
                    {t("dmg")} +{formatNumber(damage)}%
                  </span>
                )}
              </div>
            );
          })}
          <p className="tile-hint">{t("Hit each opponent's weakest resistance for the best matchup.")}</p>
        </>
      )}
    </Card>
  );
}
