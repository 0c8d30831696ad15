// A player scouted by name: class, gear, attributes and the simulated chance to win, with the
// fight summary the progress report hands over.

import { useEffect, useState } from "react";
import { callCommand, errorText, type Reply } from "../lib/transport/commands";
import { compactCount } from "../lib/text/format";
import { formatNumber } from "../lib/text/i18n";
import { runeLabel } from "../lib/text/items";
import { itemPicturePath, num } from "../lib/game/common";
import { comparisonSplit, winBadgeTone } from "../lib/game/hof";
import { useMask, useSelected, useT } from "./hooks";
import { Art, Bar, Card, Empty, Portrait, Tile } from "./parts";
import { SLOT_LABELS } from "../lib/game/items";
import { gameName } from "../lib/text/names";
import { Glyph } from "./Glyph";
import { Dialog } from "./Dialog";

export interface FightSummary {
  wins: number;
  losses: number;
  xp: number;
  gold: number;
  honor: number;
  mushrooms: number;
  scrapbookItems: number;
  items: string[];
}

const SHORT: Record<string, string> = { Strength: "STR", Dexterity: "DEX", Intelligence: "INT", Constitution: "CON", Luck: "LUC" };
const SLOT_NAMES: Record<string, string> = Object.fromEntries(SLOT_LABELS);
const TONE_COLOURS = { success: "#30D158", warning: "#FF9F0A", error: "#FF453A" };

type Player = Reply<"scout_player">;
type Scout = { state: "loading" } | { state: "failed"; text: string } | { state: "unreadable" } | { state: "ready"; player: Player };

export function PlayerProfile({ name, summary, onClose }: { name: string; summary?: FightSummary; onClose: () => void }) {
  const t = useT();
  const mask = useMask();
  const index = useSelected();
  const [scout, setScout] = useState<Scout>({ state: "loading" });
  useEffect(() => {
    setScout({ state: "loading" });
    if (index === null) return;
    let current = true;
    callCommand("scout_player", { index, name }).then(
      (reply) => {
        if (!current) return;
        setScout(Array.isArray(reply?.items) ? { state: "ready", player: reply } : { state: "unreadable" });
      },
      (error: unknown) => current && setScout({ state: "failed", text: errorText(error) }),
    );
    return () => {
      current = false;
    };
  }, [index, name]);

  return (
    <Dialog label={mask(name)} onClose={onClose} data-profile={name}>
      <div className="card-head">
        <span />
        <button type="button" onClick={onClose}>✕</button>
      </div>
      {scout.state === "loading" && <p>{t("Scouting")} {mask(name)}…</p>}
      {scout.state === "unreadable" && <p className="error-box">{t("The server sent something we could not read.")}</p>}
      {scout.state === "failed" && <p className="error-box">{scout.text}</p>}
      {scout.state === "ready" && <Profile player={scout.player} summary={summary} />}
    </Dialog>
  );
}

function Profile({ player, summary }: { player: Player; summary?: FightSummary }) {
  const t = useT();
  const mask = useMask();
  const chance = typeof player.win_chance === "number" ? player.win_chance : null;
  const tone = chance === null ? null : winBadgeTone(chance);
  const you = player.you ?? null;
  const them = player.them ?? null;
  return (
    <div className="rows">
      <div className="row">
        <Portrait portrait={player.portrait} race={player.race} charClass={player.class} />
        <div>
          <h3>{mask(player.name)}</h3>
          <span>
            {t(gameName(player.class))} · {t(gameName(player.race))} · Lv. {formatNumber(player.level)} · {t("Rank")} {formatNumber(player.rank)}
            {(player.guild ?? "") !== "" && ` · ${mask(player.guild, "guild")}`}
          </span>
        </div>
        {chance === null || tone === null ? (
          <span className="badge" title={t("Open them once from the Hall of Fame to load their gear.")}>{t("no estimate yet")}</span>
        ) : (
          <span className={`badge tone-${tone}`} data-win={tone} title={t("Simulated a thousand arena fights against them.")} style={{ color: TONE_COLOURS[tone] }}>
            {formatNumber(chance)}% {t("to win")}
          </span>
        )}
        {(player.missing_scrapbook_items ?? 0) > 0 && <span className="badge"><Glyph name="book" /> {formatNumber(player.missing_scrapbook_items)}</span>}
      </div>
      {you && them && (
        <Card title={t("What that is based on")}>
          <span>
            {t("you")} {t(gameName(you.class))} · {t("them")} {t(gameName(them.class))}
          </span>
          {(
            [
              ["Level", you.level ?? 0, them.level ?? 0],
              ["Attributes", you.attributes ?? 0, them.attributes ?? 0],
              ["Health", you.health ?? 0, them.health ?? 0],
              ["Armour", you.armor ?? 0, them.armor ?? 0],
              ["Damage", Math.round(((you.min_damage ?? 0) + (you.max_damage ?? 0)) / 2), Math.round(((them.min_damage ?? 0) + (them.max_damage ?? 0)) / 2)],
            ] as const
          ).map(([label, own, theirs]) => (
            <div key={label} className="row">
              <span style={{ width: 80 }}>{t(label)}</span>
              <span style={{ color: own > theirs ? "#30D158" : undefined }}>{formatNumber(own)}</span>
              <div style={{ flex: 1 }}>
                <Bar percent={comparisonSplit(own, theirs) * 100} />
              </div>
              <span style={{ color: theirs > own ? "#FF9F0A" : undefined }}>{formatNumber(theirs)}</span>
            </div>
          ))}
        </Card>
      )}
      {summary && <FightSummaryCard summary={summary} />}
      <div className="tiles">
        {/* Rows of [name, base, bonus]: a tuple's places differ in type, so each is read with care. */}
        {(player.attributes ?? []).map(([attr, base, bonus]) => (
          <Tile key={String(attr)} label={SHORT[String(attr)] ?? String(attr)} value={formatNumber(num(base) + num(bonus))} hint={num(bonus) > 0 ? `${formatNumber(base)} + ${formatNumber(bonus)}` : ""} />
        ))}
        <Tile label={t("Total attributes")} value={formatNumber(player.total_attributes)} />
        <Tile label={t("Armour")} value={formatNumber(player.total_armor)} />
        <Tile label={t("Weapon damage")} value={`${formatNumber(player.min_damage)}–${formatNumber(player.max_damage)}`} />
        <Tile label={t("Honour")} value={formatNumber(player.honor)} />
      </div>
      <div className="row">
        {t("From equipment")}:
        {(player.item_attributes ?? [])
          .filter(([, v]) => num(v) > 0)
          .map(([a, v]) => (
            <span key={String(a)} className="badge">
              {SHORT[String(a)] ?? String(a)} +{formatNumber(v)}
            </span>
          ))}
      </div>
      <Card title={t("Equipment")}>
        <div className="tiles">
          {(player.items ?? []).map((item, i) => {
            const rune = item.rune ?? [];
            const gem = item.gem ?? [];
            return (
              <div key={i} className="tile" style={{ border: `1px solid ${item.is_legendary === true ? "#FF9F0A" : item.is_epic === true ? "#BF5AF2" : "transparent"}` }}>
                <Art path={itemPicturePath(item.slot ?? "", item.model_id, item.color, item.class)} size={36} />
                <strong>
                  {item.is_legendary === true ? "★ " : item.is_epic === true ? "◆ " : ""}
                  {t(SLOT_NAMES[item.slot ?? ""] ?? item.slot ?? "")}
                  {(item.upgrades ?? 0) > 0 && ` +${formatNumber(item.upgrades)}`}
                </strong>
                {((item.armor ?? 0) > 0 || (item.max_damage ?? 0) > 0) && (
                  <span>
                    {t("Armour")} {formatNumber(item.armor)}
                    {(item.max_damage ?? 0) > 0 && ` · ${formatNumber(item.min_damage)}–${formatNumber(item.max_damage)}`}
                  </span>
                )}
                <span>
                  {(item.attributes ?? []).map(([a, v]) => `${SHORT[String(a)] ?? String(a)} +${formatNumber(v)}`).join(" ")}
                </span>
                {rune.length === 2 && <span>◈ {t(runeLabel(String(rune[0])))} {formatNumber(rune[1])}%</span>}
                {gem.length === 2 && <span>◎ {String(gem[0])} +{formatNumber(gem[1])}</span>}
                {item.enchantment != null && <span>✦ {item.enchantment}</span>}
              </div>
            );
          })}
        </div>
      </Card>
    </div>
  );
}

/** What the fights against one opponent brought: wins and losses, the gains and the loot. */
export function FightSummaryCard({ summary }: { summary: FightSummary }) {
  const t = useT();
  const gains = ([
        ["XP", summary.xp],
        ["Gold", summary.gold],
        ["Honour", summary.honor],
        ["Mushrooms", summary.mushrooms],
        ["Scrapbook", summary.scrapbookItems],
      ] as const).filter(([, v]) => v > 0);
  const fights = summary.wins + summary.losses;
  return (
        <Card title={t("What you won")}>
          <span>
            {formatNumber(summary.wins)} / {formatNumber(summary.losses)} · {formatNumber(fights === 0 ? 0 : Math.round((summary.wins / fights) * 100))}%
          </span>
          {gains.length === 0 ? (
            <Empty>{t("Nothing was gained from this opponent.")}</Empty>
          ) : (
            <div className="tiles">
              {gains.map(([label, v]) => (
                <Tile key={label} label={t(label)} value={compactCount(v)} />
              ))}
            </div>
          )}
          {summary.items.length > 0 && (
            <div className="row">
              {t("Loot")}: {[...new Set(summary.items)].map((i) => <span key={i} className="badge">{i}</span>)}
            </div>
          )}
        </Card>
  );
}
