import { useEffect, useState } from "react";
import { monsterUrl } from "../../lib/game/art";
import { callCommand, callCommandList, errorText, type Reply, type ReplyRow } from "../../lib/transport/commands";
import { listedMonsters, loadDungeons } from "../../lib/game/gameData";
import { anyDungeonReached, chooseDungeon, dungeonChoice, hpColour, replayHealth, replayStepMs, simulationRequest } from "../../lib/game/hof";
import { useGameState, useGameTable, useMask, useSelected, useT } from "../../components/hooks";
import { Badge, Bar, Card, Page } from "../../components/parts";
import { gameName } from "../../lib/text/names";
import { Glyph } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";
import { countWord, fixedNumber } from "../../lib/text/format";

const TARGETS = [
  ["dungeon", "Dungeon"],
  ["tower", "Tower"],
  ["arena", "Arena (vs self)"],
  ["companions", "vs Companions"],
] as const;

export default function SimulationPage() {
  const t = useT();
  const mask = useMask();
  const index = useSelected();
  const state = useGameState();
  const [target, setTarget] = useState<string>("dungeon");
  const [companions, setCompanions] = useState(true);
  const [dungeons, setDungeons] = useState<ReadonlyArray<ReplyRow<"list_dungeons">>>([]);
  const table = useGameTable(loadDungeons);
  const [choice, setChoice] = useState<string | null>(null);
  const [floor, setFloor] = useState(0);
  const [result, setResult] = useState<Reply<"simulate_battle"> | null>(null);
  const [ratio, setRatio] = useState<number | null>(null);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState<"fight" | "ratio" | null>(null);
  const [shown, setShown] = useState(0);
  const [playing, setPlaying] = useState(false);

  useEffect(() => {
    if (index === null) return;
    let current = true;
    callCommandList("list_dungeons", { index }).then(
      (list) => current && setDungeons(list),
      () => current && setDungeons([]),
    );
    return () => {
      current = false;
    };
  }, [index]);

  const dungeon = chooseDungeon(dungeons, choice);
  const stages = dungeon?.stages ?? [];
  const stage = stages[Math.min(floor, Math.max(0, stages.length - 1))] ?? null;
  useEffect(() => {
    if (dungeon && dungeonChoice(dungeon) !== choice) {
      setChoice(dungeonChoice(dungeon));
      setFloor(0);
    }
  }, [dungeon, choice]);

  const rounds = result?.rounds ?? [];
  useEffect(() => {
    if (!playing) return;
    if (shown >= rounds.length) {
      setPlaying(false);
      return;
    }
    const timer = setTimeout(() => setShown((n) => n + 1), replayStepMs(rounds.length));
    return () => clearTimeout(timer);
  }, [playing, shown, rounds.length]);

  const request = () => simulationRequest(target, companions, target === "dungeon" ? dungeon : null, stage);
  const simulate = async () => {
    if (index === null || busy) return;
    setBusy("fight");
    setResult(null);
    setError("");
    setRatio(null);
    setShown(0);
    setPlaying(false);
    try {
      const reply = await callCommand("simulate_battle", { index, request: request() });
      setResult(reply);
      setShown((reply.rounds ?? []).length > 0 ? 1 : 0);
      setPlaying(true);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const winRatio = async () => {
    if (index === null || busy) return;
    setBusy("ratio");
    setError("");
    try {
      const reply = await callCommand("simulate_win_ratio", { index, iterations: 1000, request: request() });
      // A run whose first battle broke off has no ratio to show.
      setRatio(typeof reply === "number" ? reply : null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const left = result?.left_fighters?.[0] ?? null;
  const right = result?.right_fighters?.[0] ?? null;
  const health = result ? replayHealth(result, shown) : null;
  const current = rounds[shown - 1];
  const percentText = (r: number) => `${fixedNumber(r * 100, 1)}%`;
  const monster = target === "dungeon" && dungeon && stage ? listedMonsters(dungeon, table)[stage.floor ?? 0] : undefined;
  return (
    <Page
      id="simulation"
      title={t("Battle Simulation")}
      subtitle={t("Simulate fights with round-by-round breakdown")}
      extra={ratio !== null ? <Badge tone={ratio > 0.5 ? "success" : "danger"}>{percentText(ratio)}</Badge> : undefined}
    >
      <Card>
        <div className="row">
          {TARGETS.map(([id, label]) => (
            <button key={id} type="button" aria-pressed={target === id} onClick={() => setTarget(id)}>{t(label)}</button>
          ))}
          <label>
            <input type="checkbox" checked={companions} onChange={(e) => setCompanions(e.target.checked)} /> {t("Include companions")}
          </label>
        </div>
        {target === "dungeon" &&
          (dungeons.length === 0 ? (
            anyDungeonReached(state?.dungeons ?? null) ? (
              <p>{t("No uncleared dungeons to simulate: you've cleared them all.")} <Glyph name="party" /></p>
            ) : (
              <p data-no-dungeon-open="">{t("No dungeon is open yet, so there is none to simulate.")}</p>
            )
          ) : (
            <div className="row">
              <select aria-label={t("Dungeon")} value={dungeon ? dungeonChoice(dungeon) : ""} onChange={(e) => { setChoice(e.target.value); setFloor(0); }}>
                {(["light", "shadow"] as const).map((kind) => (
                  <optgroup key={kind} label={t(kind === "light" ? "Light Dungeons" : "Shadow Dungeons")}>
                    {dungeons.filter((d) => d.kind === kind).map((d) => (
                      <option key={dungeonChoice(d)} value={dungeonChoice(d)}>{d.display_name ?? ""}</option>
                    ))}
                  </optgroup>
                ))}
              </select>
              <select aria-label={t("Floor")} value={Math.min(floor, Math.max(0, stages.length - 1))} onChange={(e) => setFloor(Number(e.target.value))}>
                {stages.map((s, i) => (
                  <option key={i} value={i}>
                    {t("Floor")} {formatNumber((s.floor ?? 0) + 1)} · {s.name ?? ""} (Lv {formatNumber(s.level)})
                  </option>
                ))}
              </select>
              {stage && (
                <span className="row">
                  {monster && monsterUrl(monster.monster_id) !== "" && <img src={monsterUrl(monster.monster_id)} width={32} height={32} alt="" onError={(e) => (e.currentTarget.style.display = "none")} />}
                  {stage.name ?? ""} · Lv {formatNumber(stage.level)} · {t(gameName(stage.class))}
                </span>
              )}
            </div>
          ))}
        <div className="row">
          <button type="button" data-simulate="" className={busy === "fight" ? "spinning" : undefined} disabled={index === null || busy !== null} onClick={() => void simulate()}>{t("Simulate Fight")}</button>
          <button type="button" data-ratio="" className={busy === "ratio" ? "spinning" : undefined} disabled={index === null || busy !== null} onClick={() => void winRatio()}>{t("Win Ratio (1000 sims)")}</button>
        </div>
        {ratio !== null && (
          <p data-win-ratio="">
            {t("Win ratio over 1000 simulations")}: <span style={{ color: ratio > 0.5 ? "#30D158" : "#FF453A" }}>{percentText(ratio)}</span>
          </p>
        )}
      </Card>
      {error !== "" && <div className="error-box">{error}</div>}
      {!result && error === "" && <p className="empty">{t('Select a target and click "Simulate Fight" to see a detailed battle breakdown')}</p>}
      {result && (
        <>
          <Card
            title={result.winner === "Left" ? t("Victory!") : t("Defeat!")}
            badge={
              playing ? (
                <Badge>
                  {t("Round")} {formatNumber(shown)} / {formatNumber(rounds.length)}
                </Badge>
              ) : (
                <button type="button" onClick={() => { setShown(rounds.length > 0 ? 1 : 0); setPlaying(true); }}>{t("Replay")}</button>
              )
            }
          >
            <span>
              {formatNumber(result.total_rounds)} {t(countWord(result.total_rounds, "round", "rounds"))}
              {result.simulation_broken === true && ` ${t("(simulation limit reached)")}`}
            </span>
            <div className="row" data-replay={shown}>
              {health &&
                ([
                  [left, health.left, "You", "Left"],
                  [right, health.right, "Enemy", "Right"],
                ] as const).map(([fighter, hp, fallback, side]) => {
                  const max = fighter?.max_health ?? 0;
                  const percent = max > 0 ? (hp / max) * 100 : 0;
                  const hit = current && current.attacker !== side;
                  return (
                    <div key={side} style={{ flex: 1 }}>
                      <strong>{fighter ? mask(fighter.name) || t(fallback) : t(fallback)}</strong>
                      <Bar percent={percent} colour={hpColour(percent)} />
                      <span>
                        {formatHp(hp)} / {formatHp(max)}
                      </span>
                      {hit && <span className="badge">{current.dodged === true ? t("evaded") : `${current.critical === true ? "★ " : ""}−${formatNumber(current.damage)}`}</span>}
                    </div>
                  );
                })}
            </div>
            {current && (
              <span>
                {t("Round")} {formatNumber(current.round)} {current.note ?? ""}
              </span>
            )}
            <button type="button" onClick={() => { setShown(rounds.length); setPlaying(false); }}>{t("Show all")}</button>
          </Card>
          <Card title={`${t("Round-by-Round Breakdown")} ${formatNumber(shown)} / ${formatNumber(rounds.length)}`}>
            {rounds.length === 0 ? (
              <p className="empty">{t("No rounds recorded")}</p>
            ) : (
              rounds.slice(0, shown).map((r, i) => {
                const side = r.attacker === "Left" ? left : right;
                return (
                  <div key={i} className="row">
                    <strong>R{formatNumber(r.round)}</strong>
                    <span>{side?.name || (r.attacker ?? "")}</span>
                    <span>{r.dodged === true ? t("evaded") : `${formatNumber(r.damage)}${r.critical === true ? " ★" : ""} ${t("dmg")}`}</span>
                    <span>
                      HP: {formatNumber(r.attacker_hp)}/{formatNumber(r.defender_hp)}
                    </span>
                    <span>{r.note ?? ""}</span>
                  </div>
                );
              })
            )}
            <span>
              {formatNumber(rounds.length)} {t("rounds total")}
            </span>
          </Card>
          <div className="row" style={{ alignItems: "stretch" }}>
            {(
              [
                ["Your Side", result.left_fighters ?? [], result.winner === "Left"],
                ["Enemy Side", result.right_fighters ?? [], result.winner !== "Left"],
              ] as const
            ).map(([title, fighters, won]) => (
              <Card key={title} title={t(title)} badge={<Badge tone={won ? "green" : "red"}>{won ? t("Victory!") : t("Defeat!")}</Badge>}>
                {fighters.map((f, i) => (
                  <div key={i} className="rows">
                    <strong>{mask(f.name)}</strong>
                    <span>
                      Lv {formatNumber(f.level)} {t(gameName(f.class))} · {formatHp(f.max_health ?? 0)} HP · {formatNumber(f.armor)} {t("Armor")}
                    </span>
                    <div className="row">
                      {(f.attributes ?? []).map(([name, value]) => (
                        <span key={String(name)} className="badge">
                          {String(name).slice(0, 3)}: {formatNumber(value)}
                        </span>
                      ))}
                    </div>
                  </div>
                ))}
              </Card>
            ))}
          </div>
        </>
      )}
    </Page>
  );
}

const formatHp = (n: number) => formatNumber(Math.round(n));
