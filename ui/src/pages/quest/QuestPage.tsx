import { compactCount, countdown } from "../../lib/text/format";
import { itemKindLabel } from "../../lib/text/items";
import { itemPicturePath, spanText, timeMs, variantName } from "../../lib/game/common";
import { activity, beers, questInProgress } from "../../lib/game/tavern";
import { useGameState, useNow, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Empty, Page } from "../../components/parts";
import { gameName } from "../../lib/text/names";
import { Glyph } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";

const duration = (seconds: number) => spanText(seconds) || "0s";

export default function QuestPage() {
  const t = useT();
  const state = useGameState();
  const now = useNow();
  const tavern = state?.tavern ?? null;
  if (!tavern) {
    return (
      <Page id="quest" title={t("Quests & Tavern")}>
        <Empty>{t("No tavern data")}</Empty>
      </Page>
    );
  }
  const { left, max } = beers(tavern);
  const doing = activity(tavern.current_action);
  const questing = questInProgress(tavern.current_action);
  const quests = tavern.quests ?? [];
  const expeditions = tavern.expeditions ?? null;
  const start = timeMs(expeditions?.start);
  const end = timeMs(expeditions?.end);
  const expeditionTime = start !== null && end !== null && now >= start && now <= end;
  const dice = tavern.dice_game ?? null;
  return (
    <Page
      id="quest"
      title={t("Quests & Tavern")}
      subtitle={`${formatNumber(left)} / ${formatNumber(max)} ${t("beers remaining")}`}
      extra={<Badge tone={questing !== null ? "green" : undefined}>{questing !== null && <span className="pulse">● </span>}{t(doing.name)}</Badge>}
    >
      <Card title={t("Thirst for Adventure")}>
        <span>
          {formatNumber(left)} / {formatNumber(max)} {t("beers remaining")}
        </span>
        <strong style={{ fontSize: 28 }}>{formatNumber(left)}</strong>
        <Bar percent={(left / max) * 100} />
        <span>
          {t("Quicksand glasses")}: {formatNumber(tavern.quicksand_glasses)}
        </span>
        <span>
          {t("Mushroom skip")}: {tavern.mushroom_skip_allowed === true ? t("Allowed") : t("Not allowed")}
        </span>
      </Card>
      <Card title={t("Current Activity")}>
        <div className="row" data-activity={doing.picture}>
          <Art path={`ui/${doing.picture}`} fallback={doing.picture === "question" ? "?" : "•"} size={32} />
          <strong>{t(doing.name)}</strong>
          {questing !== null && (
            <span>
              {t("Quest")} {formatNumber(questing + 1)} · {duration(quests[questing]?.base_length ?? 0)}
            </span>
          )}
        </div>
      </Card>
      <Card title={`${t("Available Quests")} (${formatNumber(quests.length)})`}>
        {quests.length === 0 ? (
          <Empty>{t("No quests available")}</Empty>
        ) : (
          quests.map((q, i) => {
            const item = q.item ?? null;
            const kind = variantName(item?.typ);
            return (
              <div key={i} className="row" style={i === questing ? { background: "rgba(48,209,88,0.12)" } : undefined}>
                <strong>
                  {t("Quest")} {formatNumber(i + 1)}
                </strong>
                <span>{duration(q.base_length ?? 0)}</span>
                <span>{gameName(q.location_id)}</span>
                <span><Glyph name="coins" /> {compactCount(q.base_silver ?? 0)}</span>
                <span><Glyph name="sparkles" /> {compactCount(q.base_experience ?? 0)}</span>
                {item && (
                  <span className="row">
                    <Art path={itemPicturePath(kind, item.model_id, item.color, item.class)} size={24} />
                    {t(itemKindLabel(kind))}
                  </span>
                )}
              </div>
            );
          })
        )}
      </Card>
      {expeditionTime && (
        <Card title={t("Expeditions Available")}>
          {(expeditions?.available ?? []).length === 0 ? (
            <Empty>{t("No expeditions available right now")}</Empty>
          ) : (
            (expeditions?.available ?? []).map((e, i) => (
              <div key={i} className="row">
                {t("Expedition")} {formatNumber(i + 1)} · {gameName(e.target)} · <Badge>{t("Available")}</Badge>
              </div>
            ))
          )}
        </Card>
      )}
      {dice && (
        <Card title={t("Dice Game")} badge={dice.reward ? <Badge tone="green">{t("Won")} {gameName(dice.reward.win_typ)} ×{formatNumber(dice.reward.amount)}</Badge> : undefined}>
          <span>
            {t("Remaining games")}: {formatNumber(dice.remaining)}
          </span>
          {dice.next_free != null && (
            <span>
              {t("Next free")}: {countdown(timeMs(dice.next_free) ?? 0, now)}
            </span>
          )}
        </Card>
      )}
    </Page>
  );
}
