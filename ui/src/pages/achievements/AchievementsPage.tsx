import { achievementProgress, pursuitBadge } from "../../lib/game/progress";
import { useServerData } from "../../lib/state/serverData";
import { useGameState, useGameStateVersion, usePolled, useT } from "../../components/hooks";
import { Badge, Bar, Card, Empty, Page } from "../../components/parts";
import { Glyph } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";

export default function AchievementsPage() {
  const t = useT();
  const state = useGameState();
  const refreshGameState = useServerData((s) => s.refreshGameState);
  const version = useGameStateVersion();
  const { reply } = usePolled("get_achievements", 0, { clearOnFailure: true, asksAgainOn: String(version) });
  if (!state) {
    return (
      <Page id="achievements" title={t("Achievements")}>
        <Empty>{t("No game data")}</Empty>
      </Page>
    );
  }
  const { earned, total, percent, rows } = achievementProgress(reply ?? null);
  const engine = reply?.engine_enabled === true;
  const working = rows.filter((r) => r.achieved !== true && (r.pursuit === "nudge" || r.pursuit === "costly"));
  const inProgress = rows.filter((r) => r.achieved !== true && (r.progress ?? 0) > 0).sort((a, b) => (b.progress ?? 0) - (a.progress ?? 0));
  return (
    <Page id="achievements" title={t("Achievements")} subtitle={t("Track your progress and unlock rewards")} extra={<button type="button" onClick={() => void refreshGameState()}>{t("Refresh")}</button>}>
      <Card title={t("Progress Overview")}>
        <span>
          {formatNumber(earned)} {t("of")} {formatNumber(total)} {t("achievements completed")}
        </span>
        <strong>
          {formatNumber(percent)}% {t("Complete")}
        </strong>
        <Bar percent={percent} />
      </Card>
      <Card title={t("Achievement Engine")} badge={<Badge>BETA</Badge>}>
        <span>{engine ? t("Steering towards achievements where it costs nothing") : t("Off: the bot plays normally and ignores achievements")}</span>
        <Badge tone={engine ? "green" : undefined}>{engine ? t("Enabled") : t("Disabled")}</Badge>
        {engine && working.length > 0 && (
          <p>
            {t("Currently working on")}: {working.map((r) => (r.name ?? "")).join(", ")}
          </p>
        )}
      </Card>
      {inProgress.length > 0 && (
        <Card title={t("In Progress")}>
          {inProgress.map((r) => (
            <div key={(r.idx ?? 0)} className="row">
              <strong>{(r.name ?? "")}</strong>
              <span>{(r.requirement ?? "")}</span>
              <span>
                {t("Progress")} {formatNumber(r.progress)}
              </span>
            </div>
          ))}
        </Card>
      )}
      <Card title={`${t("All Achievements")} (${formatNumber(earned)}/${formatNumber(total)} ${t("completed")})`}>
        {rows.map((r) => (
          <div key={(r.idx ?? 0)} className="row" data-achievement={(r.idx ?? 0)}>
            <span>{r.achieved === true ? <Glyph name="star" /> : (r.progress ?? 0) > 0 ? <Glyph name="diamond" /> : <Glyph name="lock" />}</span>
            <strong>
              {(r.name ?? "")}
              {r.achieved === true && " ✓"}
            </strong>
            <span>{(r.requirement ?? "")}</span>
            <span>{(r.progress ?? 0) > 0 && r.achieved !== true ? `${t("In Progress")} ${formatNumber(r.progress)}` : r.achieved === true ? t("Completed") : t("Not started")}</span>
            {r.achieved !== true && <Badge>{t(pursuitBadge(r.pursuit))}</Badge>}
            {r.achieved !== true && (r.driver ?? "") !== "" && (r.driver ?? "") !== "None" && <span className="tile-hint">{(r.driver ?? "")}</span>}
          </div>
        ))}
      </Card>
    </Page>
  );
}
