import { useEffect, useState } from "react";
import { callCommand, errorText, type Reply } from "../../lib/transport/commands";
import { goldAmount } from "../../lib/text/format";
import { formatDateTime, formatNumber } from "../../lib/text/i18n";
import { ENCHANTMENTS, itemKindLabel, runeLabel } from "../../lib/text/items";
import { useToasts } from "../../lib/state/toasts";
import { LevelGate } from "../../components/LevelGate";
import { LEVEL_GATES } from "../../lib/game/buildings";
import { itemPicturePath, num, obj, variantName, type Json } from "../../lib/game/common";
import { nextUpgradeTarget, SLOT_LABELS, upgradeRows } from "../../lib/game/items";
import { useGameState, useSelected, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Empty, Page, Tile } from "../../components/parts";
import { Glyph } from "../../components/Glyph";

const RUNE_SETS: ReadonlyArray<readonly [string, readonly string[], string]> = [
  ["Questing Set", ["QuestXP", "QuestGold", "ItemQuality"], "Wear while questing. Put on mannequin when fighting."],
  ["Fighting Set", ["ExtraHitPoints", "TotalResistence", "FireDamage", "ColdDamage", "LightningDamage"], "Wear for dungeons, PvP, and hall of fame battles."],
  ["Shopping Set", ["ItemQuality", "EpicChance"], "Wear when checking shops for better items."],
];

interface Upgrade {
  slot: string;
  from: number;
  to: number;
  time: number;
}

export default function BlacksmithWitchPage() {
  const t = useT();
  return (
    <LevelGate feature="witch" title={t("Blacksmith & Witch")}>
      <BlacksmithWitch />
    </LevelGate>
  );
}

const runeOf = (item: Json | null) => obj(item?.rune);

function BlacksmithWitch() {
  const t = useT();
  const state = useGameState();
  const index = useSelected();
  const addToast = useToasts((s) => s.addToast);
  const [info, setInfo] = useState<Reply<"get_blacksmith_info">>(null);
  const [recent, setRecent] = useState<Upgrade[]>([]);
  const [reloads, setReloads] = useState(0);
  const [running, setRunning] = useState(false);

  useEffect(() => {
    if (index === null) return;
    let current = true;
    callCommand("get_blacksmith_info", { index }).then(
      (reply) => current && setInfo(reply),
      () => current && setInfo(null),
    );
    return () => {
      current = false;
    };
  }, [index, state, reloads]);

  if (!state) return <Page id="blacksmith-witch" title={t("Blacksmith & Witch")}><Empty>{t("Loading game state…")}</Empty></Page>;
  const character = state.character ?? {};
  const equipment = character.equipment ?? null;
  const mannequin = character.mannequin ?? null;
  const rows = upgradeRows(equipment, info);
  const total = (info?.equipped ?? []).reduce((s, e) => s + (e.upgrade_count ?? 0), 0);
  const maximum = ((info?.equipped ?? []).length || rows.length) * 20;
  const witch = state.witch ?? null;
  const blacksmith = state.blacksmith ?? null;
  const enchantments = witch?.enchantments ?? {};
  const enchanted = Object.values(enchantments).filter((v) => v != null).length;
  const target = nextUpgradeTarget(rows);
  const targetRow = rows.find((r) => r.slot === target);
  const dismantles = info ? (info.dismantle_left ?? 0) : (blacksmith?.dismantle_left ?? 0);
  const level = character.level ?? 0;

  // The action's reply decides: an upgrade is listed only once the program said it worked.
  const act = async (slot: string, action: "Upgrade" | "Dismantle", from: number) => {
    if (index === null || running) return;
    setRunning(true);
    try {
      await callCommand("blacksmith_action", { index, slot, action });
      if (action === "Upgrade") setRecent((list) => [{ slot, from, to: from + 1, time: Date.now() }, ...list].slice(0, 10));
    } catch (error) {
      addToast(errorText(error), "error");
    } finally {
      setRunning(false);
      setTimeout(() => setReloads((n) => n + 1), 2_000);
    }
  };

  const mannequinItems = SLOT_LABELS.map(([slot]) => mannequin?.[slot] ?? null).filter((i): i is Json => i !== null);
  const equippedItems = SLOT_LABELS.map(([slot]) => equipment?.[slot] ?? null).filter((i): i is Json => i !== null);
  const runed = mannequinItems.filter((i) => runeOf(i) !== null);
  const runeChip = (item: Json) => {
    const r = runeOf(item);
    return r ? <span className="badge" key={`${variantName(r.typ)}${num(r.value)}`}>{t(runeLabel(variantName(r.typ)))} +{formatNumber(r.value)}</span> : null;
  };

  return (
    <Page
      id="blacksmith-witch"
      title={t("Blacksmith & Witch")}
      subtitle={`${t("Total Upgrades")} ${formatNumber(total)}/${formatNumber(maximum)} · ${t("Enchantments")} ${formatNumber(enchanted)}/9`}
      extra={level > 0 && level < LEVEL_GATES.blacksmith ? <Badge>{t("Blacksmith unlocks at level")} {formatNumber(LEVEL_GATES.blacksmith)}</Badge> : undefined}
    >
      <div className="tiles">
        <Tile label={t("Gold")} value={goldAmount(info ? (info.silver ?? 0) : (character.silver ?? 0))} />
        <Tile label={t("Dismantles Left")} value={`${formatNumber(dismantles)}/5`} />
        <Tile label={t("Total Upgrades")} value={`${formatNumber(total)}/${formatNumber(maximum)}`} />
        <Tile label={t("Enchantments")} value={`${formatNumber(enchanted)}/9`} />
      </div>
      <div className="tiles">
        <Tile label={t("Blacksmith tip")} value="" hint={t("Upgrade equipped items evenly. Each item can be upgraded up to 20 times. Costs increase with each upgrade. Dismantle unwanted items for metal & arcane resources.")} />
        <Tile label={t("Witch tip")} value="" hint={t("Feed the cheapest items matching the witch's daily request. You get 2x sell price in gold. Don't feed epics, enchanted, or runed items!")} />
        <Tile label={t("Rune tip")} value="" hint={t("Use the mannequin for your questing set (XP/Gold runes). Keep fighting runes (HP/resist/damage) on your main equipment.")} />
      </div>
      <div className="row">
        <button type="button" data-upgrade-next="" disabled={!blacksmith || rows.length === 0 || !targetRow || running} onClick={() => targetRow && void act(targetRow.slot, "Upgrade", targetRow.count)}>
          {t("Upgrade")}
          {targetRow && ` (${t(targetRow.label)} ${formatNumber(targetRow.count)}/20)`}
        </button>
        <button type="button" disabled={!blacksmith || dismantles <= 0 || rows.length === 0 || running} onClick={() => rows[0] && void act(rows[0].slot, "Dismantle", rows[0].count)}>
          {t("Dismantle")}
        </button>
      </div>
      <Card title={t("Blacksmith")} badge={blacksmith ? <Badge>{formatNumber(total)}/{formatNumber(maximum)}</Badge> : undefined}>
        {!blacksmith ? (
          <Empty>{t("Blacksmith not unlocked.")}</Empty>
        ) : (
          <>
            <div className="tiles">
              <Tile label={t("Metal")} value={formatNumber(info?.metal ?? blacksmith.metal)} />
              <Tile label={t("Arcane")} value={formatNumber(info?.arcane ?? blacksmith.arcane)} />
              <Tile label={t("Dismantles")} value={formatNumber(dismantles)} />
            </div>
            <span className="tile-hint">{t("Equipped Gear: upgrade levels shown as stars (max 20 per item)")}</span>
            {rows.map((row) => {
              const item = equipment?.[row.slot] ?? null;
              const maxed = row.count >= 20;
              const isTarget = row.slot === target;
              return (
                <div key={row.slot} className="row" data-smith-slot={row.slot} style={{ background: maxed ? "rgba(48,209,88,0.1)" : isTarget ? "rgba(10,132,255,0.1)" : undefined }}>
                  <Art path={item ? itemPicturePath(row.slot, item.model_id, item.color, item.class) : ""} size={32} />
                  <strong>{t(itemKindLabel(row.slot))}</strong>
                  <span>
                    {"★".repeat(Math.min(20, row.count))}
                    {row.count > 20 && ` +${formatNumber(row.count - 20)}`}
                  </span>
                  <span>{formatNumber(row.count)}/20</span>
                  {item && runeChip(item)}
                  <div style={{ width: 80 }}>
                    <Bar percent={Math.min((row.count / 20) * 100, 100)} />
                  </div>
                  {isTarget && <Badge tone="green">{t("Next upgrade target")}</Badge>}
                  {maxed && <Badge>{t("Maxed!")}</Badge>}
                  {!maxed && row.metalCost > 0 && (
                    <span>
                      {t("Cost")}: {formatNumber(row.metalCost)} / {formatNumber(row.arcaneCost)}
                    </span>
                  )}
                  <button type="button" disabled={maxed || !row.canUpgrade || running} onClick={() => void act(row.slot, "Upgrade", row.count)}>
                    {t("Upgrade")}
                  </button>
                  <button type="button" disabled={dismantles <= 0 || running} onClick={() => void act(row.slot, "Dismantle", row.count)}>
                    {t("Dismantle")}
                  </button>
                </div>
              );
            })}
          </>
        )}
      </Card>
      <Card title={t("Witch")} badge={witch ? <Badge>{witch.cauldron_bubbling === true ? t("Bubbling") : t("Needs Items")}</Badge> : undefined}>
        {!witch ? (
          <Empty>{t("Witch not unlocked.")}</Empty>
        ) : (
          <>
            <Tile label={t("Enchant Progress")} value={`${formatNumber(witch.progress)}%`} />
            <Bar percent={Math.min(witch.progress ?? 0, 100)} />
            <p>
              {witch.cauldron_bubbling === true
                ? t("Cauldron is bubbling: enchantments may be available!")
                : witch.required_item != null
                  ? `${t("Witch wants")}: ${t(itemKindLabel(variantName(witch.required_item)))}`
                  : t("No item required right now.")}
            </p>
            <Tile label={t("Enchantment Price")} value={goldAmount(witch.enchantment_price ?? 0)} />
            <strong>{t("Enchantments (9 total: unlocking all triples toilet aura bonus)")}</strong>
            <div className="tiles">
              {ENCHANTMENTS.map((e) => {
                const unlocked = enchantments[e.key] != null;
                return (
                  <div key={e.key} className="tile" data-enchantment={e.key} style={unlocked ? undefined : { opacity: 0.5 }}>
                    <span>{unlocked ? <><Glyph name="sparkles" /> ✓</> : <Glyph name="lock" />} {t(e.slot)}</span>
                    <strong>{t(e.name)}</strong>
                    <span className="tile-hint">{t(e.effect)}</span>
                  </div>
                );
              })}
            </div>
          </>
        )}
      </Card>
      <Card title={t("Mannequin & Runes")} badge={<Badge>{formatNumber(runed.length)} · {t("Items with Runes")}</Badge>}>
        <strong>{t("Recommended Rune Sets (from community guides)")}</strong>
        {RUNE_SETS.map(([name, runes, hint]) => (
          <div key={name} className="row">
            <strong>{t(name)}</strong>
            {runes.map((r) => (
              <span key={r} className="badge">{t(runeLabel(r))}</span>
            ))}
            <span className="tile-hint">{t(hint)}</span>
          </div>
        ))}
        {mannequin ? (
          <>
            <div className="tiles">
              <Tile label={t("Items on Mannequin")} value={formatNumber(mannequinItems.length)} />
              <Tile label={t("Items with Runes")} value={formatNumber(runed.length)} />
            </div>
            <span>{t("Mannequin Equipment: runes on these items contribute to your character")}</span>
            {mannequinItems.length === 0 ? <Empty>{t("No items on mannequin.")}</Empty> : mannequinItems.map((i, k) => (
              <div key={k} className="row">
                {t(itemKindLabel(variantName(i.typ)))} {runeChip(i) ?? <span>{t("No rune")}</span>}
              </div>
            ))}
            <span>{t("Active Rune Bonuses (from mannequin + equipped)")}</span>
            <div className="row">{[...mannequinItems, ...equippedItems].some((i) => runeOf(i)) ? [...mannequinItems, ...equippedItems].map(runeChip) : <Empty>{t("No runes active.")}</Empty>}</div>
          </>
        ) : (
          <Empty>{t("Mannequin not unlocked. Collect 1,000 runes from the Arena Manager to find it in the weapon shop.")}</Empty>
        )}
      </Card>
      {recent.length > 0 && (
        <Card title={t("Recent Upgrades")}>
          {recent.map((r, i) => (
            <div key={i} className="row" data-recent={r.slot}>
              {t(itemKindLabel(r.slot))} {formatNumber(r.from)} → {formatNumber(r.to)} · {formatDateTime(r.time)}
            </div>
          ))}
        </Card>
      )}
    </Page>
  );
}
