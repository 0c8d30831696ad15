// The pages' small symbols. Debian's default fonts (DejaVu, URW) carry no colour emoji, so a symbol
// written as an emoji shows as an empty box there; the pages name their symbols instead and this
// table draws each with the shipped icon set.

import type { ReactNode } from "react";
import {
  ArrowUpDown, Axe, Ban, Beer, Bird, Bone, Book, BookOpen, Bookmark, BowArrow, BrickWall, Bug, Castle, CircleCheck,
  Coins, Compass, Copy, Crown, CupSoda, Dices, Armchair, Diamond, DoorOpen, Drama, Egg, FlaskConical, Flame, Gem, Ghost,
  Gift, GraduationCap, HandCoins, Hammer, Heart, Hourglass, House, KeyRound, Layers, Leaf, Link, LockKeyhole,
  LockKeyholeOpen, MailOpen, Mountain, Music, PartyPopper, PawPrint, Popcorn, Rat, ScrollText, Shield, Skull, Sparkles,
  Sprout, SquareParking, Star, Sword, Timer, Toilet, Tornado, Trash2, TowerControl, TreePine, Trophy, User, Utensils,
  WandSparkles, Waves, type LucideIcon,
} from "lucide-react";

export const GLYPHS = {
  academy: GraduationCap, armchair: Armchair, axe: Axe, ban: Ban, beer: Beer, book: BookOpen, bookmark: Bookmark,
  bow: BowArrow, cards: Layers, castle: Castle, chain: Link, coins: Coins, compass: Compass, copy: Copy, crown: Crown,
  demon: Drama, diamond: Diamond, dice: Dices, done: CircleCheck, door: DoorOpen, drink: CupSoda, egg: Egg, elevator: ArrowUpDown,
  fire: Flame, flask: FlaskConical, gem: Gem, gift: Gift, goblin: Drama, hammer: Hammer, heart: Heart, hourglass: Hourglass,
  house: House, invader: Bug, key: KeyRound, leaf: Leaf, lock: LockKeyhole, magic: WandSparkles, mail: MailOpen,
  mushroom: Sprout, music: Music, nest: Bird, parking: SquareParking, party: PartyPopper, paw: PawPrint, popcorn: Popcorn,
  portal: Tornado, pool: Waves, rat: Rat, ruin: House, scroll: ScrollText, shield: Shield, skull: Skull, snack: Utensils,
  soul: Ghost, sparkles: Sparkles, star: Star, stone: Mountain, study: Book, sword: Sword, timer: Timer, toilet: Toilet, trash: Trash2,
  tower: TowerControl, treasury: HandCoins, trophy: Trophy, troll: Bone, unlock: LockKeyholeOpen, user: User,
  wall: BrickWall, wood: TreePine, hydra: Flame,
} satisfies Record<string, LucideIcon>;

export type GlyphName = keyof typeof GLYPHS;

export const isGlyphName = (text: string): text is GlyphName => Object.prototype.hasOwnProperty.call(GLYPHS, text);

/** One symbol at the size of the text around it. */
export function Glyph({ name, title }: { name: GlyphName; title?: string }) {
  const Icon = GLYPHS[name];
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
