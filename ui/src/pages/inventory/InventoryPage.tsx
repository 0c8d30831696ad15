import { useCallback, useEffect, useState } from "react";
import { callCommand, callCommandList, errorText } from "../../lib/transport/commands";
import { compactCount, goldAmount } from "../../lib/text/format";
import { ENCHANTMENTS, itemKindLabel, runeLabel } from "../../lib/text/items";
import { useServerData } from "../../lib/state/serverData";
import { useToasts } from "../../lib/state/toasts";
import { ATTRIBUTES, itemPicturePath, obj, variantData, variantName, type Json } from "../../lib/game/common";
import { attributeChanges, GEM_COLOURS, inventoryPlaces, isEpic, isLegendary, isWearable, itemActions, itemType, rarityTint, SHORT_ATTRIBUTES, signed, slotLabel, socketChip, wornCounterpart, type Equipment, type Item } from "../../lib/game/items";
import { useGameState, useSelected, useT } from "../../components/hooks";
import { Art, Card, Empty, ItemTooltip, Page, Tile } from "../../components/parts";
import { gameName } from "../../lib/text/names";
import { Glyph } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";
import { Dialog } from "../../components/Dialog";

type Confirmable = "sell" | "toilet" | "scrap";

const ACTIONS: Record<Confirmable, { command: string; label: string; question: string }> = {
  sell: { command: "sell_item_now", label: "Sell", question: "Sell this item? This cannot be undone." },
  toilet: { command: "toilet_item_now", label: "Toilet", question: "Throw this into the toilet? This cannot be undone." },
  scrap: { command: "dismantle_item_now", label: "Scrap", question: "Scrap this at the blacksmith? This cannot be undone." },
};

const gem = (item: Item) => variantData(item.typ, "Gem");
const gemKind = (item: Item) => variantName(gem(item)?.typ);

export default function InventoryPage() {
  const t = useT();
  const state = useGameState();
  const index = useSelected();
  const [locked, setLocked] = useState<number[]>([]);
  const [openSlot, setOpenSlot] = useState<number | null>(null);
  const reloadLocks = useCallback(() => {
    if (index === null) return;
    callCommandList("get_locked_slots", { index }).then(setLocked, () => setLocked([]));
  }, [index]);
  useEffect(reloadLocks, [reloadLocks]);
  const character = state?.character ?? null;
  if (!character) {
    return (
      <Page id="inventory" title={t("Inventory")}>
        <Empty>{t("No character data")}</Empty>
      </Page>
    );
  }
  const { backpack, chest } = inventoryPlaces((character.inventory ?? null)?.backpack, state?.bag_slots);
  const equipment = character.equipment ?? {};
  const potions = (character.active_potions ?? []).filter((p) => p != null);
  const filled = (places: Array<{ item: Item | null }>) => places.filter((p) => p.item !== null).length;
  const equippedCount = Object.values(equipment).filter((i) => (i ?? null) !== null).length;
  const all = [...backpack, ...chest];
  const open = all.find((p) => p.slot === openSlot && p.item !== null);
  return (
    <Page
      id="inventory"
      title={t("Inventory")}
      subtitle={`${t("Backpack")} ${formatNumber(filled(backpack))}/${formatNumber(backpack.length)} · ${t("Chest")} ${formatNumber(filled(chest))}/${formatNumber(chest.length)}`}
      extra={<span className="badge">{formatNumber(filled(all))}/{formatNumber(all.length)} {t("slots")}</span>}
    >
      <div className="tiles">
        <Tile label={t("Equipped")} value={formatNumber(equippedCount)} />
        <Tile label={t("Active Potions")} value={formatNumber(potions.length)} />
        <Tile label={t("Backpack")} value={`${formatNumber(filled(backpack))}/${formatNumber(backpack.length)}`} />
        <Tile label={t("Chest")} value={`${formatNumber(filled(chest))}/${formatNumber(chest.length)}`} />
      </div>
      <Card title={t("Equipped")} badge={<span className="badge">{formatNumber(equippedCount)}/{formatNumber(Object.keys(equipment).length)} {t("slots")}</span>}>
        <div className="tiles">
          {Object.entries(equipment).map(([slot, value]) => {
            const item = value ?? null;
            const tile = <Tile key={slot} label={t(slotLabel(slot))} value={item ? t(itemKindLabel(itemType(item))) : t("Empty")} hint={item ? (isLegendary(item) ? "LEG" : isEpic(item) ? "EPIC" : "") : ""} />;
            return item ? (
              <ItemTooltip key={slot} item={item}>
                {tile}
              </ItemTooltip>
            ) : (
              tile
            );
          })}
        </div>
      </Card>
      {potions.length > 0 && (
        <Card title={t("Active Potions")}>
          {potions.map((p, i) => (
            <div key={i} className="row">
              <Glyph name="flask" /> {t(gameName(p.typ, "Unknown"))} · {t(gameName(p.size))}
            </div>
          ))}
        </Card>
      )}
      <Places title="Backpack" empty="Backpack is empty" places={backpack} locked={locked} openSlot={openSlot} onOpen={setOpenSlot} />
      <Places title="Chest" empty="Chest is empty" places={chest} locked={locked} openSlot={openSlot} onOpen={setOpenSlot} />
      {open && open.item && (
        <ItemDialog
          slot={open.slot}
          item={open.item}
          locked={locked.includes(open.slot)}
          equipment={equipment}
          characterClass={character.class ?? ""}
          toiletLeft={state?.tavern?.toilet?.sacrifices_left ?? 0}
          dismantleLeft={state?.blacksmith?.dismantle_left ?? 0}
          onClose={() => setOpenSlot(null)}
          onChanged={reloadLocks}
        />
      )}
    </Page>
  );
}

function Places({ title, empty, places, locked, openSlot, onOpen }: { title: string; empty: string; places: Array<{ slot: number; item: Item | null }>; locked: number[]; openSlot: number | null; onOpen: (slot: number | null) => void }) {
  const t = useT();
  const filled = places.filter((p) => p.item !== null).length;
  return (
    <Card title={t(title)} badge={<span className="badge">{formatNumber(filled)}/{formatNumber(places.length)} {t("slots")}</span>}>
      {filled === 0 ? (
        <Empty>{t(empty)}</Empty>
      ) : (
        <div className="tiles">
          {places.map(({ slot, item }) => {
            if (!item) return <div key={slot} className="tile">{t("Empty")}</div>;
            const tint = rarityTint(item);
            const white = tint === "255,255,255";
            const g = gem(item);
            const chip = socketChip(item);
            return (
              <button
                type="button"
                key={slot}
                className="tile"
                data-slot={slot}
                style={{ background: `rgba(${tint},${white ? 0.05 : 0.12})`, border: `1px solid rgba(${tint},0.35)` }}
                onClick={() => onOpen(openSlot === slot ? null : slot)}
              >
                {locked.includes(slot) && <span title={t("Locked: the bot will not sell or flush this")}><Glyph name="lock" /></span>}
                <strong>{t(itemKindLabel(itemType(item)))}</strong>
                {g ? (
                  <span>
                    {SHORT_ATTRIBUTES[gemKind(item)] ?? gemKind(item)} +{formatNumber(g.value)}
                  </span>
                ) : (
                  (item.item_quality ?? 0) > 0 && <span>Q{formatNumber(item.item_quality)}</span>
                )}
                <span>
                  {isLegendary(item) ? "LEG " : isEpic(item) ? "EPIC " : ""}
                  {(item.upgrade_count ?? 0) > 0 && `+${formatNumber(item.upgrade_count)}`}
                </span>
                {chip && (
                  <span className="badge socket-chip" title={t(chip.title)} style={chip.colour ? { color: chip.colour } : undefined}>
                    {chip.text}
                  </span>
                )}
                <span>{compactCount(item.price ?? 0)}</span>
              </button>
            );
          })}
        </div>
      )}
    </Card>
  );
}

function ItemCard({ title, item }: { title: string; item: Item | null }) {
  const t = useT();
  if (!item) {
    return (
      <Card title={t(title)}>
        <Empty>{t("Nothing is worn in that slot yet.")}</Empty>
      </Card>
    );
  }
  const weapon = variantData(item.typ, "Weapon");
  const attributes = item.attributes ?? {};
  const shown = ATTRIBUTES.filter((a) => (attributes[a] ?? 0) > 0);
  const enchantment = ENCHANTMENTS.find((e) => e.key === variantName(item.enchantment));
  const quality = item.item_quality ?? 0;
  const colour = isLegendary(item) ? "#ff9f0a" : isEpic(item) ? "#bf5af2" : quality >= 3 ? "#0a84ff" : "#94a3b8";
  return (
    <Card title={t(title)} className="item-card">
      <div style={{ borderLeft: `3px solid ${colour}`, paddingLeft: 8 }}>
        <strong>{t(itemKindLabel(itemType(item)))}</strong>
        <div className="row">
          {isLegendary(item) && <span className="badge">{t("Legendary")}</span>}
          {!isLegendary(item) && isEpic(item) && <span className="badge">{t("Epic")}</span>}
          {quality > 0 && <span className="badge">Q{formatNumber(quality)}</span>}
          {(item.class ?? "") !== "" && <span className="badge">{t(gameName(item.class))}</span>}
          {(item.upgrade_count ?? 0) > 0 && <span className="badge">+{formatNumber(item.upgrade_count)}</span>}
          {item.is_washed === true && <span className="badge">{t("Washed")}</span>}
        </div>
        {weapon ? (
          <div>
            {t("Damage")} {formatNumber(weapon.min_dmg)}–{formatNumber(weapon.max_dmg)}
          </div>
        ) : (
          (item.type_specific_val ?? 0) > 0 && (
            <div>
              {t("Armour")} {formatNumber(item.type_specific_val)}
            </div>
          )
        )}
        {shown.length === 0 ? <div>{t("No attributes.")}</div> : shown.map((a) => <div key={a}>{t(a)} +{formatNumber(attributes[a])}</div>)}
        {item.gem_slot != null && (
          <div>
            {t("Socket")}: {item.gem_slot === "Empty" ? t("Empty socket") : `+${formatNumber(variantData(item.gem_slot, "Filled")?.value ?? obj(item.gem_slot as unknown)?.value)}`}
          </div>
        )}
        {item.rune && (
          <div>
            {t(runeLabel(variantName(item.rune.typ)))} +{formatNumber(item.rune.value)}
          </div>
        )}
        {enchantment && (
          <div>
            {t(enchantment.name)}: {t(enchantment.effect)}
          </div>
        )}
        <div>{goldAmount(item.price ?? 0)}{(item.mushroom_price ?? 0) > 0 && (item.mushroom_price ?? 0) < 1_000_000 && <> · <Glyph name="mushroom" /> {formatNumber(item.mushroom_price)}</>}</div>
      </div>
    </Card>
  );
}

function ItemDialog(props: { slot: number; item: Item; locked: boolean; equipment: Equipment; characterClass: string; toiletLeft: number; dismantleLeft: number; onClose: () => void; onChanged: () => void }) {
  const { slot, item, locked, equipment, characterClass, toiletLeft, dismantleLeft, onClose, onChanged } = props;
  const t = useT();
  const index = useSelected();
  const poll = useServerData((s) => s.poll);
  const addToast = useToasts((s) => s.addToast);
  const [busy, setBusy] = useState(false);
  const [pending, setPending] = useState<Confirmable | null>(null);
  const run = async (command: string, extra: Json = {}, closes = true) => {
    if (busy || index === null) return;
    setBusy(true);
    try {
      await callCommand(command, { index, slot, ...extra });
      void poll();
      onChanged();
      if (closes) onClose();
    } catch (error) {
      addToast(errorText(error), "error");
    } finally {
      setBusy(false);
      setPending(null);
    }
  };
  const guards = itemActions(item, locked, busy, toiletLeft, dismantleLeft);
  const wearable = isWearable(item);
  const worn = wearable ? wornCounterpart(item, equipment, characterClass) : null;
  const changes = wearable ? attributeChanges(item, worn) : null;
  const g = gem(item);
  const picture = g ? "" : itemPicturePath(itemType(item), item.model_id, item.color, item.class);
  return (
    <Dialog label={t(itemKindLabel(itemType(item)))} onClose={onClose} data-dialog={slot}>
      <div className="card-head">
        <div className="row">
          <Art path={picture} size={48} fallback="gift" />
          <div>
            <h3 style={g ? { color: GEM_COLOURS[gemKind(item)] } : undefined}>{g ? `${t(gemKind(item))} +${formatNumber(g.value)}` : t(itemKindLabel(itemType(item)))}</h3>
            <span className="tile-hint">{g ? [["", "Small", "Normal", "Big"][Math.min(3, Math.floor((item.model_id ?? 0) / 10))], t("Gem")].filter(Boolean).join(" · ") : t(itemKindLabel(itemType(item)))}</span>
          </div>
        </div>
        <button type="button" data-lock="" title={locked ? t("Locked: never sold") : t("Not locked: click to protect it")} disabled={busy} onClick={() => void run("set_item_locked", { locked: !locked }, false)}>
          {locked ? <Glyph name="lock" /> : <Glyph name="unlock" />}
        </button>
        <button type="button" onClick={onClose}>✕</button>
      </div>
      {locked && <p>{t("This item is safe. It is never sold and never flushed, whatever the settings say.")}</p>}
      <div className="row" style={{ alignItems: "stretch" }}>
        <ItemCard title="This item" item={item} />
        {wearable && <ItemCard title="Equipped item" item={worn} />}
      </div>
      {changes && (
        <Card title={t("What changes if you wear it")}>
          {changes.rows.length === 0 ? (
            <Empty>{t("Neither carries any attributes.")}</Empty>
          ) : (
            <>
              {changes.rows.map((r) => (
                <div key={r.attribute} style={{ color: r.change > 0 ? "#30D158" : r.change < 0 ? "#FF453A" : undefined }}>
                  {t(r.attribute)} {signed(r.change)}
                </div>
              ))}
              <strong>
                {t("Total")} {signed(changes.total)}
              </strong>
            </>
          )}
        </Card>
      )}
      {pending ? (
        <div className="row" data-confirm={pending}>
          <span>{t(ACTIONS[pending].question)}</span>
          <button type="button" disabled={busy} onClick={() => void run(ACTIONS[pending].command)}>{t("Yes, do it")}</button>
          <button type="button" onClick={() => setPending(null)}>{t("Cancel")}</button>
        </div>
      ) : (
        <div className="row">
          {wearable && (
            <>
              <button type="button" disabled={busy} onClick={() => void run("equip_item_now")}>{t("Wear it")}</button>
              {(
                [
                  ["warrior", "Bert"],
                  ["mage", "Mark"],
                  ["scout", "Kunigunde"],
                ] as const
              ).map(([companion, label]) => (
                <button key={companion} type="button" disabled={busy} onClick={() => void run("equip_companion_now", { companion })}>{label}</button>
              ))}
            </>
          )}
          <button type="button" data-action="sell" disabled={guards.sell.disabled} title={t(guards.sell.title)} onClick={() => setPending("sell")}>{t("Sell")}</button>
          <button type="button" data-action="toilet" disabled={guards.toilet.disabled} title={t(guards.toilet.title)} onClick={() => setPending("toilet")}>{t("Toilet")} ({formatNumber(toiletLeft)})</button>
          <button type="button" data-action="scrap" disabled={guards.scrap.disabled} title={t(guards.scrap.title)} onClick={() => setPending("scrap")}>{t("Scrap")} ({formatNumber(dismantleLeft)})</button>
        </div>
      )}
    </Dialog>
  );
}
