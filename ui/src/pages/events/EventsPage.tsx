import { useState } from "react";
import { callCommand, errorText, type Reply } from "../../lib/transport/commands";
import { countWord, fixedNumber } from "../../lib/text/format";
import { formatDateTime, formatNumber } from "../../lib/text/i18n";
import { useServerData } from "../../lib/state/serverData";
import { timeMs, type Json } from "../../lib/game/common";
import {
  bossSkulls, calculatorPercent, chestsWaiting, choosePanel, doorPicture, emptyShopText, eventCountdown, FACTOR_LABELS, factorChip, floorBarPercent,
  healthMarks, splitDungeonWords, splitWords, treatBarPercent,
} from "./events";
import { useGameState, useNow, usePolled, useSelected, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Empty, Page, Tile } from "../../components/parts";
import { gameName, readableName } from "../../lib/text/names";
import { gemEffectLabel } from "../../lib/text/legendary";
import { Glyph } from "../../components/Glyph";
import { artUrl } from "../../lib/game/art";
import { FloatyIcon } from "../../components/FloatyIcon";

// The calculator's costs are averages: a tenth is enough, in the locale's number format.
const decimal = (value: number | undefined) => formatNumber(value ?? 0, { maximumFractionDigits: 1 });

const hhmm = (value: unknown) => formatDateTime(value, { hour: "2-digit", minute: "2-digit" });

export default function EventsPage() {
  const t = useT();
  const state = useGameState();
  const { reply } = usePolled("get_live_events", 30_000);
  const live = reply?.live ?? [];
  const panel = choosePanel(live, state);
  const head = (
    <span className="badge tone-green">
      <span className="pulse">●</span> {t("Event live")}
    </span>
  );
  return (
    <Page id="events" title={t("Events")} subtitle={t("Live in-game events and your progress")} extra={panel === "empty" ? undefined : head}>
      <div data-panel={panel}>
        {panel === "world_boss" && <WorldBossPanel />}
        {panel === "legendary_dungeon" && <LegendaryPanel />}
        {panel === "hellevator" && <HellevatorPanel />}
        {panel === "empty" && (
          <Card title={t("Currently no Live Event")}>
            <p>{t("This page unlocks automatically as soon as an event goes live. Tovik SF then joins it and plays it for you. No setup needed.")}</p>
          </Card>
        )}
      </div>
    </Page>
  );
}

function HellevatorPanel() {
  const t = useT();
  const index = useSelected();
  const { reply } = usePolled("get_hellevator_view", 10_000);
  const [buying, setBuying] = useState<number | null>(null);
  const [message, setMessage] = useState("");
  const view = reply;
  if (!view) return <Card>{t("Loading…")}</Card>;
  const floor = view.floor ?? 0;
  const best = view.best_floor ?? 0;
  const treat = view.current_treat ?? null;
  const fights = view.recent_fights ?? [];
  const floors = view.raid_floors ?? [];
  const monster = view.monster ?? null;

  const buy = async (position: number) => {
    if (index === null || buying !== null) return;
    setBuying(position);
    setMessage("");
    try {
      const bought = await callCommand<unknown>("buy_hellevator_treat", { index, position });
      setMessage(`${t("Bought")} ${splitWords(String(bought ?? ""))}`);
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      setBuying(null);
    }
  };

  return (
    <div className="rows" data-event="hellevator">
      <Card title={t("Hellevator")}>
        <div className="row">
          <FloatyIcon icon="elevator" />
          {t("Floor")} {formatNumber(floor)} · {t(view.next_action ?? "")}
          {view.ends != null && <span>· {t("Ends")} {formatDateTime(view.ends)}</span>}
        </div>
        <Bar percent={floorBarPercent(floor, best)} title={`${formatNumber(floor)} · ${t("Best")} ${formatNumber(best)}`} />
      </Card>
      <div className="tiles">
        <Tile
          label={t("Key Cards")}
          value={formatNumber(view.key_cards)}
          hint={
            (view.keep_keycards ?? 0) > 0
              ? `${formatNumber(view.usable_keycards)} ${t("usable")} · ${formatNumber(view.keep_keycards)} ${t("in reserve")}`
              : `${formatNumber(view.usable_keycards)} ${t("usable")}`
          }
        />
        <Tile label={t("Points")} value={formatNumber(view.points)} hint={`${formatNumber(view.earned_today)} ${t("today")}`} />
        <Tile label={t("Guild Rank")} value={(view.guild_rank ?? 0) > 0 ? formatNumber(view.guild_rank) : "-"} hint={`${formatNumber(view.guild_points_today)} ${t("guild points today")}`} />
        <Tile label={t("Next Card")} value={view.next_card ? hhmm(view.next_card) : "-"} hint={t("Key cards regenerate over time")} />
      </div>
      <Card title={t("Treat")} badge={view.saving_for_treat === true ? <Badge>{t("Saving key cards")}</Badge> : undefined}>
        <p>{t("A treat is eaten at once and raises your combat power in the Hellevator for a number of floors. It is the only thing that does. Without one, the climb ends where the monsters out-scale you.")}</p>
        {treat && (treat.duration ?? 0) > 0 ? (
          <div>
            {gameName(treat.kind)} · {formatNumber(treat.duration)} {t("floors left")}
            <Bar percent={treatBarPercent(treat.duration ?? 0)} />
          </div>
        ) : (
          <p>{t("No treat active: combat power is at its base until one is bought.")}</p>
        )}
        <div className="rows">
          {(view.shop ?? []).map((offer) => {
            const position = offer.position ?? 0;
            const look = offer.would_buy === true ? "highlight" : offer.affordable === true ? "" : "dimmed";
            return (
              <div key={position} className={`row ${look}`} data-offer={position}>
                <strong>{gameName(offer.kind)}</strong>
                <span>
                  {t("Raises combat power by")} {formatNumber(offer.effect_strength)} {t("for")} {formatNumber(offer.duration)} {t(countWord(offer.duration, "floor", "floors"))} ·{" "}
                  {fixedNumber((offer.value_per_card_x100 ?? 0) / 100, 2)} {t("per card")}
                </span>
                <span><Glyph name="cards" /> {formatNumber(offer.price)}</span>
                {offer.would_buy === true && <Badge tone="green">{t("Buying")}</Badge>}
                <button type="button" data-buy={position} disabled={buying !== null} onClick={() => void buy(position)}>
                  {buying === position ? t("Buying…") : t("Buy")}
                </button>
              </div>
            );
          })}
        </div>
        {message !== "" && <p className="message-line" data-message="">{message}</p>}
      </Card>
      <Card
        title={t("Guild Raid")}
        badge={view.raid_signed_up === true ? <Badge>{t("Signed up")}</Badge> : view.raid_signup_open === true ? <Badge>{t("Signup open")}</Badge> : undefined}
      >
        {floors.length === 0 ? (
          <Empty>{t("No raid floors announced yet.")}</Empty>
        ) : (
          floors.map((f) => (
            <div className="row" key={f.position ?? 0}>
              #{formatNumber((f.position ?? 0) + 1)} · {formatNumber(f.point_reward)} {t(countWord(f.point_reward, "point", "points"))} · {(f.assigned ?? []).join(", ") || t("nobody yet")}
              {f.is_me === true && <span>✓</span>}
              {f.would_join === true && f.is_me !== true && <Badge>{view.raid_refused === true ? t("Server refused") : t("Joining")}</Badge>}
            </div>
          ))
        )}
        {view.guild_raid_enabled === true && view.raid_refused === true && <p>{t("The server refused the signup, so it is not being retried for now.")}</p>}
        {view.guild_raid_enabled === false && (
          <p>{t("Guild raid signup is off by default: this server refused every attempt. Turn it on in the settings to try.")}</p>
        )}
      </Card>
      {monster && (
        <Card title={t("This floor")}>
          <div className="row">
            <Art path={`monsters/monster${monster.id ?? 0}`} />
            {t("Level")} {formatNumber(monster.level)}
            {monster.element != null && ` · ${monster.element}`}
          </div>
        </Card>
      )}
      <Card title={t("Recent fights")} badge={fights.length > 0 ? <span>{formatNumber(view.fights_won)}/{formatNumber(fights.length)} {t("won")}</span> : undefined}>
        {fights.length === 0 ? (
          <Empty>{t("No Hellevator fights recorded yet.")}</Empty>
        ) : (
          fights.map((f, i) => (
            <div className="row" key={i}>
              <span style={{ color: f.won === true ? "#30D158" : "#FF453A" }}>●</span> {f.won === true ? t("Won") : t("Lost")} {formatDateTime(f.at)}
            </div>
          ))
        )}
      </Card>
      {(view.daily_reward_today === true || view.daily_reward_yesterday === true) && <Card>{t("A daily reward is waiting to be claimed.")}</Card>}
    </div>
  );
}

// Health low enough to run from the next fight: red running into orange.
const FLEEING_HEALTH = "linear-gradient(90deg, #FF453A, #FF9F0A)";

function LegendaryPanel() {
  const t = useT();
  const { reply } = usePolled("get_legendary_dungeon_view", 10_000);
  const now = useNow(60_000);
  const view = reply;
  if (!view) return <Card>{t("Loading…")}</Card>;
  const marks = healthMarks(view);
  const unknown = view.theme == null || view.status === "unknown";
  const ends = timeMs(view.ends);
  const left = eventCountdown(ends, now);
  const calculator = view.calculator ?? null;
  const floor = view.floor ?? 0;
  const maxFloor = view.max_floor ?? 0;
  const haul = view.haul ?? {};
  const theme = view.theme_id == null ? "" : artUrl(`ld/themes/${view.theme_id}`);
  return (
    <div className="rows" data-event="legendary_dungeon">
      <Card title={t("Legendary Dungeon")} badge={view.theme != null ? <Badge>{splitDungeonWords(view.theme)}</Badge> : undefined}>
        <div data-ld-head="" style={{ position: "relative" }}>
          {theme !== "" && (
            // The theme behind the head, fainter while a run is on so the run's own lines stand out.
            <span
              data-ld-backdrop=""
              aria-hidden="true"
              style={{
                position: "absolute", inset: 0, pointerEvents: "none", borderRadius: "inherit",
                background: `url("${theme}") center / cover no-repeat`, opacity: marks.inRun ? 0.12 : 0.3,
              }}
            />
          )}
          <div className="row" style={{ position: "relative" }}>
            {marks.inRun && <span data-ld-flame="" style={{ color: "#FF6B2C" }}><Glyph name="fire" /></span>}
            <FloatyIcon picture={view.theme_id == null ? "" : `ld/themes/${view.theme_id}`} icon="castle" />
            {marks.inRun && <span data-ld-flame="" style={{ color: "#FF6B2C" }}><Glyph name="fire" /></span>}
            {marks.inRun && (
              <span>
                {t("Floor")} {formatNumber(floor)}
                {maxFloor > 0 && ` / ${formatNumber(maxFloor)}`}
              </span>
            )}
            <span style={unknown ? { color: "#FF9F0A" } : undefined}>
              {unknown && "⚠ "}
              {t(view.next_action ?? "")}
            </span>
          </div>
          {(view.closes != null || ends !== null) && (
            <div className="row" style={{ position: "relative" }}>
              {view.closes != null ? t("Closes") : t("Ends")} {formatDateTime(view.closes ?? view.ends)}
              {left !== null && (
                <span data-countdown="">
                  {t("new runs until")}: {left}
                </span>
              )}
            </div>
          )}
        </div>
      </Card>
      {marks.inRun && (
        <Card title={t("Health")}>
          <div className="row">
            {formatNumber(view.hp)} / {formatNumber(view.max_hp)}
            {view.healing_percent != null && ` · ${t("healing")} ${formatNumber(view.healing_percent)}%`}
          </div>
          <div className="marked-bar">
            <Bar percent={marks.health} colour={view.would_flee === true ? FLEEING_HEALTH : "#30D158"} />
            {marks.flee > 0 && (
              <span className="bar-mark" data-flee-mark="" style={{ left: `${marks.flee}%` }} title={`${t("Runs below")} ${formatNumber(view.escape_hp_percent)}%`} />
            )}
          </div>
          <p>
            {t("Runs from a fight below")} {formatNumber(view.escape_hp_percent)}% ({formatNumber(view.flee_below_hp)})
          </p>
          {floor > 0 && (
            <div>
              {formatNumber(floor)} / 100{maxFloor > floor && ` · ${t("best")} ${formatNumber(maxFloor)}`}
              <div className="marked-bar skull-bar">
                <Bar percent={Math.min(100, floor)} />
                {bossSkulls(floor).map(({ mark, picture }) => (
                  <span key={mark} className="bar-skull" data-boss-mark={mark} style={{ left: `${mark}%` }}>
                    <Art path={picture} size={18} title={`${t("Boss")} ${formatNumber(mark)}`} />
                  </span>
                ))}
              </div>
            </div>
          )}
        </Card>
      )}
      {calculator && (
        <Card title={t("Dungeon calculator")} badge={<Badge>{calculator.on === true ? t("decides") : t("off: fixed numbers decide")}</Badge>}>
          <div className="row">
            {FACTOR_LABELS.map(([kind, label]) => {
              const chip = factorChip(kind, calculator[kind] ?? 0);
              return chip && (
                <span key={kind} className={`badge tone-${chip.tone}`} data-chip={kind}>
                  {t(label)} {chip.text}
                </span>
              );
            })}
          </div>
          <CalculatorDetails calculator={calculator} />
        </Card>
      )}
      {marks.inRun && (
        <div className="tiles">
          <Tile label={t("Keys")} value={formatNumber(view.keys)} />
          <Tile label={t("Health")} value={`${formatNumber(Math.round(marks.health))}%`} colour={view.would_flee === true ? "#FF453A" : undefined} />
          <Tile label={t("Blessings")} value={formatNumber((view.blessings ?? []).length)} />
          <Tile label={t("Curses")} value={formatNumber((view.curses ?? []).length)} />
        </div>
      )}
      {(view.doors ?? []).length > 0 && (
        <Card title={t("The way on")}>
          <div className="row">
            {(view.doors ?? []).map((door) => (
              <div key={door.position ?? 0} className={`tile ${door.would_take === true ? "highlight" : ""}`} data-door={doorPicture(door.typ_id)}>
                <Art path={`ld/doors/${doorPicture(door.typ_id)}`} />
                <span>{splitDungeonWords(door.typ ?? "")}</span>
                {door.trap_id != null && <Art path={`ld/traps/${door.trap_id}`} size={28} title={door.trap ?? undefined} />}
                {(door.keys_needed ?? 0) > 0 && (
                  <span style={door.affordable === false ? { color: "#FF453A" } : undefined}>
                    {formatNumber(door.keys_needed)} {door.keys_needed === 1 ? t("key") : t("keys")}
                    {door.affordable === false && ` — ${t("cannot be paid for")}`}
                  </span>
                )}
                {door.trap != null && door.trap !== "" && <span>{t("Trapped")}: {door.trap}</span>}
                {(door.keys_needed ?? 0) <= 0 && (door.trap == null || door.trap === "") && <span>{t("No cost, no trap")}</span>}
                {door.would_take === true && <Badge tone="green">{t("Taking this one")}</Badge>}
              </div>
            ))}
          </div>
        </Card>
      )}
      {(view.room != null || view.encounter != null) && (
        <Card title={t("In the room")} badge={view.would_flee === true ? <Badge tone="amber">{t("Running from this one")}</Badge> : undefined}>
          <div className="row">
            <FloatyIcon picture={view.monster_id == null ? "" : `monsters/monster${view.monster_id}`} icon="sword" />
            <span>
              {view.room || t("Unknown")}
              {view.encounter != null && ` — ${view.encounter}`}
            </span>
          </div>
        </Card>
      )}
      {(["blessings", "curses"] as const).map((key) =>
        (view[key] ?? []).length > 0 ? (
          <Card key={key} title={t(key === "blessings" ? "Blessings" : "Curses")}>
            {(view[key] ?? []).map((effect, i) => (
              <div key={i} className="row">
                <Art path={`ld/effects/${effect.typ_id ?? 0}`} size={28} />
                <span>{splitDungeonWords(effect.typ ?? "")}</span>
                {(effect.strength ?? 0) > 0 && <span>+{formatNumber(effect.strength)} ·</span>}
                <span>
                  {formatNumber(effect.remaining_uses)}/{formatNumber(effect.max_uses)}
                </span>
                {(effect.max_uses ?? 0) > 0 && (
                  <div style={{ width: 80 }}>
                    <Bar percent={((effect.remaining_uses ?? 0) / (effect.max_uses ?? 0)) * 100} />
                  </div>
                )}
              </div>
            ))}
          </Card>
        ) : null,
      )}
      {(view.gems ?? []).length > 0 && (
        <Card title={t("Gems of Fate")}>
          {(view.gems ?? []).map((gem, i) => (
            <div key={i} className="row">
              <Art path={`ld/gems/${gem.typ_id ?? 0}`} size={28} />
              <span>{splitDungeonWords(gem.typ ?? "")}</span>
              {(gem.advantage ?? "") !== "" && (
                <span style={{ color: "#30D158" }} data-gem-effect="advantage">
                  + {t(gemEffectLabel(gem.advantage ?? ""))}
                  {(gem.advantage_pwr ?? 0) > 0 && ` ${formatNumber(gem.advantage_pwr)}%`}
                </span>
              )}
              {(gem.disadvantage ?? "") !== "" && (
                <span style={{ color: "#FF453A" }} data-gem-effect="disadvantage">
                  − {t(gemEffectLabel(gem.disadvantage ?? ""))}
                  {(gem.disadvantage_pwr ?? 0) > 0 && ` ${formatNumber(gem.disadvantage_pwr)}%`}
                </span>
              )}
            </div>
          ))}
        </Card>
      )}
      {(view.heal_cost ?? 0) > 0 && (
        <Card title={t("Reviving costs mushrooms")} badge={<Badge>{view.would_revive === true ? t("Would revive") : t("Waiting it out")}</Badge>}>
          <span>
            {t("Next revive")}: {formatNumber(view.heal_cost)} · {t("this run has spent")} {formatNumber(view.revive_spent)}{" "}
            {(view.revive_budget ?? 0) > 0 ? `${t("of")} ${formatNumber(view.revive_budget)}` : t("(no per-run cap)")}
          </span>
        </Card>
      )}
      <Card title={marks.inRun ? t("Found") : t("Over the whole event")}>
        <div className="tiles">
          {marks.inRun ? (
            <>
              <Tile label={t("Items")} value={formatNumber(haul.items_found)} />
              <Tile label={t("Epics")} value={formatNumber(haul.epics_found)} />
              <Tile label={t("Keys")} value={formatNumber(haul.keys_found)} />
              <Tile label={t("Silver")} value={formatNumber(haul.silver_found)} />
              <Tile label={t("Attempts")} value={formatNumber(haul.attempts)} />
            </>
          ) : (
            <>
              <Tile label={t("legendaries")} value={formatNumber(haul.total_legendaries)} />
              <Tile label={t("epics")} value={formatNumber(haul.total_epics)} />
              <Tile label={t("enemies defeated")} value={formatNumber(haul.total_enemies)} />
              <Tile label={t("gold")} value={formatNumber(haul.total_gold)} />
              <Tile label={t("attempts")} value={formatNumber(haul.attempts)} />
            </>
          )}
        </div>
        {marks.inRun ? (
          <p className="tile-hint">
            {t("Over the whole event")}: {formatNumber(haul.total_legendaries)} {t(countWord(haul.total_legendaries, "legendary", "legendaries"))}, {formatNumber(haul.total_epics)} {t(countWord(haul.total_epics, "epic", "epics"))}, {formatNumber(haul.total_enemies)}{" "}
            {t("enemies defeated")}, {formatNumber(haul.total_gold)} {t("gold")}
            {(haul.best_run_attempts ?? 0) > 0 && `, ${t("best run")} ${formatNumber(haul.best_run_attempts)} ${t(countWord(haul.best_run_attempts, "attempt", "attempts"))}`}
          </p>
        ) : (
          <p className="tile-hint">
            {(haul.best_run_attempts ?? 0) > 0 ? `${t("best run:")} ${formatNumber(haul.best_run_attempts)} ${t(countWord(haul.best_run_attempts, "attempt", "attempts"))}` : t("No run has been made yet.")} ·{" "}
            {t("The numbers of a run appear here as soon as one is under way.")}
          </p>
        )}
      </Card>
      <div className="row">
        {(
          [
            ["Automation", view.automating],
            ["Mushrooms for revives", view.use_mushrooms],
            ["Buying blessings", view.buy_blessings],
            ["Buying curses", view.buy_curses],
          ] as const
        ).map(([label, on]) => (
          <span key={label} className={`badge ${on === true ? "tone-green" : ""}`}>
            {t(label)}: {on === true ? t("on") : t("off")}
          </span>
        ))}
      </div>
    </div>
  );
}

type Calculator = NonNullable<NonNullable<Reply<"get_legendary_dungeon_view">>["calculator"]>;

function CalculatorDetails({ calculator }: { calculator: Calculator }) {
  const t = useT();
  const decision = calculator.decision ?? null;
  const here = calculator.here ?? null;
  const bands = calculator.bands ?? [];
  return (
    <>
      {decision && (
        <div className="rows">
          <strong>{t("Last decision")}</strong>
          <span style={{ fontWeight: decision.kaempfen === true ? 700 : 400 }}>
            {t("Fight")}: {decimal(decision.verlust_kampf ?? 0)}
            {(decision.schluessel_wert ?? 0) > 0 && ` − ${t("value of a key")} ${decimal(decision.schluessel_wert ?? 0)}`}
            {(decision.tod_kampf ?? 0) > 0 && ` · ${t("risk of dying")} ${formatNumber(Math.round((decision.tod_kampf ?? 0) * 100))} %`}
          </span>
          <span style={{ fontWeight: decision.kaempfen === true ? 400 : 700 }}>
            {t("Flee")}: {decimal(decision.verlust_flucht ?? 0)}
            {(decision.tod_flucht ?? 0) > 0 && ` · ${t("risk of dying")} ${formatNumber(Math.round((decision.tod_flucht ?? 0) * 100))} %`}
          </span>
          <span>
            {t("at")} {formatNumber(Math.round(decision.lp ?? 0))} % {t("health")} → {decision.kaempfen === true ? t("Fight") : t("Flee")}
          </span>
        </div>
      )}
      {here && (
        <div className="tiles">
          <Tile label={t("A fight costs")} value={decimal(here.kampf)} />
          <Tile label={t("A flight fails")} value={`${formatNumber(Math.round((here.flucht_fehl ?? 0) * 100))} %`} />
          <Tile label={t("A flight costs")} value={decimal(here.flucht)} />
          <Tile label={(here.etagen_bis_boss ?? 0) > 0 ? `${t("To the boss")} (${formatNumber(here.etagen_bis_boss)} ${t("floors")})` : t("The boss")} value={decimal(here.weg_bis_boss)} />
        </div>
      )}
      {calculator.reentry_at != null && (
        <p>
          {t("Back in at")} {calculatorPercent(calculator.reentry_at)}{calculator.reentry_when != null && ` · ${formatDateTime(calculator.reentry_when)}`}
        </p>
      )}
      {bands.length > 0 && (
        <table className="grid">
          <thead>
            <tr>
              <th>{t("Floors")}</th>
              <th>{t("Fight")}</th>
              <th>{t("Boss")}</th>
              <th>{t("Flight fails")}</th>
              <th>{t("Flight costs")}</th>
            </tr>
          </thead>
          <tbody>
            {bands.map((b) => {
              const at = here?.etage ?? 0;
              const current = here !== null && at >= (b.from ?? 0) && at <= (b.to ?? 0);
              return (
                <tr key={`${b.from ?? 0}-${b.to ?? 0}`} className={current ? "highlight" : undefined}>
                  <td>
                    {formatNumber(b.from)}–{formatNumber(b.to)}
                  </td>
                  <td>
                    {decimal(b.fight)} ({formatNumber(b.fights_seen)})
                  </td>
                  <td>
                    {decimal(b.boss)} ({formatNumber(b.bosses_seen)})
                  </td>
                  <td>
                    {formatNumber(Math.round((b.flee_fails ?? 0) * 100))} % ({formatNumber(b.flees_seen)})
                  </td>
                  <td>{decimal(b.flee_cost)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <p className="tile-hint">{t("In brackets: fights and flights this install has measured itself. The rest is the starting value, which counts like five fights.")}</p>
    </>
  );
}

function WorldBossPanel() {
  const t = useT();
  const state = useGameState();
  const auto = useServerData((s) => (s.botConfig as Json).auto_world_boss === true);
  const boss = state?.world_boss ?? {};
  const battle = boss.battle ?? null;
  const projectile = boss.projectile ?? null;
  const ammo = projectile?.amount ?? 0;
  const catapult = boss.catapult ?? null;
  const upgrades = catapult?.upgrades ?? [];
  const daily = boss.available_daily_chests ?? null;
  const waiting = chestsWaiting(daily, boss.battle_reward_chests ?? 0);
  const weak = battle?.weak_point ?? null;
  const segment = boss.current_segment ?? "";
  return (
    <div className="rows" data-event="world_boss">
      <Card title={t("World Boss")} badge={<Badge tone={auto ? "green" : undefined}>{auto ? t("Automation ON") : t("Automation OFF")}</Badge>}>
        {battle && (
          <span>
            {t("Boss")} #{formatNumber(battle.boss_nr)}
          </span>
        )}
        <p>{t("Catalysts are spent automatically to play the event as well as possible. Mushrooms are only used if you enable them.")}</p>
      </Card>
      <UpgradeShop />
      <div className="tiles">
        <Tile label={t("Catalysts")} value={formatNumber(boss.catalysts)} />
        <Tile label={t("Medals")} value={formatNumber(boss.medals)} />
        <Tile label={t("Your Rank")} value={`#${formatNumber(boss.rank)}`} />
        <Tile label={t("Ammunition")} value={formatNumber(ammo)} colour={ammo > 0 ? "#30D158" : "#FF453A"} hint={ammo > 0 ? gameName(projectile?.typ) : t("Out: buying more")} />
      </div>
      <Card title={t("Catapult")} badge={<Badge>{catapult ? t("Built") : t("Building…")}</Badge>}>
        {catapult ? (
          <>
            <span>
              {t("Upgrade slots")}: {formatNumber(upgrades.filter((u) => u != null).length)}/4
            </span>
            <div className="tiles">
              {[0, 1, 2, 3].map((i) => {
                const u = upgrades[i] ?? null;
                return <Tile key={i} label={u ? gameName(u.typ) : t("Empty")} value={u ? `+${formatNumber(u.effect_val)} · x${formatNumber(u.amount)}` : ""} />;
              })}
            </div>
          </>
        ) : (
          <p>{t("No catapult yet: the bot builds one automatically. Upgrades unlock once it's up.")}</p>
        )}
      </Card>
      <Card title={t("Targeting")} badge={<Badge>{weak !== null && weak === segment ? t("On the weak point") : t("Re-aiming…")}</Badge>}>
        {["Top", "Middle", "Bottom"].map((row) => (
          <div key={row} className={`row ${row === weak ? "highlight" : ""}`}>
            {t(row)}
            {row === weak && <Badge tone="green">{t("Weak point")}</Badge>}
            {row === weak && battle?.weak_point_hit === true && <Badge>{t("Already hit")}</Badge>}
            {row === segment && <Badge>{t("Aiming at")}</Badge>}
          </div>
        ))}
        <p className="tile-hint">{t("The bot automatically re-aims at the weak point for bonus damage.")}</p>
      </Card>
      <Card title={t("Your Output")}>
        <div className="tiles">
          <Tile label={t("Damage / attack")} value={formatNumber(boss.damage_per_attack)} />
          <Tile label={t("Damage / hour")} value={formatNumber(boss.damage_per_hour)} />
          <Tile label={t("Loot / hour")} value={formatNumber(boss.loot_per_hour)} />
          <Tile label={t("Comparative")} value={formatNumber(boss.damage_comparative)} />
        </div>
      </Card>
      <Card title={t("Chests")} badge={<span>{waiting > 0 ? `${formatNumber(waiting)} ${t("waiting: collecting automatically")}` : t("All collected")}</span>}>
        {waiting === 0 ? (
          <p>{t("Nothing to collect right now: the bot grabs chests as soon as they unlock.")}</p>
        ) : (
          <div className="row">
            {(boss.battle_reward_chests ?? 0) > 0 && (
              <Badge>
                {t("Battle rewards")}: {formatNumber(boss.battle_reward_chests)}
              </Badge>
            )}
            {Object.entries(daily ?? {})
              .filter(([, n]) => (n ?? 0) > 0)
              .map(([name, n]) => (
                <Badge key={name}>
                  {t(readableName(name))}: {formatNumber(n)}
                </Badge>
              ))}
          </div>
        )}
      </Card>
      {[boss.max_world_ranks, boss.max_international_ranks, boss.max_fighter_ranks].some((r) => r != null) && (
        <Card title={t("Rankings")}>
          <div className="tiles">
            <Tile label={t("World")} value={boss.max_world_ranks == null ? "-" : formatNumber(boss.max_world_ranks)} />
            <Tile label={t("International")} value={boss.max_international_ranks == null ? "-" : formatNumber(boss.max_international_ranks)} />
            <Tile label={t("Fighter")} value={boss.max_fighter_ranks == null ? "-" : formatNumber(boss.max_fighter_ranks)} />
          </div>
        </Card>
      )}
    </div>
  );
}

function UpgradeShop() {
  const t = useT();
  const index = useSelected();
  const polled = usePolled("get_world_boss_shop", 5_000);
  const shop = polled.reply;
  if (!shop) return null;
  const offers = shop.offers ?? [];
  const mushroomOnly = offers.filter((o) => o.costs_mushrooms === true).length;
  const slots = shop.slots ?? [];
  const reenable = async () => {
    if (index === null) return;
    try {
      await callCommand("clear_world_boss_upgrade_latch", { index });
    } catch {
      // The shop asked now shows the latch as it is.
    }
    // Asked through the poll, so its later answers keep replacing this one.
    polled.reload();
  };
  return (
    <Card title={t("Catapult Upgrade Shop")} testId="upgrade-shop">
      <div className="row">
        {formatNumber(shop.catalysts)} {t(countWord(shop.catalysts, "catalyst", "catalysts"))}
        {(shop.current_segment ?? "") !== "" && ` · ${t("aiming")} ${shop.current_segment}`}
        {shop.auto_upgrade_enabled !== true && <Badge>{t("Auto-upgrade off in settings")}</Badge>}
        {shop.upgrades_latched_off === true && (
          <>
            <Badge tone="red">{t("Safety latch: a purchase charged mushrooms")}</Badge>
            <button type="button" onClick={() => void reenable()}>
              {t("Re-enable")}
            </button>
          </>
        )}
      </div>
      <p>
        {t("Upgrades are paid in gold + catalysts up to and including level")} {formatNumber(shop.max_upgrade_level)}.{" "}
        {t("Past that the shop only offers the mushroom button, which the bot never presses.")}
        {mushroomOnly > 0 && ` ${formatNumber(mushroomOnly)} ${t("offer(s) below are past that point and are skipped.")}`}{" "}
        {shop.reroll_enabled === true
          ? t("When none of the three can be bought, the shop is rerolled for new goods.")
          : t("Shop rerolling is off, so an all-unbuyable shop will stay that way.")}
      </p>
      {slots.length > 0 && (
        <div className="rows">
          <span>{t("Installed on the catapult: compare these with the game to check the names")}</span>
          {slots.map((s) => (
            <span key={s.slot ?? 0}>
              {gameName(s.typ)} #{s.typ_id ?? 0} x{formatNumber(s.level)} +{formatNumber(s.effect_val)}
              {s.restriction != null && ` (${s.restriction})`}
            </span>
          ))}
        </div>
      )}
      {offers.length === 0 ? (
        <Empty>{t(emptyShopText(shop.joined === true))}</Empty>
      ) : (
        <table className="grid">
          <thead>
            <tr>
              <th>{t("Upgrade")}</th>
              <th>{t("Level")}</th>
              <th>{t("Cost")}</th>
              <th>{t("Segment")}</th>
              <th>{t("Bot")}</th>
            </tr>
          </thead>
          <tbody>
            {offers.map((o) => (
              <tr key={o.index ?? 0} style={o.costs_mushrooms === true ? { background: "rgba(255,69,58,0.12)" } : undefined}>
                <td>
                  {gameName(o.typ)} #{o.typ_id ?? 0} +{formatNumber(o.effect_val)}
                </td>
                <td>
                  {formatNumber(o.installed_level)} → {formatNumber(o.resulting_level)} (shop:{formatNumber(o.raw_shop_level)}/{formatNumber(o.max_level)})
                </td>
                <td>
                  {o.costs_mushrooms === true ? `⚠ ${t("MUSHROOMS ONLY")}` : `${t("gold + catalysts")} (raw ${formatNumber(o.price_gold)}/${formatNumber(o.price_mushrooms)})`}
                </td>
                <td>
                  {o.restriction == null ? t("any") : o.restriction}
                  {o.usable_for_current_aim !== true && ` (${t("not aimed")})`}
                </td>
                <td title={o.reason ?? ""}>{o.would_buy === true ? t("will buy") : (o.reason ?? "")}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Card>
  );
}
