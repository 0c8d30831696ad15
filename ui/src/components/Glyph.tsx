// The pages' small symbols. Debian's default fonts (DejaVu, URW) carry no colour emoji, so a symbol
// written as an emoji shows as an empty box there; the pages name their symbols instead and this
// table draws each with the shipped icon set.

import { useEffect, useState, type ReactNode } from "react";
import type { LucideIcon } from "lucide-react";

// Each icon is a small chunk of its own, fetched the first time something draws it: the frame
// carries no icon it does not show, and a page brings the ones it draws.
const GLYPH_LOADERS = {
  academy: () => import("lucide-react/icons/graduation-cap"),
  armchair: () => import("lucide-react/icons/armchair"),
  axe: () => import("lucide-react/icons/axe"),
  ban: () => import("lucide-react/icons/ban"),
  beer: () => import("lucide-react/icons/beer"),
  book: () => import("lucide-react/icons/book-open"),
  bookmark: () => import("lucide-react/icons/bookmark"),
  bow: () => import("lucide-react/icons/bow-arrow"),
  cards: () => import("lucide-react/icons/layers"),
  castle: () => import("lucide-react/icons/castle"),
  chain: () => import("lucide-react/icons/link"),
  coins: () => import("lucide-react/icons/coins"),
  compass: () => import("lucide-react/icons/compass"),
  copy: () => import("lucide-react/icons/copy"),
  crown: () => import("lucide-react/icons/crown"),
  demon: () => import("lucide-react/icons/drama"),
  diamond: () => import("lucide-react/icons/diamond"),
  dice: () => import("lucide-react/icons/dices"),
  done: () => import("lucide-react/icons/circle-check"),
  door: () => import("lucide-react/icons/door-open"),
  drink: () => import("lucide-react/icons/cup-soda"),
  egg: () => import("lucide-react/icons/egg"),
  elevator: () => import("lucide-react/icons/arrow-up-down"),
  fire: () => import("lucide-react/icons/flame"),
  flask: () => import("lucide-react/icons/flask-conical"),
  gem: () => import("lucide-react/icons/gem"),
  gift: () => import("lucide-react/icons/gift"),
  goblin: () => import("lucide-react/icons/drama"),
  hammer: () => import("lucide-react/icons/hammer"),
  heart: () => import("lucide-react/icons/heart"),
  hourglass: () => import("lucide-react/icons/hourglass"),
  house: () => import("lucide-react/icons/house"),
  invader: () => import("lucide-react/icons/bug"),
  key: () => import("lucide-react/icons/key-round"),
  leaf: () => import("lucide-react/icons/leaf"),
  lock: () => import("lucide-react/icons/lock-keyhole"),
  magic: () => import("lucide-react/icons/wand-sparkles"),
  mail: () => import("lucide-react/icons/mail-open"),
  mushroom: () => import("lucide-react/icons/sprout"),
  music: () => import("lucide-react/icons/eighth-notes"),
  nest: () => import("lucide-react/icons/bird"),
  parking: () => import("lucide-react/icons/square-letter-p"),
  party: () => import("lucide-react/icons/party-popper"),
  paw: () => import("lucide-react/icons/paw-print"),
  popcorn: () => import("lucide-react/icons/popcorn"),
  portal: () => import("lucide-react/icons/tornado"),
  pool: () => import("lucide-react/icons/waves-horizontal"),
  rat: () => import("lucide-react/icons/rat"),
  ruin: () => import("lucide-react/icons/house"),
  scroll: () => import("lucide-react/icons/scroll-text"),
  shield: () => import("lucide-react/icons/shield"),
  skull: () => import("lucide-react/icons/skull"),
  snack: () => import("lucide-react/icons/utensils"),
  soul: () => import("lucide-react/icons/ghost"),
  sparkles: () => import("lucide-react/icons/sparkles"),
  star: () => import("lucide-react/icons/star"),
  stone: () => import("lucide-react/icons/mountain"),
  study: () => import("lucide-react/icons/book"),
  sword: () => import("lucide-react/icons/sword"),
  timer: () => import("lucide-react/icons/timer"),
  toilet: () => import("lucide-react/icons/toilet"),
  trash: () => import("lucide-react/icons/trash"),
  tower: () => import("lucide-react/icons/tower-control"),
  treasury: () => import("lucide-react/icons/hand-coins"),
  trophy: () => import("lucide-react/icons/trophy"),
  troll: () => import("lucide-react/icons/bone"),
  unlock: () => import("lucide-react/icons/lock-keyhole-open"),
  user: () => import("lucide-react/icons/user"),
  wall: () => import("lucide-react/icons/brick-wall"),
  wood: () => import("lucide-react/icons/tree-pine"),
  hydra: () => import("lucide-react/icons/flame"),
} satisfies Record<string, () => Promise<{ default: LucideIcon }>>;

export type GlyphName = keyof typeof GLYPH_LOADERS;

export const isGlyphName = (text: string): text is GlyphName => Object.prototype.hasOwnProperty.call(GLYPH_LOADERS, text);

const loaded = new Map<GlyphName, LucideIcon>();
const loading = new Map<GlyphName, Promise<LucideIcon>>();

/** The symbol's icon, fetched once; a failed fetch is tried again by the next draw. */
export function loadGlyph(name: GlyphName): Promise<LucideIcon> {
  const known = loaded.get(name);
  if (known) return Promise.resolve(known);
  let running = loading.get(name);
  if (!running) {
    running = GLYPH_LOADERS[name]()
      .then((module) => {
        loaded.set(name, module.default);
        return module.default;
      })
      .finally(() => loading.delete(name));
    loading.set(name, running);
  }
  return running;
}

/** One symbol at the size of the text around it; an icon not fetched yet keeps its place empty. */
export function Glyph({ name, title }: { name: GlyphName; title?: string }) {
  const Icon = loaded.get(name);
  const [, redraw] = useState(0);
  useEffect(() => {
    if (Icon) return;
    let live = true;
    loadGlyph(name).then(
      () => live && redraw((n) => n + 1),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [name, Icon]);
  if (!Icon) {
    return (
      <span
        className="glyph"
        data-glyph={name}
        style={{ width: "1em", height: "1em" }}
        role={title === undefined ? undefined : "img"}
        aria-hidden={title === undefined}
        aria-label={title}
        title={title}
      />
    );
  }
  return (
    <Icon className="glyph" data-glyph={name} size="1em" strokeWidth={2.2} aria-hidden={title === undefined} aria-label={title}>
      {title !== undefined && <title>{title}</title>}
    </Icon>
  );
}

/** A symbol named by data (a table's icon column): a glyph name draws the icon, any other text shows as it is. */
export function symbol(text: string): ReactNode {
  return isGlyphName(text) ? <Glyph name={text} /> : text;
}
