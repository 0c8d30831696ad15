// The Tavern, Quest and Pets pages' derived values.

import { gameCommand, list, num, obj, variantData, type Json } from "./common";
import type { GameStateView } from "../state/gameStateView.generated";

/** Beers left and the day's maximum (25 when the view has none). */
export function beers(tavern: Json): { left: number; max: number } {
  const max = num(tavern.beer_max) || 25;
  return { left: max - num(tavern.beer_drunk), max };
}

/** A task's bar: done at its target (a target of 0 is done with an empty bar). */
export function taskBar(current: number, target: number): { done: boolean; percent: number } {
  return { done: current >= target, percent: target > 0 ? Math.min((current / target) * 100, 100) : 0 };
}

export function activity(action: unknown): { name: string; picture: string } {
  if (action === "Idle") return { name: "Idle", picture: "pause" };
  if (action === "Expedition") return { name: "On Expedition", picture: "expedition" };
  const o = obj(action);
  const guard = obj(o?.CityGuard);
  if (guard) return { name: `City Guard (${num(guard.hours)}h)`, picture: "city_guard" };
  if (obj(o?.Quest)) return { name: "Questing", picture: "quest_map" };
  return { name: "Unknown", picture: "question" };
}

/** A pet the character has: found and of level 1 or more (an empty place reads level 0). */
export const petOwned = (pet: Json): boolean => pet.can_be_found !== true && num(pet.level) > 0;

/** The pet "Feed Pets" feeds: the first owned pet above level 0 in the first habitat with fruits. */
export function petToFeed(habitats: Json | null): number | null {
  for (const habitat of Object.values(habitats ?? {})) {
    const h = obj(habitat);
    if (!h || num(h.fruits) <= 0) continue;
    const pet = list(h.pets).find(petOwned);
    if (pet) return num(pet.id);
  }
  return null;
}

export const feedCommand = (petId: number): string => gameCommand("PetFeed", { pet_id: petId, fruit_idx: 0 });

/** A habitat's exploration as the view writes it: finished, or exploring with its fights. */
type Exploration = NonNullable<NonNullable<NonNullable<GameStateView["pets"]>["habitats"]>["Fire"]>["exploration"];

export function exploration(value: Exploration | null): { label: string; fights: number; percent: number; nextLevel: number } | null {
  if (value === "Finished") return { label: "Explore Finished", fights: 0, percent: 100, nextLevel: 0 };
  const e = variantData(value, "Exploring");
  if (!e) return null;
  const fights = e.fights_won ?? 0;
  return { label: `Exploring (${fights}/20)`, fights, percent: Math.min((fights / 20) * 100, 100), nextLevel: e.next_fight_lvl ?? 0 };
}

export const ELEMENT_COLOURS: Readonly<Record<string, string>> = {
  Fire: "#ef4444", Water: "#3b82f6", Earth: "#eab308", Air: "#14b8a6", Light: "#facc15", Shadow: "#a855f7",
};

/** The quest in progress (0-based), or null. */
export const questInProgress = (action: unknown): number | null => {
  const q = obj(obj(action)?.Quest);
  return q ? num(q.quest_idx) : null;
};
