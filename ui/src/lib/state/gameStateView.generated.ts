// Written by tools/ui_tables from the game-state view's own writers; the build checks this copy
// against a fresh one. Regenerate by copying <build>/ui/generated/tables/game_state_view.ts here.

export type GameStateView = {
  achievements?: Array<{
    achieved?: boolean;
    progress?: number;
  }>;
  arena?: {
    enemy_ids?: number[];
    fights_for_xp?: number;
    next_free_fight?: string | null;
  };
  bag_slots?: number;
  blacksmith?: {
    arcane?: number;
    dismantle_left?: number;
    last_dismantled?: string | null;
    metal?: number;
  } | null;
  character?: {
    active_potions?: Array<{
      expires?: string | null;
      size?: string;
      typ?: string;
    } | null>;
    armor?: number;
    attribute_additions?: {
      Constitution?: number;
      Dexterity?: number;
      Intelligence?: number;
      Luck?: number;
      Strength?: number;
    };
    attribute_basis?: {
      Constitution?: number;
      Dexterity?: number;
      Intelligence?: number;
      Luck?: number;
      Strength?: number;
    };
    attribute_times_bought?: {
      Constitution?: number;
      Dexterity?: number;
      Intelligence?: number;
      Luck?: number;
      Strength?: number;
    };
    class?: string;
    description?: string;
    equipment?: {
      Amulet?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Belt?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      BreastPlate?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      FootWear?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Gloves?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Hat?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Ring?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Shield?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Talisman?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Weapon?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
    };
    experience?: number;
    honor?: number;
    inventory?: {
      backpack?: Array<{
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null>;
    };
    level?: number;
    mannequin?: {
      Amulet?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Belt?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      BreastPlate?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      FootWear?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Gloves?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Hat?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Ring?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Shield?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Talisman?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      Weapon?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
    } | null;
    max_damage?: number;
    min_damage?: number;
    mirror?: number;
    mount?: string | null;
    mount_dragon_refund?: number;
    mount_end?: string | null;
    mushrooms?: number;
    name?: string;
    next_level_xp?: number;
    player_id?: number;
    portrait?: {
      beards?: number;
      brows?: number;
      ears?: number;
      extra?: number;
      eyes?: number;
      gender?: string;
      hair?: number;
      hair_color?: number;
      horns?: number;
      mouth?: number;
      nose?: number;
      special_portrait?: number;
    };
    race?: string;
    rank?: number;
    relations?: Array<{
      guild?: string;
      id?: number;
      level?: number;
      name?: string;
      relation?: string;
    }>;
    scrapbook?: {
      items?: Array<{
        class?: string | null;
        color?: number;
        model_id?: number;
        typ?: string | null;
      }>;
      monster?: number[];
    } | null;
    silver?: number;
  };
  dungeons?: {
    class_world?: {
      portal_raw?: number[];
      stages?: Array<"Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished">;
    } | null;
    companions?: {
      Mage?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        equipment?: {
          Amulet?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Belt?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          BreastPlate?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          FootWear?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Gloves?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Hat?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Ring?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Shield?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Talisman?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Weapon?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
        };
        level?: number;
      };
      Scout?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        equipment?: {
          Amulet?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Belt?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          BreastPlate?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          FootWear?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Gloves?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Hat?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Ring?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Shield?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Talisman?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Weapon?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
        };
        level?: number;
      };
      Warrior?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        equipment?: {
          Amulet?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Belt?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          BreastPlate?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          FootWear?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Gloves?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Hat?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Ring?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Shield?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Talisman?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
          Weapon?: {
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string | null;
            color?: number;
            enchantment?: string | null;
            full_model_id?: number;
            gem_slot?: "Empty" | {
              Filled: {
                typ?: string;
                value?: number;
              };
            } | null;
            is_washed?: boolean;
            item_quality?: number;
            model_id?: number;
            mushroom_price?: number;
            price?: number;
            rune?: {
              typ?: string;
              value?: number;
            } | null;
            typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
              Weapon: {
                max_dmg?: number;
                min_dmg?: number;
              };
            } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
              Shield: {
                block_chance?: number;
              };
            } | {
              Shard: {
                piece?: number;
              };
            } | {
              Potion: {
                expires?: string | null;
                size?: string;
                typ?: string;
              };
            } | "Scrapbook" | {
              DungeonKey: {
                id?: number;
                shadow_key?: boolean;
              };
            } | {
              Gem: {
                typ?: string;
                value?: number;
              };
            } | {
              PetItem: {
                typ?: {
                  Egg: string;
                } | {
                  SpecialEgg: string;
                } | "GoldenEgg" | "Nest" | {
                  Fruit: string;
                };
              };
            } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
              Resource: {
                amount?: number;
                typ?: string;
              };
            } | "ToiletKey" | "Gral" | "EpicItemBag" | {
              Unknown: number;
            };
            type_specific_val?: number;
            upgrade_count?: number;
          } | null;
        };
        level?: number;
      };
    } | null;
    light?: {
      ArcadeOfTheOldPixelIcons?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      AshMountain?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      BlackSkullFortress?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      CircusOfHorror?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      CityOfIntrigues?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      CutthroatGrotto?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DesecratedCatacombs?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DizorEvoduHQ?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DojoOfChildhoodHeroes?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DragonsHoard?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Easteros?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      EmeraldScaleAltar?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      FrostBloodTemple?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Hell?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Hemorridor?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      HouseOfHorrors?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MagmaStream?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MeetingRoom?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MinesOfGloria?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MonsterGrotto?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MountOlympus?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      NordicGods?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      PyramidsofMadness?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      RetroTVLegends?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      RuinsOfGnark?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Sandstorm?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      SchoolOfMagicExpress?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      TavernoftheDarkDoppelgangers?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      The13thFloor?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      TheServerRoom?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      ThirdLeagueOfSuperheroes?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      TimeHonoredSchoolofMagic?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Tower?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      ToxicTree?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      TrainingCamp?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      WorkshopOfTheHunters?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
    };
    next_free_fight?: string | null;
    portal?: {
      can_fight?: boolean;
      enemy_hp_percentage?: number;
      enemy_level?: number;
      finished?: number;
      player_hp_bonus?: number;
    } | null;
    shadow?: {
      ArcadeOfTheOldPixelIcons?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      AshMountain?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      BlackSkullFortress?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      CircusOfHorror?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      CityOfIntrigues?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      ContinuousLoopofIdols?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      CutthroatGrotto?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DesecratedCatacombs?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DizorEvoduHQ?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DojoOfChildhoodHeroes?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      DragonsHoard?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Easteros?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      EmeraldScaleAltar?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      FrostBloodTemple?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Hell?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Hemorridor?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      HouseOfHorrors?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MagmaStream?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MeetingRoom?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MinesOfGloria?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MonsterGrotto?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      MountOlympus?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      NordicGods?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      PyramidsOfMadness?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      RetroTVLegends?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      RuinsOfGnark?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      SchoolOfMagicExpress?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      TavernOfTheDarkDoppelgangers?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      The13thFloor?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      TheServerRoom?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      ThirdLeagueofSuperheroes?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      TimeHonoredSchoolOfMagic?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      ToxicTree?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      Twister?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
      WorkshopOfTheHunters?: "Locked" | {
        Open: {
          finished?: number;
        };
      } | "Finished";
    };
  };
  fortress?: {
    attack_free_reroll?: string | null;
    attack_target?: number | null;
    building_max_lvl?: number;
    building_upgrade?: {
      cost?: {
        silver?: number;
        stone?: number;
        time?: {
          nanos?: number;
          secs?: number;
        };
        wood?: number;
      };
      finish?: string | null;
      start?: string | null;
      target?: string | null;
    };
    buildings?: {
      Academy?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      ArcheryGuild?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      Barracks?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      Fortress?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      GemMine?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      LaborersQuarters?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      MagesTower?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      Quarry?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      Smithy?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      Treasury?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      Wall?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
      WoodcuttersHut?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
      };
    };
    gem_search?: {
      cost?: {
        silver?: number;
        stone?: number;
        time?: {
          nanos?: number;
          secs?: number;
        };
        wood?: number;
      };
      finish?: string | null;
      start?: string | null;
      target?: string | null;
    };
    gem_search_target_raw?: number;
    hall_of_knights_level?: number;
    hall_of_knights_upgrade_price?: {
      silver?: number;
      stone?: number;
      time?: {
        nanos?: number;
        secs?: number;
      };
      wood?: number;
    };
    honor?: number;
    last_collectable_updated?: string | null;
    opponent_reroll_price?: number;
    rank?: number | null;
    resources?: {
      Experience?: {
        current?: number;
        limit?: number;
        limit_next_level?: number;
        production?: {
          last_collectable?: number;
          limit?: number;
          per_hour?: number;
          per_hour_next_lvl?: number;
        };
        secret_storage?: {
          amount?: number;
          limit?: number;
        };
      };
      Stone?: {
        current?: number;
        limit?: number;
        limit_next_level?: number;
        production?: {
          last_collectable?: number;
          limit?: number;
          per_hour?: number;
          per_hour_next_lvl?: number;
        };
        secret_storage?: {
          amount?: number;
          limit?: number;
        };
      };
      Wood?: {
        current?: number;
        limit?: number;
        limit_next_level?: number;
        production?: {
          last_collectable?: number;
          limit?: number;
          per_hour?: number;
          per_hour_next_lvl?: number;
        };
        secret_storage?: {
          amount?: number;
          limit?: number;
        };
      };
    };
    units?: {
      Archer?: {
        count?: number;
        in_training?: number;
        level?: number;
        limit?: number;
        training?: {
          cost?: {
            silver?: number;
            stone?: number;
            time?: {
              nanos?: number;
              secs?: number;
            };
            wood?: number;
          };
          finish?: string | null;
          start?: string | null;
          target?: null;
        };
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
        upgrade_next_lvl?: number;
      };
      Magician?: {
        count?: number;
        in_training?: number;
        level?: number;
        limit?: number;
        training?: {
          cost?: {
            silver?: number;
            stone?: number;
            time?: {
              nanos?: number;
              secs?: number;
            };
            wood?: number;
          };
          finish?: string | null;
          start?: string | null;
          target?: null;
        };
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
        upgrade_next_lvl?: number;
      };
      Soldier?: {
        count?: number;
        in_training?: number;
        level?: number;
        limit?: number;
        training?: {
          cost?: {
            silver?: number;
            stone?: number;
            time?: {
              nanos?: number;
              secs?: number;
            };
            wood?: number;
          };
          finish?: string | null;
          start?: string | null;
          target?: null;
        };
        upgrade_cost?: {
          silver?: number;
          stone?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
          wood?: number;
        };
        upgrade_next_lvl?: number;
      };
    };
    upgrades?: number;
    wall_combat_lvl?: number;
  } | null;
  guild?: {
    attacking?: {
      date?: string;
      other?: number;
    } | null;
    chat?: Array<{
      message?: string;
      time?: string;
      user?: string;
    }>;
    defending?: {
      date?: string;
      other?: number;
    } | null;
    description?: string;
    emblem?: {
      raw?: string;
    };
    fightable_guilds?: Array<{
      emblem?: {
        raw?: string;
      };
      honor?: number;
      id?: number;
      members_average_level?: number;
      members_max_level?: number;
      members_min_level?: number;
      name?: string;
      number_of_members?: number;
      rank?: number;
    }>;
    finished_raids?: number;
    honor?: number;
    hydra?: {
      attributes?: {
        Constitution?: number;
        Dexterity?: number;
        Intelligence?: number;
        Luck?: number;
        Strength?: number;
      };
      current_life?: number;
      last_battle?: string | null;
      last_full?: string | null;
      max_life?: number;
      next_battle?: string | null;
      remaining_fights?: number;
    };
    id?: number;
    joined?: string | null;
    member_count?: number;
    members?: Array<{
      battles_joined?: string | null;
      guild_pet_lvl?: number;
      guild_rank?: string;
      instructor_skill?: number;
      knights?: number;
      last_online?: string | null;
      level?: number;
      name?: string;
      portal_fought?: string | null;
      potions?: Array<{
        Potion: {
          expires?: string | null;
          size?: string;
          typ?: string;
        };
      } | null>;
      treasure_skill?: number;
    }>;
    name?: string;
    next_attack_possible?: string | null;
    own_instructor_skill?: number;
    own_pet_lvl?: number;
    own_treasure_skill?: number;
    pet_id?: number;
    pet_max_lvl?: number;
    portal?: {
      damage_bonus?: number;
      defeated_count?: number;
      life_percentage?: number;
    };
    rank?: number;
    total_instructor_skill?: number;
    total_treasure_skill?: number;
    upgrade_price?: {
      Instructor?: {
        mushrooms?: number;
        silver?: number;
      };
      Pet?: {
        mushrooms?: number;
        silver?: number;
      };
      Treasure?: {
        mushrooms?: number;
        silver?: number;
      };
    };
    whispers?: Array<{
      message?: string;
      time?: string;
      user?: string;
    }>;
  } | null;
  hall_of_fame?: {
    fortresses?: Array<{
      guild?: string | null;
      honor?: number;
      name?: string;
      rank?: number;
      upgrade?: number;
    }>;
    fortresses_total?: number | null;
    guilds?: Array<{
      honor?: number;
      is_attacked?: boolean;
      leader?: string;
      member_count?: number;
      name?: string;
      rank?: number;
    }>;
    guilds_total?: number | null;
    hellevator?: Array<{
      name?: string;
      rank?: number;
      tokens?: number;
    }>;
    hellevator_total?: number | null;
    pets?: Array<{
      collected?: number;
      guild?: string | null;
      honor?: number;
      name?: string;
      rank?: number;
      unknown?: number;
    }>;
    pets_total?: number | null;
    players?: Array<{
      class?: string;
      flag?: string | null;
      guild?: string | null;
      honor?: number;
      level?: number;
      name?: string;
      rank?: number;
    }>;
    players_total?: number;
    underworlds?: Array<{
      guild?: string | null;
      honor?: number;
      name?: string;
      rank?: number;
      unknown?: number;
      upgrade?: number;
    }>;
    underworlds_total?: number | null;
  };
  hellevator?: {
    active?: {
      brackets?: number[];
      current_floor?: number;
      current_monster?: {
        id?: number;
        level?: number;
        typ?: string;
      } | null;
      current_treat?: {
        duration?: number;
        effect_strength?: number;
        is_special?: boolean;
        price?: number;
        typ?: string;
      } | null;
      daily_treat_bonus?: {
        amount?: number;
        typ?: string;
      } | null;
      earned_today?: number;
      earned_yesterday?: number;
      guild_points_today?: number;
      guild_raid_floors?: Array<{
        point_reward?: number;
        silver_reward?: number;
        today?: number;
        today_assigned?: string[];
        yesterday?: number;
        yesterday_assigned?: string[];
      }>;
      guild_raid_signup_start?: string;
      guild_raid_start?: string;
      guild_rank?: number;
      guild_rank_of?: number;
      has_final_reward?: boolean;
      key_cards?: number;
      monster_rewards?: Array<{
        amount?: number;
        typ?: "Points" | "Tickets" | "Mushrooms" | "Silver" | "LuckyCoin" | "Wood" | "Stone" | "Arcane" | "Metal" | "Souls" | {
          Fruit: string;
        } | "Unknown";
      }>;
      next_card_generated?: string | null;
      next_reset?: string | null;
      own_best_floor?: number;
      points?: number;
      rewards_next?: {
        arcane?: number;
        blacksmith_chests?: number;
        end_level?: number;
        fortress_chests?: number;
        gold_chests?: number;
        metal?: number;
        silver?: number;
        start_level?: number;
        stone?: number;
        wood?: number;
      } | null;
      rewards_today?: {
        arcane?: number;
        blacksmith_chests?: number;
        end_level?: number;
        fortress_chests?: number;
        gold_chests?: number;
        metal?: number;
        silver?: number;
        start_level?: number;
        stone?: number;
        wood?: number;
      } | null;
      rewards_yesterday?: {
        arcane?: number;
        blacksmith_chests?: number;
        end_level?: number;
        fortress_chests?: number;
        gold_chests?: number;
        metal?: number;
        silver?: number;
        start_level?: number;
        stone?: number;
        wood?: number;
      } | null;
      shop_items?: Array<{
        duration?: number;
        effect_strength?: number;
        is_special?: boolean;
        price?: number;
        typ?: string;
      }>;
      start_contrib_date?: string | null;
    } | null;
    collect_time_end?: string | null;
    end?: string | null;
    start?: string | null;
  };
  legendary_dungeon?: {
    active?: {
      active_gems?: Array<{
        advantage?: string | null;
        advantage_pwr?: number;
        disadvantage?: string | null;
        disadvantage_effect?: string | null;
        disadvantage_pwr?: number;
        typ?: string;
      }>;
      available_gems?: Array<{
        advantage?: string | null;
        advantage_pwr?: number;
        disadvantage?: string | null;
        disadvantage_effect?: string | null;
        disadvantage_pwr?: number;
        typ?: string;
      }>;
      blessings?: Array<{
        max_uses?: number;
        remaining_uses?: number;
        strength?: number;
        typ?: string;
      } | null>;
      current_floor?: number;
      current_hp?: number;
      curses?: Array<{
        max_uses?: number;
        remaining_uses?: number;
        strength?: number;
        typ?: string;
      } | null>;
      doors?: Array<{
        trap?: string | null;
        typ?: string;
      }>;
      encounter?: "BronzeChest" | "SilverChest" | "EpicChest" | "Crate1" | "Crate2" | "Crate3" | "WarriorSkeleton" | "MageSkeleton" | "Barrel" | "MimicChest" | "SacrificialChest" | "CurseChest" | "PrizeChest" | "SatedChest" | {
        Monster: number;
      } | "Unknown";
      heal_quarter_cost?: number;
      healing_start?: string | null;
      health_status?: number;
      keys?: number;
      max_floor?: number;
      max_hp?: number;
      merchant_offers?: Array<{
        keys?: number;
        max_uses?: number;
        strength?: number;
        typ?: string;
      }>;
      pending_items?: Array<{
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      }>;
      pre_battle_hp?: number;
      room_type?: string;
      stage?: string;
      stats?: {
        attempts?: number;
        epics_found?: number;
        items_found?: number;
        keys_found?: number;
        silver_found?: number;
      };
      total_stats?: {
        attempts_best_run?: number;
        enemies_defeated?: number;
        epics_found?: number;
        gold_found?: number;
        legendaries_found?: number;
      };
    } | null;
    close?: string | null;
    end?: string | null;
    start?: string | null;
    theme?: string | null;
  };
  lookup?: {
    guilds?: Record<string, {
      attack_cost?: number;
      attacks?: string | null;
      defends_against?: string | null;
      description?: string;
      emblem?: {
        raw?: string;
      };
      finished_raids?: number;
      honor?: number;
      member_count?: number;
      members?: Array<{
        instructor_lvl?: number;
        last_active?: string | null;
        level?: number;
        name?: string;
        pet_lvl?: number;
        rank?: string;
        treasure_lvl?: number;
      }>;
      name?: string;
      rank?: number;
    }>;
    name_to_id?: Record<string, number>;
    players?: Record<string, {
      active_potions?: Array<{
        expires?: string | null;
        size?: string;
        typ?: string;
      } | null>;
      armor?: number;
      attribute_additions?: {
        Constitution?: number;
        Dexterity?: number;
        Intelligence?: number;
        Luck?: number;
        Strength?: number;
      };
      attribute_basis?: {
        Constitution?: number;
        Dexterity?: number;
        Intelligence?: number;
        Luck?: number;
        Strength?: number;
      };
      attribute_pet_bonus?: {
        Constitution?: number;
        Dexterity?: number;
        Intelligence?: number;
        Luck?: number;
        Strength?: number;
      };
      attribute_times_bought?: {
        Constitution?: number;
        Dexterity?: number;
        Intelligence?: number;
        Luck?: number;
        Strength?: number;
      };
      class?: string;
      description?: string;
      equipment?: {
        Amulet?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        Belt?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        BreastPlate?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        FootWear?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        Gloves?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        Hat?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        Ring?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        Shield?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        Talisman?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
        Weapon?: {
          attributes?: {
            Constitution?: number;
            Dexterity?: number;
            Intelligence?: number;
            Luck?: number;
            Strength?: number;
          };
          class?: string | null;
          color?: number;
          enchantment?: string | null;
          full_model_id?: number;
          gem_slot?: "Empty" | {
            Filled: {
              typ?: string;
              value?: number;
            };
          } | null;
          is_washed?: boolean;
          item_quality?: number;
          model_id?: number;
          mushroom_price?: number;
          price?: number;
          rune?: {
            typ?: string;
            value?: number;
          } | null;
          typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
            Weapon: {
              max_dmg?: number;
              min_dmg?: number;
            };
          } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
            Shield: {
              block_chance?: number;
            };
          } | {
            Shard: {
              piece?: number;
            };
          } | {
            Potion: {
              expires?: string | null;
              size?: string;
              typ?: string;
            };
          } | "Scrapbook" | {
            DungeonKey: {
              id?: number;
              shadow_key?: boolean;
            };
          } | {
            Gem: {
              typ?: string;
              value?: number;
            };
          } | {
            PetItem: {
              typ?: {
                Egg: string;
              } | {
                SpecialEgg: string;
              } | "GoldenEgg" | "Nest" | {
                Fruit: string;
              };
            };
          } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
            Resource: {
              amount?: number;
              typ?: string;
            };
          } | "ToiletKey" | "Gral" | "EpicItemBag" | {
            Unknown: number;
          };
          type_specific_val?: number;
          upgrade_count?: number;
        } | null;
      };
      experience?: number;
      fortress?: {
        archer_count?: number;
        fortifications_level?: number;
        lootable_stone?: number;
        lootable_wood?: number;
        mage_count?: number;
        rank?: number;
        soldier_advice?: number;
        upgrade_count?: number;
      } | null;
      gladiator_lvl?: number;
      guild?: string | null;
      guild_joined?: string | null;
      honor?: number;
      is_vip?: boolean;
      level?: number;
      max_damage?: number;
      min_damage?: number;
      mount?: string | null;
      mount_end?: string | null;
      name?: string;
      next_level_xp?: number;
      player_id?: number;
      portal_dmg_bonus?: number;
      portal_hp_bonus?: number;
      portrait?: {
        beards?: number;
        brows?: number;
        ears?: number;
        extra?: number;
        eyes?: number;
        gender?: string;
        hair?: number;
        hair_color?: number;
        horns?: number;
        mouth?: number;
        nose?: number;
        special_portrait?: number;
      };
      race?: string;
      rank?: number;
      relationship?: string;
      scrapbook_count?: number | null;
      wall_combat_lvl?: number;
    }>;
  } | null;
  mail?: {
    claimables?: Array<{
      claimable_until?: string | null;
      msg_id?: number;
      name?: string;
      received?: string | null;
      status?: string;
      typ?: string;
    }>;
    combat_log?: Array<{
      battle_type?: string;
      msg_id?: number;
      player_name?: string;
      time?: string;
      won?: boolean;
    }>;
    inbox?: Array<{
      date?: string | null;
      from?: string;
      msg_id?: number;
      msg_typ?: string;
      read?: boolean;
      title?: string;
    }>;
    inbox_capacity?: number;
    news_inbox?: Array<{
      date?: string;
      news_id?: number;
      read?: boolean;
      title?: string;
    }>;
    open_claimable?: {
      items?: Array<{
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      }>;
      resources?: Array<{
        amount?: number;
        typ?: "HellevatorPoints" | "HellevatorCards" | "Mushrooms" | "Silver" | "LuckyCoins" | "Wood" | "Stone" | "Arcane" | "Metal" | "Souls" | {
          Fruit: string;
        } | "LegendaryGem" | "GoldFidget" | "SilverFidget" | "BronzeFidget" | "Gem" | "FruitBasket" | "XP" | "Egg" | "QuicksandGlass" | "Honor" | "Beer" | "Frame" | {
          Mount: string;
        } | "Unknown";
      }>;
    } | null;
    open_msg?: string | null;
  };
  pets?: {
    atr_bonus?: {
      Constitution?: number;
      Dexterity?: number;
      Intelligence?: number;
      Luck?: number;
      Strength?: number;
    };
    habitats?: {
      Earth?: {
        battled_opponent?: boolean;
        exploration?: "Finished" | {
          Exploring: {
            fights_won?: number;
            next_fight_lvl?: number;
          };
        };
        fruits?: number;
        pets?: Array<{
          can_be_found?: boolean;
          element?: string;
          fruits_today?: number;
          id?: number;
          level?: number;
          stats?: {
            armor?: number;
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            bonus_attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string;
            element?: string;
            id?: number;
            level?: number;
            max_damage?: number;
            min_damage?: number;
          } | null;
        }>;
      };
      Fire?: {
        battled_opponent?: boolean;
        exploration?: "Finished" | {
          Exploring: {
            fights_won?: number;
            next_fight_lvl?: number;
          };
        };
        fruits?: number;
        pets?: Array<{
          can_be_found?: boolean;
          element?: string;
          fruits_today?: number;
          id?: number;
          level?: number;
          stats?: {
            armor?: number;
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            bonus_attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string;
            element?: string;
            id?: number;
            level?: number;
            max_damage?: number;
            min_damage?: number;
          } | null;
        }>;
      };
      Light?: {
        battled_opponent?: boolean;
        exploration?: "Finished" | {
          Exploring: {
            fights_won?: number;
            next_fight_lvl?: number;
          };
        };
        fruits?: number;
        pets?: Array<{
          can_be_found?: boolean;
          element?: string;
          fruits_today?: number;
          id?: number;
          level?: number;
          stats?: {
            armor?: number;
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            bonus_attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string;
            element?: string;
            id?: number;
            level?: number;
            max_damage?: number;
            min_damage?: number;
          } | null;
        }>;
      };
      Shadow?: {
        battled_opponent?: boolean;
        exploration?: "Finished" | {
          Exploring: {
            fights_won?: number;
            next_fight_lvl?: number;
          };
        };
        fruits?: number;
        pets?: Array<{
          can_be_found?: boolean;
          element?: string;
          fruits_today?: number;
          id?: number;
          level?: number;
          stats?: {
            armor?: number;
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            bonus_attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string;
            element?: string;
            id?: number;
            level?: number;
            max_damage?: number;
            min_damage?: number;
          } | null;
        }>;
      };
      Water?: {
        battled_opponent?: boolean;
        exploration?: "Finished" | {
          Exploring: {
            fights_won?: number;
            next_fight_lvl?: number;
          };
        };
        fruits?: number;
        pets?: Array<{
          can_be_found?: boolean;
          element?: string;
          fruits_today?: number;
          id?: number;
          level?: number;
          stats?: {
            armor?: number;
            attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            bonus_attributes?: {
              Constitution?: number;
              Dexterity?: number;
              Intelligence?: number;
              Luck?: number;
              Strength?: number;
            };
            class?: string;
            element?: string;
            id?: number;
            level?: number;
            max_damage?: number;
            min_damage?: number;
          } | null;
        }>;
      };
    };
    honor?: number;
    max_pet_level?: number;
    next_free_exploration?: string | null;
    opponent?: {
      habitat?: string | null;
      id?: number;
      level_total?: number;
      next_free_battle?: string | null;
      pet_count?: number;
      reroll_date?: string | null;
    };
    rank?: number;
    total_collected?: number;
  } | null;
  server_time?: string;
  shops?: {
    Magic?: {
      items?: Array<{
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      }>;
      typ?: string;
    };
    Weapon?: {
      items?: Array<{
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      }>;
      typ?: string;
    };
  };
  specials?: {
    advent_calendar?: {
      amount?: number;
      typ?: "HellevatorPoints" | "HellevatorCards" | "Mushrooms" | "Silver" | "LuckyCoins" | "Wood" | "Stone" | "Arcane" | "Metal" | "Souls" | {
        Fruit: string;
      } | "LegendaryGem" | "GoldFidget" | "SilverFidget" | "BronzeFidget" | "Gem" | "FruitBasket" | "XP" | "Egg" | "QuicksandGlass" | "Honor" | "Beer" | "Frame" | {
        Mount: string;
      } | "Unknown";
    } | null;
    calendar?: {
      collected?: number;
      next_possible?: string | null;
      rewards?: Array<{
        amount?: number;
        typ?: "Silver" | "Mushrooms" | "Experience" | "Wood" | "Stone" | "Souls" | "Arcane" | "Runes" | "Item" | {
          Attribute: string;
        } | {
          Fruit: string;
        } | "Level" | {
          Potion: string;
        } | "TenQuicksandGlasses" | "LevelUp" | "Unknown";
      }>;
    };
    events?: {
      active?: string[];
      ends?: string | null;
    };
    tasks?: {
      daily?: {
        rewards?: Array<{
          opened?: boolean;
          required_points?: number;
          rewards?: Array<{
            amount?: number;
            typ?: "HellevatorPoints" | "HellevatorCards" | "Mushrooms" | "Silver" | "LuckyCoins" | "Wood" | "Stone" | "Arcane" | "Metal" | "Souls" | {
              Fruit: string;
            } | "LegendaryGem" | "GoldFidget" | "SilverFidget" | "BronzeFidget" | "Gem" | "FruitBasket" | "XP" | "Egg" | "QuicksandGlass" | "Honor" | "Beer" | "Frame" | {
              Mount: string;
            } | "Unknown";
          }>;
        }>;
        tasks?: Array<{
          current?: number;
          point_reward?: number;
          target?: number;
          typ?: "AddSocketToItem" | "BlacksmithDismantle" | "BuyHourGlasses" | "BuyOfferFromArenaManager" | "ClaimSoulsFromExtractor" | "CollectGoldFromPit" | "ConsumeThirstForAdventure" | "ConsumeThirstFromUnderworld" | "DefeatGambler" | "DrinkBeer" | "EarnMoneyCityGuard" | "EarnMoneyFromHoFFights" | "EarnMoneySellingItems" | "EnterDemonPortal" | "FeedPets" | "FightGuildHydra" | "FightGuildPortal" | "FightInDungeons" | "FightInPetHabitat" | "FightMonsterInLegendaryDungeon" | "FightOtherPets" | "FillMushroomsInAdventuromatic" | "FindGemInFortress" | "GainArcaneFromDismantle" | "GainEpic" | "GainHonorExpeditions" | "GainHonorFortress" | "GainHonorInArena" | "GainHonorInHoF" | "GainLegendaryFromLegendaryDungeon" | "GainMetalFromDismantle" | "GainSilver" | "GainSilverFromFightsInHoF" | "GainXP" | "GainXpFromAcademy" | "GainXpFromAdventuromatic" | "GainXpFromArenaFights" | "GainXpFromQuests" | "GetLuckyCoinsFromFlyingTube" | "GuildReadyFight" | "LureHeroesIntoUnderworld" | "PlayGameOfDice" | "RequestNewGoods" | "SacrificeRunes" | "SkipGameOfDiceWait" | "SkipQuest" | "SpendGoldInShop" | "SpendGoldOnUpgrades" | "SpinWheelOfFortune" | "ThrowEpicInToilet" | "ThrowItemInCauldron" | "ThrowItemInToilet" | {
            TravelTo: string | null;
          } | {
            Upgrade: string | null;
          } | "UpgradeAnyAttribute" | "UpgradeArenaManager" | "UpgradeItemAttributes" | "WinFightsPlayerPet" | {
            WinFightsAgainst: string | null;
          } | "WinFightsBackToBack" | "WinFightsBareHands" | "WinFightsInArena" | "WinFightsInHoF" | "WinFightsNoChestplate" | "WinFightsNoEpicsLegendaries" | "WinFightsNoGear" | "LeaseMount" | {
            DefeatMonstersLightDungeon: string | null;
          } | "BuyWeaponInWeaponsShop" | "FightHigherRankedPlayer" | "AddFriend" | "ClaimNewCustomerPack" | "JoinOrCreateGuild" | "UpgradeAnyGuildSkill" | "CityGuardHours" | {
            DrinkPotion: string | null;
          } | {
            BuyFromShop: string | null;
          } | "FindFruitsOnExpedition" | "BrewPotions" | "CollectWood" | "CollectStone" | "CommandFortressBattle" | "FightHellevator" | "BuyHellevatorTreats" | "DefeatHellevatorFloors" | "EnterLegendaryDungeon" | "OpenLegendaryDungeonCrateChests" | {
            FeedPetType: string | null;
          } | "SpendCardsHellevator" | "OpenAdventCalendar" | {
            UpgradeArenaManagerBuilding: string | null;
          } | "EarnMoneyFromExpeditions" | "Unknown";
        }>;
      };
      event?: {
        end?: string | null;
        rewards?: Array<{
          opened?: boolean;
          required_points?: number;
          rewards?: Array<{
            amount?: number;
            typ?: "HellevatorPoints" | "HellevatorCards" | "Mushrooms" | "Silver" | "LuckyCoins" | "Wood" | "Stone" | "Arcane" | "Metal" | "Souls" | {
              Fruit: string;
            } | "LegendaryGem" | "GoldFidget" | "SilverFidget" | "BronzeFidget" | "Gem" | "FruitBasket" | "XP" | "Egg" | "QuicksandGlass" | "Honor" | "Beer" | "Frame" | {
              Mount: string;
            } | "Unknown";
          }>;
        }>;
        start?: string | null;
        tasks?: Array<{
          current?: number;
          point_reward?: number;
          target?: number;
          typ?: "AddSocketToItem" | "BlacksmithDismantle" | "BuyHourGlasses" | "BuyOfferFromArenaManager" | "ClaimSoulsFromExtractor" | "CollectGoldFromPit" | "ConsumeThirstForAdventure" | "ConsumeThirstFromUnderworld" | "DefeatGambler" | "DrinkBeer" | "EarnMoneyCityGuard" | "EarnMoneyFromHoFFights" | "EarnMoneySellingItems" | "EnterDemonPortal" | "FeedPets" | "FightGuildHydra" | "FightGuildPortal" | "FightInDungeons" | "FightInPetHabitat" | "FightMonsterInLegendaryDungeon" | "FightOtherPets" | "FillMushroomsInAdventuromatic" | "FindGemInFortress" | "GainArcaneFromDismantle" | "GainEpic" | "GainHonorExpeditions" | "GainHonorFortress" | "GainHonorInArena" | "GainHonorInHoF" | "GainLegendaryFromLegendaryDungeon" | "GainMetalFromDismantle" | "GainSilver" | "GainSilverFromFightsInHoF" | "GainXP" | "GainXpFromAcademy" | "GainXpFromAdventuromatic" | "GainXpFromArenaFights" | "GainXpFromQuests" | "GetLuckyCoinsFromFlyingTube" | "GuildReadyFight" | "LureHeroesIntoUnderworld" | "PlayGameOfDice" | "RequestNewGoods" | "SacrificeRunes" | "SkipGameOfDiceWait" | "SkipQuest" | "SpendGoldInShop" | "SpendGoldOnUpgrades" | "SpinWheelOfFortune" | "ThrowEpicInToilet" | "ThrowItemInCauldron" | "ThrowItemInToilet" | {
            TravelTo: string | null;
          } | {
            Upgrade: string | null;
          } | "UpgradeAnyAttribute" | "UpgradeArenaManager" | "UpgradeItemAttributes" | "WinFightsPlayerPet" | {
            WinFightsAgainst: string | null;
          } | "WinFightsBackToBack" | "WinFightsBareHands" | "WinFightsInArena" | "WinFightsInHoF" | "WinFightsNoChestplate" | "WinFightsNoEpicsLegendaries" | "WinFightsNoGear" | "LeaseMount" | {
            DefeatMonstersLightDungeon: string | null;
          } | "BuyWeaponInWeaponsShop" | "FightHigherRankedPlayer" | "AddFriend" | "ClaimNewCustomerPack" | "JoinOrCreateGuild" | "UpgradeAnyGuildSkill" | "CityGuardHours" | {
            DrinkPotion: string | null;
          } | {
            BuyFromShop: string | null;
          } | "FindFruitsOnExpedition" | "BrewPotions" | "CollectWood" | "CollectStone" | "CommandFortressBattle" | "FightHellevator" | "BuyHellevatorTreats" | "DefeatHellevatorFloors" | "EnterLegendaryDungeon" | "OpenLegendaryDungeonCrateChests" | {
            FeedPetType: string | null;
          } | "SpendCardsHellevator" | "OpenAdventCalendar" | {
            UpgradeArenaManagerBuilding: string | null;
          } | "EarnMoneyFromExpeditions" | "Unknown";
        }>;
        theme?: string;
      };
    };
    wheel?: {
      active?: Array<{
        kind?: number;
        next_free_turn?: string | null;
        turns_today?: number;
        turns_total?: number;
      }>;
      layouts?: Array<{
        fields?: Array<{
          resource?: number;
          size?: number;
        }>;
        kind?: number;
        lucky_coin_price?: number;
        max_turns?: number;
        mushroom_price?: number;
      }>;
      lucky_coins?: number;
      next_free_spin?: string | null;
      result?: {
        amount?: number;
        typ?: "Mushrooms" | "Stone" | "StoneXL" | "Wood" | "WoodXL" | "Experience" | "ExperienceXL" | "Silver" | "SilverXL" | "Arcane" | "Souls" | "Item" | {
          PetItem: {
            Egg: string;
          } | {
            SpecialEgg: string;
          } | "GoldenEgg" | "Nest" | {
            Fruit: string;
          };
        } | "Unknown";
      } | null;
      spins_today?: number;
      upgraded?: boolean | null;
    };
  };
  tavern?: {
    beer_drunk?: number;
    beer_max?: number;
    current_action?: "Idle" | {
      CityGuard: {
        busy_until?: string | null;
        hours?: number;
      };
    } | {
      Quest: {
        busy_until?: string | null;
        quest_idx?: number;
      };
    } | "Expedition" | {
      Unknown: string | null;
    };
    dice_game?: {
      current_dice?: string[];
      next_free?: string | null;
      remaining?: number;
      reward?: {
        amount?: number;
        win_typ?: string;
      } | null;
    };
    expeditions?: {
      active?: {
        boss?: {
          id?: number;
          items?: number;
        };
        busy_since?: string | null;
        busy_until?: string | null;
        current_floor?: number;
        encounters?: Array<{
          heroism?: number;
          typ?: string;
        }>;
        floor_stage?: number;
        halftime_for_boss_id?: number;
        heroism?: number;
        items?: (string | null)[];
        rewards?: Array<{
          amount?: number;
          typ?: "HellevatorPoints" | "HellevatorCards" | "Mushrooms" | "Silver" | "LuckyCoins" | "Wood" | "Stone" | "Arcane" | "Metal" | "Souls" | {
            Fruit: string;
          } | "LegendaryGem" | "GoldFidget" | "SilverFidget" | "BronzeFidget" | "Gem" | "FruitBasket" | "XP" | "Egg" | "QuicksandGlass" | "Honor" | "Beer" | "Frame" | {
            Mount: string;
          } | "Unknown";
        }>;
        target_amount?: number;
        target_current?: number;
        target_thing?: string;
      } | null;
      available?: Array<{
        location_1?: string;
        location_2?: string;
        special?: string | null;
        target?: string;
        thirst_for_adventure_sec?: number;
      }>;
      end?: string | null;
      start?: string | null;
    };
    gamble_result?: {
      SilverChange: number;
    } | {
      MushroomChange: number;
    } | null;
    guard_wage?: number;
    mushroom_skip_allowed?: boolean;
    questing_preference?: string;
    quests?: Array<{
      base_experience?: number;
      base_length?: number;
      base_silver?: number;
      item?: {
        attributes?: {
          Constitution?: number;
          Dexterity?: number;
          Intelligence?: number;
          Luck?: number;
          Strength?: number;
        };
        class?: string | null;
        color?: number;
        enchantment?: string | null;
        full_model_id?: number;
        gem_slot?: "Empty" | {
          Filled: {
            typ?: string;
            value?: number;
          };
        } | null;
        is_washed?: boolean;
        item_quality?: number;
        model_id?: number;
        mushroom_price?: number;
        price?: number;
        rune?: {
          typ?: string;
          value?: number;
        } | null;
        typ?: "Hat" | "BreastPlate" | "Gloves" | "FootWear" | {
          Weapon: {
            max_dmg?: number;
            min_dmg?: number;
          };
        } | "Amulet" | "Belt" | "Ring" | "Talisman" | {
          Shield: {
            block_chance?: number;
          };
        } | {
          Shard: {
            piece?: number;
          };
        } | {
          Potion: {
            expires?: string | null;
            size?: string;
            typ?: string;
          };
        } | "Scrapbook" | {
          DungeonKey: {
            id?: number;
            shadow_key?: boolean;
          };
        } | {
          Gem: {
            typ?: string;
            value?: number;
          };
        } | {
          PetItem: {
            typ?: {
              Egg: string;
            } | {
              SpecialEgg: string;
            } | "GoldenEgg" | "Nest" | {
              Fruit: string;
            };
          };
        } | "QuickSandGlass" | "HeartOfDarkness" | "WheelOfFortune" | "Mannequin" | {
          Resource: {
            amount?: number;
            typ?: string;
          };
        } | "ToiletKey" | "Gral" | "EpicItemBag" | {
          Unknown: number;
        };
        type_specific_val?: number;
        upgrade_count?: number;
      } | null;
      location_id?: string;
      monster_id?: number;
    }>;
    quicksand_glasses?: number;
    thirst_for_adventure_sec?: number;
    toilet?: {
      aura?: number;
      mana_currently?: number;
      mana_total?: number;
      sacrifices_left?: number;
    } | null;
  };
  underworld?: {
    buildings?: {
      Adventuromatic?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      Gate?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      GladiatorTrainer?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      GoblinPit?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      GoldPit?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      HeartOfDarkness?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      Keeper?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      SoulExtractor?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      TortureChamber?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
      TrollBlock?: {
        level?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
      };
    };
    last_collectable_update?: string | null;
    lure_level?: number;
    lure_suggestion?: number | null;
    lured_today?: number;
    production?: {
      Silver?: {
        last_collectable?: number;
        limit?: number;
        per_hour?: number;
      };
      Souls?: {
        last_collectable?: number;
        limit?: number;
        per_hour?: number;
      };
      ThirstForAdventure?: {
        last_collectable?: number;
        limit?: number;
        per_hour?: number;
      };
    };
    souls_current?: number;
    souls_limit?: number;
    units?: {
      Goblin?: {
        count?: number;
        level?: number;
        total_attributes?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
        upgrade_next_lvl?: number;
        upgraded_amount?: number;
      };
      Keeper?: {
        count?: number;
        level?: number;
        total_attributes?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
        upgrade_next_lvl?: number;
        upgraded_amount?: number;
      };
      Troll?: {
        count?: number;
        level?: number;
        total_attributes?: number;
        upgrade_cost?: {
          silver?: number;
          souls?: number;
          time?: {
            nanos?: number;
            secs?: number;
          };
        };
        upgrade_next_lvl?: number;
        upgraded_amount?: number;
      };
    };
    upgrade_begin?: string | null;
    upgrade_building?: string | null;
    upgrade_finish?: string | null;
  } | null;
  witch?: {
    cauldron_bubbling?: boolean;
    enchantment_price?: number;
    enchantments?: {
      AdventurersArchaeologicalAura?: number | null;
      ManyFeetBoots?: number | null;
      MariosBeard?: number | null;
      RobberBaronRitual?: number | null;
      ShadowOfTheCowboy?: number | null;
      SwordOfVengeance?: number | null;
      TheGraveRobbersPrayer?: number | null;
      ThirstyWanderer?: number | null;
      UnholyAcquisitiveness?: number | null;
    };
    progress?: number;
    required_item?: string | null;
  } | null;
  world_boss?: {
    attack_timer?: string | null;
    available_daily_chests?: {
      BattleLoot?: number;
      DamageMasterChest?: number;
      KillStealChest?: number;
      SingleHitChest?: number;
      WeakPointChest?: number;
    };
    battle?: {
      boss_nr?: number;
      segments?: {
        Bottom?: {
          active_special_attacks?: number;
          joint_damage?: number;
          max_health?: number;
          most_damage_heroes?: Array<{
            level?: number;
            name?: string;
          }>;
          most_special_atk_heroes?: Array<{
            count?: number;
            level?: number;
            name?: string;
          }>;
          remaining_health?: number;
          signed_up_heroes?: number;
        };
        Middle?: {
          active_special_attacks?: number;
          joint_damage?: number;
          max_health?: number;
          most_damage_heroes?: Array<{
            level?: number;
            name?: string;
          }>;
          most_special_atk_heroes?: Array<{
            count?: number;
            level?: number;
            name?: string;
          }>;
          remaining_health?: number;
          signed_up_heroes?: number;
        };
        Top?: {
          active_special_attacks?: number;
          joint_damage?: number;
          max_health?: number;
          most_damage_heroes?: Array<{
            level?: number;
            name?: string;
          }>;
          most_special_atk_heroes?: Array<{
            count?: number;
            level?: number;
            name?: string;
          }>;
          remaining_health?: number;
          signed_up_heroes?: number;
        };
      };
      unknown?: number;
      weak_point?: string | null;
      weak_point_hit?: boolean;
    } | null;
    battle_reward_chests?: number;
    catalysts?: number;
    catapult?: {
      breaks?: string;
      upgrades?: Array<{
        amount?: number;
        effect_val?: number;
        restriction?: string | null;
        typ?: string;
      } | null>;
    } | null;
    current_segment?: string;
    damage_comparative?: number;
    damage_per_attack?: number;
    damage_per_hour?: number;
    loot_per_hour?: number;
    max_fighter_ranks?: number | null;
    max_international_ranks?: number | null;
    max_world_ranks?: number | null;
    medals?: number;
    next_battle_loot_issued?: string | null;
    projectile?: {
      amount?: number;
      extra_dmg?: number;
      typ?: string;
    } | null;
    projectile_offers?: Array<{
      buy_options?: {
        Large?: {
          amount?: number;
          price?: number;
        };
        Small?: {
          amount?: number;
          price?: number;
        };
      };
      effect_val?: number;
      typ?: string;
    }>;
    rank?: number;
    upgrade_offers?: Array<{
      effect_val?: number;
      max_level?: number;
      price_gold?: number;
      price_mushrooms?: number;
      restriction?: string | null;
      target_level?: number;
      typ?: string;
    }>;
  } | null;
};
