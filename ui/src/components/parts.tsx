// Small pieces the game pages draw with: cards, tiles, bars, badges and pictures from the art
// lookup with their broken-picture fallback.

import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { artUrl, portraitUrl, type PortraitLike } from "../lib/game/art";
import { itemTooltip, type Item } from "../lib/game/items";
import { petOwned } from "../lib/game/tavern";
import type { Json } from "../lib/game/common";
import "./pages.css";
import { symbol } from "./Glyph";
import { formatNumber } from "../lib/text/i18n";

export function Page({ id, title, subtitle, extra, children }: { id: string; title: string; subtitle?: string; extra?: ReactNode; children?: ReactNode }) {
  return (
    <section className="page game-page" data-page={id}>
      <header className="page-head">
        <div>
          <h2>{title}</h2>
          {subtitle && <p className="page-subtitle">{subtitle}</p>}
        </div>
        {extra && <div className="page-head-extra">{extra}</div>}
      </header>
      {children}
    </section>
  );
}

export function Card({ title, badge, children, className, testId }: { title?: ReactNode; badge?: ReactNode; children?: ReactNode; className?: string; testId?: string }) {
  return (
    <div className={`panel card ${className ?? ""}`} data-card={testId}>
      {(title || badge) && (
        <div className="card-head">
          {title && <h3>{title}</h3>}
          {badge}
        </div>
      )}
      {children}
    </div>
  );
}

export const Badge = ({ children, tone }: { children: ReactNode; tone?: string }) => (
  <span className={`badge ${tone ? `tone-${tone}` : ""}`}>{children}</span>
);

export function Tile({ label, value, hint, colour }: { label: string; value: ReactNode; hint?: ReactNode; colour?: string }) {
  return (
    <div className="tile">
      <span className="tile-label">{label}</span>
      <span className="tile-value" style={colour ? { color: colour } : undefined}>
        {value}
      </span>
      {hint !== undefined && hint !== "" && <span className="tile-hint">{hint}</span>}
    </div>
  );
}

export function Bar({ percent, colour, title }: { percent: number; colour?: string; title?: string }) {
  const width = Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0));
  return (
    <div className="bar" title={title} data-percent={Math.round(width * 100) / 100}>
      <div className="bar-fill" style={{ width: `${width}%`, background: colour }} />
    </div>
  );
}

/** A game picture by its game path; a broken one shows `fallback` instead. */
export function Art({ path, fallback = "", size = 40, title, className }: { path: string; fallback?: string; size?: number; title?: string; className?: string }) {
  return <Picture url={path === "" ? "" : artUrl(path)} fallback={fallback} size={size} title={title} className={className} data={path} />;
}

/** A picture from an outside address (a Twitch reward's); a broken one leaves an empty place. */
export function WebPicture({ url, size = 40, title }: { url: string; size?: number; title?: string }) {
  return <Picture url={url} fallback="" size={size} title={title} />;
}

/** A character's portrait from its view parts; a missing picture shows "?" in its place. */
export function Portrait({ portrait, race, charClass, size = 56 }: { portrait: unknown; race: unknown; charClass: unknown; size?: number }) {
  const url = portraitUrl(
    (portrait !== null && typeof portrait === "object" ? portrait : undefined) as PortraitLike | undefined,
    typeof race === "string" ? race : "",
    typeof charClass === "string" ? charClass : "",
  );
  return <Picture url={url} fallback="?" size={size} className="portrait" />;
}

/**
 * A picture that shows `fallback` in its place while it fails to load. The failure belongs to one
 * address: another address is tried afresh, and a later load brings the picture back.
 */
function Picture({ url, fallback, size, title, className, data }: { url: string; fallback: string; size: number; title?: string; className?: string; data?: string }) {
  const [brokenUrl, setBrokenUrl] = useState<string | null>(null);
  const broken = url === "" || brokenUrl === url;
  return (
    <>
      {broken && (
        <span className={`art-fallback ${className ?? ""}`} style={{ width: size, height: size }} title={title} data-art={data}>
          {symbol(fallback)}
        </span>
      )}
      {url !== "" && (
        <img
          className={className}
          src={url}
          width={size}
          height={size}
          alt={title ?? ""}
          title={title}
          hidden={broken}
          data-art={data}
          onError={() => setBrokenUrl(url)}
          onLoad={() => setBrokenUrl(null)}
        />
      )}
    </>
  );
}

export const Empty = ({ children }: { children: ReactNode }) => <p className="empty">{children}</p>;

/** The rows a windowed list draws: those in view plus `overscan` on each side. */
export function windowRange(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan = 8) {
  const first = Math.max(0, Math.floor(Math.max(0, scrollTop) / rowHeight) - overscan);
  const end = Math.min(count, Math.ceil((Math.max(0, scrollTop) + viewport) / rowHeight) + overscan);
  return { first, end: Math.max(first, end) };
}

/**
 * A long list that draws only the rows in view: a history of ten thousand fights would otherwise
 * build every row. Rows have one fixed height; the list scrolls inside at most `maxHeight` pixels.
 */
export function WindowedList({
  count,
  rowHeight,
  maxHeight = 600,
  row,
  keyOf = (index) => index,
  data,
}: {
  count: number;
  rowHeight: number;
  maxHeight?: number;
  row: (index: number) => ReactNode;
  /** A row's identity, so a drawn row is not reused for another record when the list changes. */
  keyOf?: (index: number) => string | number;
  data?: Record<string, string | number>;
}) {
  const [scrollTop, setScrollTop] = useState(0);
  const height = Math.min(maxHeight, count * rowHeight);
  const { first, end } = windowRange(scrollTop, height, rowHeight, count);
  const rows: ReactNode[] = [];
  for (let i = first; i < end; i++) {
    rows.push(
      <div key={keyOf(i)} className="windowed-row" style={{ top: i * rowHeight, height: rowHeight }}>
        {row(i)}
      </div>,
    );
  }
  return (
    <div
      className="windowed-list"
      style={{ height }}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      {...Object.fromEntries(Object.entries(data ?? {}).map(([k, v]) => [`data-${k}`, v]))}
    >
      <div style={{ height: count * rowHeight, position: "relative" }}>{rows}</div>
    </div>
  );
}

interface Box {
  top: number;
  bottom: number;
  left: number;
  width: number;
}

/**
 * Where a tooltip goes: above its anchor with a gap, below it when there is no room above, centred
 * on it and kept `margin` pixels inside the window.
 */
export function tooltipPlace(anchor: Box, tip: { width: number; height: number }, view: { width: number; height: number }, gap = 8, margin = 8) {
  const above = anchor.top - gap - tip.height;
  const top = above >= margin ? above : anchor.bottom + gap;
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));
  return {
    top: clamp(top, margin, view.height - tip.height - margin),
    left: clamp(anchor.left + anchor.width / 2 - tip.width / 2, margin, view.width - tip.width - margin),
  };
}

/** Shows `panel` in a floating box of `width` pixels while the pointer rests on the children. */
function Tooltip({ width, panel, className, children }: { width: number; panel: () => ReactNode; className?: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const anchor = useRef<HTMLSpanElement>(null);
  const tip = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (!open) return;
    const update = () => {
      if (!anchor.current || !tip.current) return;
      const box = anchor.current.getBoundingClientRect();
      setPlace(tooltipPlace(box, { width, height: tip.current.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
    };
    update();
    // It follows its anchor while the page scrolls or the window changes size.
    window.addEventListener("scroll", update, true);
    window.addEventListener("resize", update);
    return () => {
      window.removeEventListener("scroll", update, true);
      window.removeEventListener("resize", update);
    };
  }, [open, width]);
  return (
    <span ref={anchor} className="tooltip-anchor" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      {children}
      {open && (
        <div ref={tip} role="tooltip" className={`tooltip ${className ?? ""}`} style={{ width, top: place?.top ?? 0, left: place?.left ?? 0, visibility: place ? "visible" : "hidden" }}>
          {panel()}
        </div>
      )}
    </span>
  );
}

/** An item's tooltip over `children`: kind, tags, attributes, socket, rune, enchantment, upgrades and price. */
export function ItemTooltip({ item, children }: { item: Item | null; children: ReactNode }) {
  if (item === null) return <span className="tooltip-anchor">{children}</span>;
  const panel = () => {
    const content = itemTooltip(item);
    return (
      <>
        <div className="row">
          <Art path={content.picture} fallback="?" size={38} />
          <strong className="tooltip-title">{content.title}</strong>
          {content.badge !== "" && <span className="badge">{content.badge}</span>}
        </div>
        {content.tags.length > 0 && (
          <div className="row">
            {content.tags.map((tag) => (
              <span key={tag} className="badge">{tag}</span>
            ))}
          </div>
        )}
        {content.lines.map((line, i) => (
          <div key={i}>{line}</div>
        ))}
        {content.footer.length > 0 && <div className="tooltip-footer">{content.footer.join(" · ")}</div>}
      </>
    );
  };
  return (
    <Tooltip width={260} panel={panel} className={`tone-${itemTooltip(item).tone}`}>
      {children}
    </Tooltip>
  );
}

/** A pet's tooltip over `children`: its number, whether it is owned, element, level and today's fruits. */
export function PetTooltip({ pet, children }: { pet: Json; children: ReactNode }) {
  const panel = () => (
    <>
      <strong>Pet #{typeof pet.id === "number" ? pet.id : "?"}</strong>
      <div>{petOwned(pet) ? "Owned" : "Not Found"}</div>
      <div>Element: {typeof pet.element === "string" ? pet.element : "Unknown"}</div>
      <div>Level: {formatNumber(pet.level)}</div>
      <div>Fruits today: {formatNumber(pet.fruits_today)}</div>
    </>
  );
  return (
    <Tooltip width={200} panel={panel}>
      {children}
    </Tooltip>
  );
}
