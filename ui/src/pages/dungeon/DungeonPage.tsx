import { useState } from "react";
import { countdown, countWord } from "../../lib/text/format";
import { loadDungeons, type DungeonTable } from "../../lib/game/gameData";
import { useServerData } from "../../lib/state/serverData";
import { clampPercent, compactLarge, gameCommand, num, obj, timeMs, type Json } from "../../lib/game/common";
import { CLASS_SIGNS, CLASS_WORLD_NAMES, dungeonCard, lockedLast, readProgress, RUNE_NAMES } from "./dungeons";
import { useGameState, useGameTable, useNow, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Empty, Page, Tile } from "../../components/parts";
import { gameName, readableName } from "../../lib/text/names";
import { symbol } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";
import { Dialog } from "../../components/Dialog";

const SHORT = ["STR", "DEX", "INT", "CON", "LUC"] as const;
const ATTRS = ["Strength", "Dexterity", "Intelligence", "Constitution", "Luck"] as const;

interface BossList {
  title: string;
  subtitle: string;
  key: string;
  position: number;
}

export default function DungeonPage() {
  const t = useT();
  const state = useGameState();
  const now = useNow();
  const sendCommand = useServerData((s) => s.sendCommand);
  const table = useGameTable(loadDungeons);
  const [open, setOpen] = useState<BossList | null>(null);
  const dungeons = state?.dungeons ?? null;
  if (!dungeons) {
    return (
      <Page id="dungeon" title={t("Dungeons")}>
        <Empty>{t("No dungeon data")}</Empty>
      </Page>
    );
  }
  const nextFree = timeMs(dungeons.next_free_fight);
  const available = nextFree === null || nextFree <= now;
  const light = lockedLast(dungeons.light ?? null);
  const shadow = lockedLast(dungeons.shadow ?? null);
  const tower = light.filter(([n]) => n === "Tower");
  const plainLight = light.filter(([n]) => n !== "Tower");
  const twister = shadow.filter(([n]) => n === "Twister");
  const loop = shadow.filter(([n]) => n === "ContinuousLoopofIdols");
  const plainShadow = shadow.filter(([n]) => n !== "Twister" && n !== "ContinuousLoopofIdols");
  const portal = dungeons.portal ?? null;
  const companions = dungeons.companions ?? null;
  const stages = dungeons.class_world?.stages ?? [];

  const section = (title: string, badge: string, entries: Array<[string, unknown]>, isShadow: boolean) =>
    entries.length > 0 && (
      <Card title={t(title)} badge={<Badge>{badge}</Badge>}>
        <div className="tiles" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(200px, 1fr))" }}>
          {entries.map(([name, progress]) => {
            const card = dungeonCard(name, progress, isShadow, table);
            return (
              <button
                type="button"
                key={name}
                className="tile"
                data-dungeon={card.key}
                style={card.state === "Locked" ? { opacity: 0.5 } : undefined}
                onClick={() => setOpen({ title: readableName(name), subtitle: name === "Twister" ? "Twister Dungeon" : isShadow ? "Shadow Dungeon" : "Light Dungeon", key: card.key, position: card.beaten })}
              >
                <Art path={card.monsterId === null ? "" : `monsters/monster${card.monsterId}`} size={36} className={isShadow ? "shadow-tint" : undefined} />
                <strong>{t(readableName(name))}</strong>
                {card.boss !== "" && (
                  <span>
                    {t("Boss")}: {card.boss}
                  </span>
                )}
                <span>
                  {t("Enemies")}: {formatNumber(card.beaten)}
                  {card.levels !== null && `/${formatNumber(card.levels)}`}
                </span>
                <Bar percent={card.percent} colour={card.colour} />
                <Badge>{t(card.state)}</Badge>
              </button>
            );
          })}
        </div>
      </Card>
    );

  const tableLevels = (key: string, fallback: number) => (typeof table?.[key]?.levels === "number" ? (table[key].levels as number) : fallback);
  return (
    <Page
      id="dungeon"
      title={t("Dungeons")}
      subtitle={`${t("Light Dungeons")}: ${formatNumber(plainLight.length)} · ${t("Shadow Dungeons")}: ${formatNumber(plainShadow.length)}`}
      extra={available ? <Badge tone="green"><span className="pulse">●</span> {t("Available")}</Badge> : <Badge>{t("Used")}</Badge>}
    >
      <Card title={t("Free Fight")}>
        <span>{t("Daily free dungeon fights")}</span>
        {!available && nextFree !== null && (
          <span>
            {t("Next free")}: {countdown(nextFree, now)}
          </span>
        )}
        <button type="button" onClick={() => void sendCommand(gameCommand("UpdateDungeons"))}>
          {t("Refresh")}
        </button>
      </Card>
      {companions && (
        <Card title={t("Companions")}>
          {Object.entries(companions).map(([cls, c]) => {
            const companion = c ?? {};
            const attributes = companion.attributes ?? {};
            return (
              <div key={cls} className="row">
                <span>{symbol(CLASS_SIGNS[cls] ?? "⚔")}</span>
                <strong>{t(cls)}</strong>
                <span>
                  {t("Level")} {formatNumber(companion.level)}
                </span>
                {ATTRS.map((a, i) => (
                  <span key={a} className="badge">
                    {SHORT[i]} {compactLarge(attributes[a] ?? 0)}
                  </span>
                ))}
              </div>
            );
          })}
        </Card>
      )}
      {section("Tower", `${formatNumber(tableLevels("Tower", 100))} ${t("levels")}`, tower, false)}
      {section("Light Dungeons", formatNumber(plainLight.length), plainLight, false)}
      {section("Shadow Dungeons", formatNumber(plainShadow.length), plainShadow, true)}
      {section("Twister", `1000 ${t("levels")}`, twister, true)}
      {section("Continuous Loop of Idols", `${formatNumber(tableLevels("Continuous_Loop_of_Idols", 30))} ${t("levels")}`, loop, true)}
      {stages.length > 0 && (
        <Card title={t("Class World")} badge={<Badge>{t("From level 250")}</Badge>}>
          <div className="tiles">
            {stages.map((stage, i) => {
              const name = CLASS_WORLD_NAMES[i];
              const key = name ? `Class_World_${name}` : "";
              const monsters = key ? (table?.[key]?.monsters ?? []) : [];
              const levels = monsters.length || 10;
              const { state: progressState, beaten } = readProgress(stage);
              const position = progressState === "Finished" ? levels : progressState === "Locked" ? 0 : beaten;
              const monster = monsters[Math.min(position, monsters.length - 1)];
              const cleared = position >= levels;
              return (
                <button type="button" key={i} className="tile" disabled={!name} onClick={() => name && setOpen({ title: name, subtitle: "Class World", key, position })}>
                  <strong>{name ? t(name) : t("Class Portal")}</strong>
                  <span>{progressState === "Locked" ? t("Locked") : cleared ? t("Cleared") : `${formatNumber(position)} / ${formatNumber(levels)}`}</span>
                  {progressState !== "Locked" && !cleared && monster && (
                    <span>
                      {(monster.name ?? "").replace(/_/g, " ")} · {t("Level")} {compactLarge(monster.level ?? 0)}
                    </span>
                  )}
                  <Bar percent={Math.min((position / levels) * 100, 100)} colour={cleared ? "#30D158" : name ? "#FFD60A" : "#BF5AF2"} />
                </button>
              );
            })}
          </div>
        </Card>
      )}
      {portal && (
        <Card title={t("Demon Portal")} badge={<Badge tone={portal.can_fight === true ? "green" : undefined}>{portal.can_fight === true ? t("Ready") : t("Cooldown")}</Badge>}>
          <div className="row">
            <svg width={64} height={64} viewBox="0 0 64 64" aria-hidden="true">
              <circle cx={32} cy={32} r={26} stroke="rgba(127,127,127,0.3)" strokeWidth={6} fill="none" />
              <circle cx={32} cy={32} r={26} stroke="#FF453A" strokeWidth={6} fill="none" strokeDasharray={`${(clampPercent(portal.enemy_hp_percentage ?? 0) / 100) * 163.4} 163.4`} transform="rotate(-90 32 32)" />
              <text x={32} y={36} textAnchor="middle" fontSize={12} fill="currentColor">
                {formatNumber(clampPercent(portal.enemy_hp_percentage ?? 0))}%
              </text>
            </svg>
            <div className="tiles" style={{ flex: 1 }}>
              <Tile label={t("Fights Done")} value={formatNumber(portal.finished)} />
              <Tile label={t("Enemy Level")} value={formatNumber(portal.enemy_level)} />
              <Tile label={t("Enemy HP")} value={`${formatNumber(clampPercent(portal.enemy_hp_percentage ?? 0))}%`} />
              <Tile
                label={t("Status")}
                value={
                  <button type="button" disabled={portal.can_fight !== true} onClick={() => void sendCommand(gameCommand("FightPortal"))}>
                    {t("Fight Portal")}
                  </button>
                }
              />
            </div>
          </div>
          {(portal.player_hp_bonus ?? 0) > 0 && (
            <span>
              {t("HP Bonus")}: +{formatNumber(portal.player_hp_bonus)}%
            </span>
          )}
        </Card>
      )}
      {open && <BossDialog list={open} table={table} onClose={() => setOpen(null)} />}
    </Page>
  );
}

function BossDialog({ list: shown, table, onClose }: { list: BossList; table: DungeonTable | undefined; onClose: () => void }) {
  const t = useT();
  const bosses = table?.[shown.key]?.monsters ?? [];
  return (
    <Dialog label={t(shown.title)} onClose={onClose}>
      <div className="card-head">
        <div>
          <h3>{t(shown.title)}</h3>
          <span className="tile-hint">
            {t(shown.subtitle)} · {formatNumber(bosses.length)} {t(countWord(bosses.length, "boss", "bosses"))}
          </span>
        </div>
        <button type="button" onClick={onClose}>
          ✕
        </button>
      </div>
      {bosses.length === 0 ? (
        <Empty>{t("No boss data available for this dungeon.")}</Empty>
      ) : (
        bosses.map((boss, i) => {
          const runes = obj(boss.runes as unknown);
          return (
            <div key={i} className={`row ${i < shown.position ? "dimmed" : ""}`}>
              <strong>#{formatNumber(i + 1)}</strong>
              <Art path={typeof boss.monster_id === "number" && boss.monster_id >= 0 ? `monsters/monster${boss.monster_id}` : ""} fallback={CLASS_SIGNS[(boss.class ?? "")] ?? "⚔"} size={32} />
              <span>{(boss.name ?? "").replace(/_/g, " ")}</span>
              {i === shown.position && <Badge tone="amber">← {t("Current")}</Badge>}
              {i < shown.position && <span>✓ {t("Defeated")}</span>}
              <span>
                {t("Level")} {formatNumber(boss.level)} · {t(gameName(boss.class))} · {t("HP")} {compactLarge(boss.life ?? 0)} · {t("DMG")} {formatNumber(boss.min_dmg)}-{formatNumber(boss.max_dmg)} · {t("Armor")} {compactLarge(boss.armor ?? 0)}
              </span>
              {runes && (
                <span>
                  {t("Runes")}: {t(RUNE_NAMES[num(runes.type)] ?? "Unknown")} +{formatNumber(runes.damage)}
                </span>
              )}
              {ATTRS.map((a, k) => (
                <span key={a} className="badge">
                  {SHORT[k]} {compactLarge(num((boss as unknown as Json)[a.toLowerCase()]))}
                </span>
              ))}
            </div>
          );
        })
      )}
    </Dialog>
  );
}
