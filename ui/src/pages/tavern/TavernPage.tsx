import { countdown } from "../../lib/text/format";
import { useServerData } from "../../lib/state/serverData";
import { CityGuardButton } from "../../components/CityGuardButton";
import { gameCommand, list, num, obj, timeMs, type Json } from "../../lib/game/common";
import { taskBar } from "../../lib/game/tavern";
import { useGameState, useNow, useT } from "../../components/hooks";
import { Badge, Bar, Card, Empty, Page, Tile } from "../../components/parts";
import { gameName } from "../../lib/text/names";
import { Glyph } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";

/** The view keeps the daily and event tasks under `tasks`; older views had them beside the wheel. */
const taskPart = (specials: Json, key: "daily" | "event") => obj(obj(specials.tasks)?.[key]) ?? obj(specials[key]);

export default function TavernPage() {
  const t = useT();
  const state = useGameState();
  const now = useNow();
  const sendCommand = useServerData((s) => s.sendCommand);
  const tavern = state?.tavern ?? null;
  if (!tavern) {
    return (
      <Page id="tavern" title={t("Tavern & Rewards")}>
        <Empty>{t("No tavern data")}</Empty>
      </Page>
    );
  }
  const send = (name: string, fields?: Json) => void sendCommand(gameCommand(name, fields));
  const specials = state?.specials ?? {};
  const toilet = tavern.toilet ?? null;
  const calendar = specials.calendar ?? null;
  const advent = specials.advent_calendar ?? null;
  const wheel = specials.wheel ?? null;
  const daily = taskPart(specials, "daily");
  const event = taskPart(specials, "event");
  const dice = tavern.dice_game ?? null;
  const ready = (value: unknown) => {
    const at = timeMs(value);
    return at === null || at <= now;
  };
  const manaTotal = (toilet?.mana_total ?? 0) || 1000;
  return (
    <Page
      id="tavern"
      title={t("Tavern & Rewards")}
      extra={
        <>
          <button type="button" onClick={() => send("CollectCalendar")}>{t("Calendar")}</button>
          <button type="button" onClick={() => send("CollectAdventsCalendar")}>{t("Advent")}</button>
          <button type="button" onClick={() => send("SpinWheelOfFortune", { payment: "FreeTurn" })}>{t("Spin Wheel")}</button>
          <button type="button" onClick={() => send("ToiletFlush")}>{t("Flush")}</button>
          <button type="button" onClick={() => send("ToiletOpen")}>{t("Open Toilet")}</button>
          <button type="button" onClick={() => send("RollDice", { payment: "Free", dices: ["ReRoll", "ReRoll", "ReRoll", "ReRoll", "ReRoll"] })}>{t("Roll Dice")}</button>
          <button type="button" onClick={() => send("BuyBeer")}>{t("Buy Beer")}</button>
          <CityGuardButton now={now} />
        </>
      }
    >
      {toilet && (
        <Card title={t("Toilet")} badge={<Badge>{t("Aura Level")} {formatNumber(toilet.aura)}</Badge>}>
          <div className="tiles">
            <Tile label={t("Aura Level")} value={formatNumber(toilet.aura)} />
            <Tile label={t("Mana")} value={`${formatNumber(toilet.mana_currently)} / ${formatNumber((toilet.mana_total ?? 0) || 1000)}`} />
            <Tile label={t("Sacrifices Left")} value={formatNumber(toilet.sacrifices_left)} />
          </div>
          <span>{t("Progress")}</span>
          <Bar percent={((toilet.mana_currently ?? 0) / manaTotal) * 100} />
        </Card>
      )}
      {calendar && (
        <Card title={t("Calendar")} testId="calendar" badge={<Badge>{ready(calendar.next_possible) ? t("Ready") : t("Cooldown")}</Badge>}>
          <span>{ready(calendar.next_possible) ? t("Reward available now!") : `${t("Next reward")}: ${countdown(timeMs(calendar.next_possible) ?? 0, now)}`}</span>
          {advent && (
            <span>
              {t("Advent calendar reward")}: {gameName(advent.typ)} x{formatNumber(advent.amount)}
            </span>
          )}
        </Card>
      )}
      {wheel && (
        <Card title={t("Wheel of Fortune")} badge={<Badge>{ready(wheel.next_free_spin) ? t("Ready") : t("Cooldown")}</Badge>}>
          <div className="tiles">
            <Tile label={t("Lucky Coins")} value={formatNumber(wheel.lucky_coins)} />
            <Tile label={t("Spins Today")} value={`${formatNumber(wheel.spins_today)}/20`} />
            <Tile label={t("Next Free Spin")} value={ready(wheel.next_free_spin) ? t("Ready") : t("Cooldown")} />
          </div>
          {wheel.next_free_spin != null && <span>{t("Next free")}: {countdown(timeMs(wheel.next_free_spin) ?? 0, now)}</span>}
          {wheel.result && (
            <span>
              {t("Last result")}: {gameName(wheel.result.typ)} x{formatNumber(wheel.result.amount)}
            </span>
          )}
        </Card>
      )}
      <Tasks title="Daily Tasks" tasks={list(daily?.tasks)} openColour="#FFD60A" points />
      {list(daily?.rewards).length > 0 && (
        <Card title={t("Reward Chests")}>
          <div className="row">
            {list(daily?.rewards).map((chest, i) => (
              <span key={i} className="badge">
                {chest.opened === true ? <Glyph name="mail" /> : <Glyph name="gift" />} {formatNumber(chest.required_points)} pts · {chest.opened === true ? t("Opened") : t("Available")}
              </span>
            ))}
          </div>
        </Card>
      )}
      <Tasks title="Event Tasks" tasks={list(event?.tasks)} openColour="#FF9F0A" theme={event?.theme != null ? gameName(event.theme) : undefined} />
      {dice && (
        <Card title={t("Dice Game")} badge={<Badge>{ready(dice.next_free) ? t("Ready") : t("Cooldown")}</Badge>}>
          <div className="tiles">
            <Tile label={t("Games Remaining")} value={formatNumber(dice.remaining)} />
            <Tile label={t("Next Free Game")} value={dice.next_free != null ? countdown(timeMs(dice.next_free) ?? 0, now) : t("Ready")} />
          </div>
          {dice.reward && (
            <span>
              {t("Last reward")}: {gameName(dice.reward.win_typ)} ×{formatNumber(dice.reward.amount)}
            </span>
          )}
        </Card>
      )}
    </Page>
  );
}

function Tasks({ title, tasks, openColour, points, theme }: { title: string; tasks: Json[]; openColour: string; points?: boolean; theme?: string }) {
  const t = useT();
  if (tasks.length === 0) return null;
  return (
    <Card title={t(title)} badge={theme ? <Badge>{theme}</Badge> : undefined}>
      {tasks.map((task, i) => {
        const bar = taskBar(num(task.current), num(task.target));
        return (
          <div key={i} className="row" data-task={i}>
            <strong>{gameName(task.typ)}</strong>
            <span>
              {formatNumber(task.current)} / {formatNumber(task.target)}
            </span>
            <div style={{ width: 100 }}>
              <Bar percent={bar.percent} colour={bar.done ? "#30D158" : openColour} />
            </div>
            {points && <span>+{formatNumber(task.point_reward)} pts</span>}
            <Badge tone={bar.done ? "green" : undefined}>{bar.done ? t("Done") : t("Progress")}</Badge>
          </div>
        );
      })}
    </Card>
  );
}
