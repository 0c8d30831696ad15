import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { itemKindLabel, ENCHANTMENTS, runeLabel } from "../lib/items";
import { ATTRIBUTES, itemPicturePath, num, obj, str, variantName, type Json } from "../pages/model/common";
import { isEpic, isLegendary } from "../pages/model/items";
import { useT } from "../pages/hooks";
import { Art } from "../pages/parts";

export const TOOLTIP_WIDTH = 260;
const GAP = 8;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Above the child with a gap, below it when there is no room, and kept inside the window. */
export function tooltipPlace(child: Box, panelHeight: number, viewWidth: number, viewHeight: number): { left: number; top: number } {
  const above = child.top - GAP - panelHeight;
  const top = above >= GAP ? above : Math.min(child.top + child.height + GAP, Math.max(GAP, viewHeight - GAP - panelHeight));
  const centred = child.left + child.width / 2 - TOOLTIP_WIDTH / 2;
  const left = Math.min(Math.max(GAP, centred), Math.max(GAP, viewWidth - GAP - TOOLTIP_WIDTH));
  return { left, top };
}

const SHORT: Record<string, string> = {
  Strength: "STR", Dexterity: "DEX", Intelligence: "INT", Constitution: "CON", Luck: "LUK", All: "ALL", Legendary: "LEG",
};

function TooltipBody({ item }: { item: Json }) {
  const t = useT();
  const kind = variantName(item.typ);
  const legendary = isLegendary(item);
  const epic = !legendary && isEpic(item);
  const tone = legendary ? "legendary" : epic ? "epic" : num(item.item_quality) > 0 ? "quality" : "plain";
  const attributes = obj(item.attributes) ?? {};
  const gem = obj(obj(item.gem_slot)?.Filled);
  const rune = obj(item.rune);
  const enchantment = ENCHANTMENTS.find((e) => e.key === variantName(item.enchantment));
  return (
    <div className="item-tooltip-body" data-tone={tone}>
      <div className="item-tooltip-head">
        <Art path={itemPicturePath(kind, item.model_id, item.color, item.class)} size={38} fallback="•" />
        <strong>{t(itemKindLabel(kind))}</strong>
        {legendary && <span className="badge">LEGENDARY</span>}
        {epic && <span className="badge">EPIC</span>}
        {str(item.class) !== "" && <span className="badge">{t(str(item.class))}</span>}
        {num(item.item_quality) > 0 && <span className="badge">Q{num(item.item_quality)}</span>}
      </div>
      {ATTRIBUTES.filter((a) => num(attributes[a]) > 0).map((a) => (
        <div key={a}>
          {SHORT[a]} +{num(attributes[a]).toLocaleString()}
        </div>
      ))}
      {item.gem_slot != null && (
        <div>{gem ? `${SHORT[variantName(gem.typ)] ?? variantName(gem.typ)} +${num(gem.value)}` : t("Empty socket")}</div>
      )}
      {rune && (
        <div>
          {t(runeLabel(variantName(rune.typ)))} +{num(rune.value)}
        </div>
      )}
      {enchantment && (
        <div>
          {t(enchantment.name)}: {t(enchantment.effect)}
        </div>
      )}
      <div className="item-tooltip-foot">
        {num(item.upgrade_count) > 0 && <span>{`${t("Upgraded")} ${num(item.upgrade_count)}×`}</span>}
        <span>{`${num(item.price).toLocaleString()}${t(" gold")}`}</span>
      </div>
    </div>
  );
}

/** The item's tooltip while the pointer rests on the child; it follows scrolling and resizing. */
export function ItemTooltip({ item, children }: { item: Json | null; children: ReactNode }) {
  const anchor = useRef<HTMLSpanElement | null>(null);
  const panel = useRef<HTMLDivElement | null>(null);
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState({ left: 0, top: 0 });
  const measure = useCallback(() => {
    if (!anchor.current || !panel.current) return;
    const r = anchor.current.getBoundingClientRect();
    const box = { left: r.left, top: r.top, width: r.width, height: r.height };
    setPlace(tooltipPlace(box, panel.current.getBoundingClientRect().height, window.innerWidth, window.innerHeight));
  }, []);
  useLayoutEffect(() => {
    if (open) measure();
  }, [open, measure]);
  useEffect(() => {
    if (!open) return;
    window.addEventListener("scroll", measure, true);
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("scroll", measure, true);
      window.removeEventListener("resize", measure);
    };
  }, [open, measure]);
  return (
    <span className="item-tooltip-anchor" ref={anchor} onPointerEnter={() => setOpen(item !== null)} onPointerLeave={() => setOpen(false)}>
      {children}
      {open && item && (
        <div className="item-tooltip" ref={panel} role="tooltip" style={{ position: "fixed", width: TOOLTIP_WIDTH, left: place.left, top: place.top }}>
          <TooltipBody item={item} />
        </div>
      )}
    </span>
  );
}
