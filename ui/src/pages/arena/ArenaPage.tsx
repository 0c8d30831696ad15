import { useEffect, useState } from "react";
import { callCommand, callCommandList, errorText, type Reply } from "../../lib/transport/commands";
import { countdown, countWord } from "../../lib/text/format";
import { formatNumber } from "../../lib/text/i18n";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { useToasts } from "../../lib/state/toasts";
import { albumGroups, albumItemPicture, calibrationText, decisionBadge, decisionCountdown, hofNamesView, ITEM_COLOURS, NO_OPPONENTS, opponentRows, purposeLabel, valueBar, type Album } from "./arena";
import { SOURCE_ICONS } from "../../lib/game/art";
import { ATTRIBUTES, gameCommand, list, num, str, timeMs, type Json } from "../../lib/game/common";
import { isListed, toggleListed, type OpponentList } from "./opponentLists";
import { useGameState, useMask, useNow, usePolled, useSelected, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Empty, Page, Portrait, Tile } from "../../components/parts";
import { settingsStore } from "../../lib/settings/settingsStore";
import { gameName } from "../../lib/text/names";
import { Glyph, symbol } from "../../components/Glyph";
import { ask } from "../../lib/state/questions";

const CLASS_COLOURS: Record<string, string> = { Warrior: "#FF453A", Mage: "#0A84FF", Scout: "#30D158" };
const SHORT = ["STR", "DEX", "INT", "CON", "LUC"];

/** Saves both opponent lists after toggling `name` on `which`. */
export function toggleOpponent(which: OpponentList, name: string): void {
  const { botConfig } = serverDataStore.getState();
  const { updateBotConfig } = settingsStore.getState();
  const config = botConfig as unknown as Json;
  const lists = toggleListed(
    { arena_favorite_chars: list<string>(config.arena_favorite_chars), arena_never_attack: list<string>(config.arena_never_attack) },
    which,
    name,
  );
  void updateBotConfig({ ...botConfig, ...lists });
}

export default function ArenaPage() {
  const t = useT();
  const mask = useMask();
  const state = useGameState();
  const index = useSelected();
  const config = useServerData((s) => s.botConfig as unknown as Json);
  const sendCommand = useServerData((s) => s.sendCommand);
  const addToast = useToasts((s) => s.addToast);
  const now = useNow();
  const serverStart = usePolled("get_server_start_view", 30_000, { enabled: config.server_start_enabled === true });
  const decision = usePolled("get_combat_decision", 4_000, { clearOnFailure: true });
  const calibration = usePolled("get_fight_calibration", 4_000, { clearOnFailure: true });
  const arena = state?.arena ?? null;
  const character = state?.character ?? {};
  const enemyIds = arena?.enemy_ids ?? [];
  const idsKey = JSON.stringify(enemyIds);
  const [opponents, setOpponents] = useState<Json[]>([]);
  const [loadingOpponents, setLoadingOpponents] = useState(false);

  const [odds, setOdds] = useState<{ rows: Json[] | null; busy: boolean; error: string }>({ rows: null, busy: false, error: "" });
  const resetCalibration = async () => {
    if (index === null || !(await ask(t("Forget the fights recorded for this character? The preview is marked afresh from the next fight."), { yes: "Forget them", danger: true }))) return;
    try {
      await callCommand("reset_fight_calibration", { index });
      calibration.reload();
    } catch (error) {
      addToast(errorText(error), "error");
    }
  };
  // 1,000 simulated fights against each opponent: only on request, the session waits meanwhile.
  const simulateOdds = async () => {
    if (index === null) return;
    setOdds({ rows: null, busy: true, error: "" });
    try {
      setOdds({ rows: await callCommandList<Json>("simulate_arena_winrates", { index }), busy: false, error: "" });
    } catch (error) {
      setOdds({ rows: null, busy: false, error: errorText(error) });
    }
  };
  const loadOpponents = async () => {
    if (index === null) return;
    setLoadingOpponents(true);
    try {
      setOpponents(await callCommandList("get_arena_opponents", { index }));
    } catch {
      // The last list stays.
    } finally {
      setLoadingOpponents(false);
    }
  };
  useEffect(() => {
    setOpponents([]);
    if (enemyIds.some((id) => id !== 0)) void loadOpponents();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [index, idsKey]);

  if (!arena) {
    return (
      <Page id="arena" title={t("Arena & Scrapbook")}>
        <Empty>{t("No arena data")}</Empty>
      </Page>
    );
  }
  const nextFree = timeMs(arena.next_free_fight);
  const ready = nextFree === null || nextFree <= now;
  const view = serverStart.reply ?? null;
  const heldBack = config.server_start_enabled === true && view?.enabled === true && (view.held_back ?? []).includes("arena");
  const fights = arena.fights_for_xp ?? 0;
  const basis = character.attribute_basis ?? {};
  const additions = character.attribute_additions ?? {};
  const rows = opponentRows(enemyIds, opponents);
  const album = character.scrapbook ?? null;

  return (
    <Page
      id="arena"
      title={t("Arena & Scrapbook")}
      extra={heldBack ? <Badge tone="amber">{t("Held back by Server Start")}</Badge> : ready ? <Badge tone="green"><span className="pulse">●</span> {t("Ready")}</Badge> : <Badge>{t("On Cooldown")}</Badge>}
    >
      {heldBack && view && (
        <Card>
          <p>{t("The server-start opening is holding the arena back ({phase} phase).").replace("{phase}", t(view.phase_label ?? ""))}</p>
          {(view.blocking ?? "") !== "" && <p>{view.blocking}</p>}
          <p>{t("It moves on by itself once that is reached. If this character is already past the start of its server, switch the opening off under Settings > Server Start.")}</p>
        </Card>
      )}
      <DecisionCard decision={decision.reply ?? null} calibration={calibration.reply ?? null} nowSec={now / 1000} onResetCalibration={resetCalibration} />
      <Card title={mask(character.name) || t("Unknown")}>
        <div className="row">
          <Portrait portrait={character.portrait} race={character.race} charClass={character.class} size={40} />
          <span>
            Lv {formatNumber(character.level)} · {t(gameName(character.class))} · {t("Rank")} #{formatNumber(character.rank)}
          </span>
          <span>
            {t("Honor")}: {formatNumber(character.honor)} · {t("XP Fights")}: {formatNumber(fights)}/10
          </span>
          <button type="button" onClick={() => void sendCommand(gameCommand("CheckArena"))}>
            {t("Refresh")}
          </button>
        </div>
        <Bar percent={Math.min((fights / 10) * 100, 100)} colour={fights >= 10 ? "#30D158" : "#FFD60A"} />
        {!ready && nextFree !== null && (
          <span>
            {t("Next free fight")}: {countdown(nextFree, now)}
          </span>
        )}
      </Card>
      <Card title={t("Your Battle Stats")}>
        <div className="tiles">
          {ATTRIBUTES.map((a, i) => (
            <Tile key={a} label={SHORT[i]} value={formatNumber((basis[a] ?? 0) + (additions[a] ?? 0))} />
          ))}
          <Tile label={t("Armor")} value={formatNumber(character.armor)} />
          <Tile label={t("Min Dmg")} value={formatNumber(character.min_damage)} />
          <Tile label={t("Max Dmg")} value={formatNumber(character.max_damage)} />
          <Tile label={t("Rank")} value={`#${formatNumber(character.rank)}`} />
        </div>
      </Card>
      <Card
        title={t("Arena Opponents")}
        badge={
          <span className="row">
            <button type="button" onClick={() => void loadOpponents()}>
              {loadingOpponents ? t("Loading…") : t("Refresh")}
            </button>
            {rows.length > 0 && (
              <button type="button" data-simulate-odds="" disabled={odds.busy} onClick={() => void simulateOdds()}>
                {odds.busy ? t("Simulating…") : t("Simulate the odds")}
              </button>
            )}
          </span>
        }
      >
        {rows.length === 0 ? (
          <Empty>{t(NO_OPPONENTS)}</Empty>
        ) : (
          rows.map((row, n) => (
            <div key={row.id} className="row" style={{ borderLeft: `3px solid ${row.colour}` }} data-opponent={row.id}>
              {row.entry ? (
                <>
                  <Portrait portrait={row.entry.portrait} race={row.entry.race} charClass={row.entry.class} size={32} />
                  <strong>{mask(row.entry.name)}</strong>
                  <span style={{ color: CLASS_COLOURS[str(row.entry.class)] }}>
                    Lv {formatNumber(row.entry.level)} · {t(gameName(row.entry.class))}
                  </span>
                  {str(row.entry.guild) !== "" && <span>· {mask(row.entry.guild, "guild")}</span>}
                  <span>{formatNumber(row.entry.honor)}</span>
                  {oddsFor(odds.rows, row.entry) !== null && (
                    <Badge>
                      {formatNumber(Math.round(oddsFor(odds.rows, row.entry)! * 100))}% {t("won in 1,000 simulated fights")}
                    </Badge>
                  )}
                </>
              ) : (
                <>
                  <strong>
                    {t("Opponent")} {formatNumber(n + 1)}
                  </strong>
                  <span>
                    {t("Player ID")}: {row.id}
                  </span>
                  <span>-</span>
                </>
              )}
            </div>
          ))
        )}
        {odds.error !== "" && <p className="warning">{odds.error}</p>}
        {odds.rows !== null && odds.rows.length === 0 && <p className="tile-hint">{t("No opponent could be looked up for a simulation.")}</p>}
      </Card>
      {album ? <Album album={album} fights={fights} ready={ready} autoScrapbook={config.auto_scrapbook === true} favourites={list<string>(config.arena_favorite_chars)} /> : (
        <Card title={t("Scrapbook not unlocked yet")}>
          <p>{t("Purchase it from the shop to start collecting items")}</p>
        </Card>
      )}
    </Page>
  );
}

/** The simulated share of won fights against one listed opponent, matched by name and level. */
function oddsFor(rows: Json[] | null, entry: Json): number | null {
  const row = rows?.find((r) => r.name === entry.name && num(r.level) === num(entry.level)) ?? rows?.find((r) => r.name === entry.name);
  return row && typeof row.win_ratio === "number" ? row.win_ratio : null;
}

function DecisionCard({
  decision,
  calibration,
  nowSec,
  onResetCalibration,
}: {
  decision: Reply<"get_combat_decision">;
  calibration: Reply<"get_fight_calibration"> | null;
  nowSec: number;
  onResetCalibration: () => Promise<void>;
}) {
  const t = useT();
  const mask = useMask();
  const candidates = decision?.candidates ?? [];
  const samples = calibration?.samples ?? 0;
  if (!decision) {
    return (
      <Card title={t("How the fight is chosen")}>
        <Empty>{t("Start the bot: the next combat cycle will show its reasoning here.")}</Empty>
      </Card>
    );
  }
  const left = decisionCountdown(decision.cooldown_until, nowSec);
  const largest = Math.max(0, ...candidates.map((c) => c.base ?? 0));
  const soft = (decision.soft_floor_pct ?? 0) / 100;
  const chosen = candidates.find((c) => c.chosen === true);
  const calibrated = calibration && samples > 0 ? calibrationText({ samples, bias: calibration.bias ?? 0, brier_before: calibration.brier_before ?? 0, brier_after: calibration.brier_after ?? 0 }) : null;
  const bySource = (source: string) => candidates.filter((c) => c.source === source).length;
  return (
    <Card title={t("How the fight is chosen")} badge={<Badge>{t(decisionBadge(decision.outcome))}{left !== null && ` · ${left}`}</Badge>}>
      <p>{decision.reason ?? ""}</p>
      {(decision.last_target ?? "") !== "" && (
        <p>
          {decision.last_won === true ? t("Just beat") : t("Just lost to")} {mask(decision.last_target)}
        </p>
      )}
      {(decision.order ?? []).length > 0 && (
        <p>
          {t("In this order")}:{" "}
          {(decision.order ?? [])
            .map((o) => t(purposeLabel(o)))
            .join(" › ")}
        </p>
      )}
      <div className="tiles">
        <Tile label={t("Arena")} value={formatNumber(bySource("Arena"))} />
        <Tile label={t("Crawled pool")} value={formatNumber(bySource("Pool"))} />
        <Tile label={t("Hall of Fame")} value={formatNumber(bySource("Hall of Fame"))} />
      </div>
      <p className="legend" data-legend="">
        <span style={{ color: "#BF5AF2" }}>■</span> {t("Items")} <span style={{ color: "#0A84FF" }}>■</span> {t("Daily XP")}{" "}
        <span style={{ color: "#FF9F0A" }}>■</span> {t("Rank")} · {t("Dimmed = the part the odds take away")}
      </p>
      <div className="rows">
        {candidates.map((c, i) => {
          const bar = valueBar(c, largest);
          const rejected = c.rejected != null;
          const faded = rejected ? 0.45 : soft > 0 && (c.win_chance ?? 0) < soft ? 0.75 : 1;
          return (
            <div key={i} className="row" style={{ opacity: faded, outline: c.chosen === true ? "1px solid #30D158" : undefined }} data-candidate={c.name ?? ""}>
              <span data-source={c.source ?? ""}>{symbol(SOURCE_ICONS[c.source ?? ""] ?? "⚔")}</span>
              <span>{mask(c.name)}</span>
              {(c.level ?? 0) > 0 && <span>Lv. {formatNumber(c.level)}</span>}
              {(c.band ?? "") !== "" && <Badge>{t(purposeLabel(c.band))}</Badge>}
              {c.favourite === true && <span>★</span>}
              {(c.missing ?? 0) > 0 && <span><Glyph name="book" /> {formatNumber(c.missing)}</span>}
              {(c.rank_gain ?? 0) > 0 && <span>+{formatNumber(c.rank_gain)}</span>}
              <span>{formatNumber(Math.round((c.win_chance ?? 0) * 100))}%</span>
              <div className="bar" style={{ flex: "1 1 120px" }} data-width={bar.width} data-dimmed={bar.dimmed}>
                <div style={{ width: `${bar.width * 100}%`, height: "100%", display: "flex", position: "relative" }}>
                  {bar.parts.map((p) => (
                    <div key={p.key} style={{ width: `${p.share * 100}%`, background: p.key === "item" ? "#BF5AF2" : p.key === "xp" ? "#0A84FF" : "#FF9F0A" }} />
                  ))}
                  <div style={{ position: "absolute", right: 0, top: 0, bottom: 0, width: `${bar.dimmed * 100}%`, background: "rgba(0,0,0,0.55)" }} />
                </div>
              </div>
              {rejected && (
                <span className="tile-hint">
                  {t("Skipped:")} {c.rejected ?? ""}
                </span>
              )}
            </div>
          );
        })}
      </div>
      <div className="tiles">
        <Tile label={t("Considered")} value={formatNumber(decision.considered)} />
        <Tile label={t("Pool")} value={formatNumber(decision.pool_size)} />
        <Tile label={t("Free XP fights")} value={`${formatNumber(decision.xp_fights_left)}/10`} />
        {decision.paying_mushroom === true ? <Tile label={t("Mushroom floor")} value={`${formatNumber(decision.floor_pct)}%`} /> : <Tile label={t("Free fight")} value={t("no floor")} />}
      </div>
      {calibrated && (
        <div>
          <strong>{t("The preview, marked against what happened")}</strong>
          <p>
            {formatNumber(samples)} {t("fights recorded")}, {t(calibrated.bias)}
            {calibrated.percent !== null && ` ${formatNumber(calibrated.percent)}%`}
          </p>
          <p>{t(calibrated.advice)}</p>
          <button type="button" data-reset-calibration="" onClick={() => void onResetCalibration()}>
            {t("Start the record over")}
          </button>
        </div>
      )}
      {(decision.revived ?? 0) > 0 && (
        <p>
          {t("Back in the pool after we outgrew them:")} {formatNumber(decision.revived)}
        </p>
      )}
      {chosen && (chosen.base ?? 0) > 0 && (
        <p className="tile-hint">
          Value = (items x {formatNumber(decision.weight_item)} + XP x {formatNumber(decision.weight_xp)} + rank x {formatNumber(decision.weight_rank)}) x win chance
        </p>
      )}
    </Card>
  );
}

function Album({ album, fights, ready, autoScrapbook, favourites }: { album: Album; fights: number; ready: boolean; autoScrapbook: boolean; favourites: string[] }) {
  const t = useT();
  const items = album.items ?? [];
  const monsters = album.monster ?? [];
  return (
    <>
      <Card title={t("Scrapbook Collection")} badge={<Badge>{formatNumber(items.length + monsters.length)}</Badge>}>
        <div className="tiles">
          <Tile label={t("Items")} value={formatNumber(items.length)} />
          <Tile label={t("Monsters")} value={formatNumber(monsters.length)} />
          <Tile label={t("Total")} value={formatNumber(items.length + monsters.length)} />
          <Tile label={t("XP Wins")} value={`${formatNumber(fights)}/10`} />
          <Tile label={t("Auto Scrapbook")} value={autoScrapbook ? t("Enabled") : t("Disabled")} hint={t("Fight for missing scrapbook items")} />
        </div>
        <p>
          {fights >= 10 ? t("XP wins complete: scrapbook mode active") : `${t("Fighting for XP")} (${formatNumber(fights)}/10 ${t("wins")})`} ·{" "}
          {ready ? t("Arena fight available") : t("Arena on cooldown")}
        </p>
      </Card>
      <ScrapbookScans favourites={favourites} />
      <CollectedNames />
      {monsters.length > 0 && (
        <Card title={t("Monsters Discovered")}>
          <div className="row">
            {monsters.slice(0, 80).map((id, i) => (
              <Art key={i} path={`monsters/monster${id}`} fallback={`#${id}`} size={32} title={`Monster #${id}`} />
            ))}
            {monsters.length > 80 && <span>+{formatNumber(monsters.length - 80)} more</span>}
          </div>
        </Card>
      )}
      <Card title={t("Collected Items")}>
        {items.length === 0 ? (
          <Empty>{t("No items collected yet. Fight arena opponents to fill your scrapbook.")}</Empty>
        ) : (
          albumGroups(items).map((group) => (
            <div key={group.kind}>
              <strong>
                {t(group.kind)} · {formatNumber(group.items.length)} {t(countWord(group.items.length, "item", "items"))}
              </strong>
              <div className="row">
                {group.items.map((item, i) => (
                  <span key={i} style={{ border: `1px solid ${ITEM_COLOURS[item.color ?? 0] ?? "#8e8e93"}`, borderRadius: 6 }} title={`#${item.model_id ?? 0} ${(item.class ?? "") || t("Any")}`}>
                    <Art path={albumItemPicture(item)} size={32} />
                  </span>
                ))}
              </div>
            </div>
          ))
        )}
      </Card>
    </>
  );
}

function ScrapbookScans({ favourites }: { favourites: string[] }) {
  const t = useT();
  const mask = useMask();
  const index = useSelected();
  const [failure, setFailure] = useState("");
  const [resetting, setResetting] = useState(false);
  const polled = usePolled("get_scrapbook_targets", 10_000, { clearOnFailure: true });
  const summary = polled.reply ?? null;
  const targets = summary?.targets ?? [];
  const rescan = async () => {
    if (index === null) return;
    setResetting(true);
    setFailure("");
    try {
      await callCommand("reset_scrapbook_cache", { index });
      polled.reload();
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setResetting(false);
    }
  };
  const total = summary?.total ?? 0;
  return (
    <Card
      title={t("Scrapbook Scans")}
      badge={
        <button type="button" title={t("Forget all scanned players and rescan the Hall of Fame from the start")} className={resetting ? "spinning" : undefined} onClick={() => void rescan()}>
          {t("Rescan from start")}
        </button>
      }
    >
      <span>
        {summary
          ? `${formatNumber(summary.shown)}/${formatNumber(summary.with_items)} ${t("with new items")}, ${formatNumber(summary.in_range)} ${t("in your level range")}, ${formatNumber(total)} ${t("cached")}`
          : `${formatNumber(targets.length)} ${t("with new items")}`}
      </span>
      {(failure || polled.error) !== "" && <div className="warning-box">{failure || polled.error}</div>}
      {targets.length === 0 ? (
        <Empty>
          {total > 0 && (summary?.in_range ?? 0) === 0
            ? t("Everything scanned so far is outside your level range. The crawler is walking the Hall of Fame toward players you can actually fight. That is normal on a fresh character.")
            : !summary || total === 0
              ? t("No players scanned yet: the crawler fills this in as it works.")
              : t("No scanned player has items you're missing.")}
        </Empty>
      ) : (
        <div className="rows" style={{ maxHeight: 320, overflow: "auto" }}>
          {targets.map((target) => {
            const name = target.name ?? "";
            const favourite = isListed(favourites, name);
            return (
              <div key={name} className="row" style={target.failed === true ? { background: "rgba(255,69,58,0.12)" } : undefined}>
                {target.failed === true && <span title={t("Too strong: skipped")}><Glyph name="ban" /></span>}
                <span>{mask(name)}</span>
                <span>Lv {formatNumber(target.level)}</span>
                <span style={(target.missing ?? 0) > 0 ? { color: "#30D158" } : undefined}>{formatNumber(target.missing)}</span>
                <span>
                  /{formatNumber(target.total_items)} {t("new")}
                </span>
                <button type="button" title={t("Attack this player first")} onClick={() => toggleOpponent("arena_favorite_chars", name)}>
                  {favourite ? "★" : "☆"}
                </button>
              </div>
            );
          })}
        </div>
      )}
    </Card>
  );
}

/** The Hall-of-Fame names the bot's name sweep has written down for this character. */
function CollectedNames() {
  const t = useT();
  const mask = useMask();
  const index = useSelected();
  const [text, setText] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState("");
  useEffect(() => {
    setText(null);
    setFailure("");
  }, [index]);
  const run = async (work: (at: number) => Promise<string>) => {
    if (index === null || busy) return;
    setBusy(true);
    setFailure("");
    try {
      const next = await work(index);
      // A reply for a character no longer selected is dropped.
      if (serverDataStore.getState().selectedCharacter === index) setText(next);
    } catch (error) {
      if (serverDataStore.getState().selectedCharacter === index) setFailure(errorText(error));
    } finally {
      setBusy(false);
    }
  };
  const load = () => run(async (at) => str(await callCommand("get_hof_names", { index: at })));
  const clear = async () => {
    if (!(await ask(t("Delete the names collected for this character? The next sweep of the Hall of Fame writes them down again."), { yes: "Delete", danger: true }))) return;
    void run(async (at) => {
      await callCommand("clear_hof_names", { index: at });
      return "";
    });
  };
  const view = text === null ? null : hofNamesView(text);
  return (
    <Card
      title={t("Collected names")}
      testId="collected-names"
      badge={
        <span className="row">
          {view && <Badge>{formatNumber(view.count)}</Badge>}
          <button type="button" data-load-names="" disabled={busy} onClick={() => void load()}>
            {busy ? t("Loading…") : t("Load names")}
          </button>
          <button type="button" data-clear-names="" disabled={busy} onClick={() => void clear()}>
            {t("Clear names")}
          </button>
        </span>
      }
    >
      <p className="tile-hint">{t("Players the Hall-of-Fame sweep has written down for this character, newest first.")}</p>
      {failure !== "" && <div className="warning-box">{failure}</div>}
      {view &&
        (view.count === 0 ? (
          <Empty>{t("No names collected yet.")}</Empty>
        ) : (
          <>
            <span>
              {formatNumber(view.count)} {t(countWord(view.count, "name", "names"))}
            </span>
            <div className="rows" data-names="" style={{ maxHeight: 320, overflow: "auto" }}>
              {view.shown.map((name, i) => (
                <div key={i} className="row">
                  {mask(name)}
                </div>
              ))}
            </div>
            {view.leftOut > 0 && (
              <p className="tile-hint" data-left-out="">
                {formatNumber(view.leftOut)} {t("older names not shown")}
              </p>
            )}
          </>
        ))}
    </Card>
  );
}
