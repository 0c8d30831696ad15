// Written by tools/ui_tables from the game-state view's own writers; the build checks this copy
// against a fresh one. Regenerate by copying <build>/ui/generated/tables/game_state_view.ts here.

export type GameStateView = {
  achievements?: unknown[];
  arena?: {
    enemy_ids?: unknown[];
    fights_for_xp?: unknown;
    next_free_fight?: unknown;
  };
  bag_slots?: unknown;
  blacksmith?: {
    arcane?: unknown;
    dismantle_left?: unknown;
    last_dismantled?: unknown;
    metal?: unknown;
  } | null;
  character?: {
    active_potions?: unknown[];
    armor?: unknown;
    attribute_additions?: {
      Constitution?: unknown;
      Dexterity?: unknown;
      Intelligence?: unknown;
      Luck?: unknown;
      Strength?: unknown;
    };
    attribute_basis?: {
      Constitution?: unknown;
      Dexterity?: unknown;
      Intelligence?: unknown;
      Luck?: unknown;
      Strength?: unknown;
    };
    attribute_times_bought?: {
      Constitution?: unknown;
      Dexterity?: unknown;
      Intelligence?: unknown;
      Luck?: unknown;
      Strength?: unknown;
    };
    class?: unknown;
    description?: unknown;
    equipment?: {
      Amulet?: unknown;
      Belt?: unknown;
      BreastPlate?: unknown;
      FootWear?: unknown;
      Gloves?: unknown;
      Hat?: unknown;
      Ring?: unknown;
      Shield?: unknown;
      Talisman?: unknown;
      Weapon?: unknown;
    };
    experience?: unknown;
    honor?: unknown;
    inventory?: {
      backpack?: unknown[];
    };
    level?: unknown;
    mannequin?: unknown;
    max_damage?: unknown;
    min_damage?: unknown;
    mirror?: unknown;
    mount?: unknown;
    mount_dragon_refund?: unknown;
    mount_end?: unknown;
    mushrooms?: unknown;
    name?: unknown;
    next_level_xp?: unknown;
    player_id?: unknown;
    portrait?: {
      beards?: unknown;
      brows?: unknown;
      ears?: unknown;
      extra?: unknown;
      eyes?: unknown;
      gender?: unknown;
      hair?: unknown;
      hair_color?: unknown;
      horns?: unknown;
      mouth?: unknown;
      nose?: unknown;
      special_portrait?: unknown;
    };
    race?: unknown;
    rank?: unknown;
    relations?: unknown[];
    scrapbook?: unknown;
    silver?: unknown;
  };
  dungeons?: {
    class_world?: unknown;
    companions?: unknown;
    light?: {
      ArcadeOfTheOldPixelIcons?: unknown;
      AshMountain?: unknown;
      BlackSkullFortress?: unknown;
      CircusOfHorror?: unknown;
      CityOfIntrigues?: unknown;
      CutthroatGrotto?: unknown;
      DesecratedCatacombs?: unknown;
      DizorEvoduHQ?: unknown;
      DojoOfChildhoodHeroes?: unknown;
      DragonsHoard?: unknown;
      Easteros?: unknown;
      EmeraldScaleAltar?: unknown;
      FrostBloodTemple?: unknown;
      Hell?: unknown;
      Hemorridor?: unknown;
      HouseOfHorrors?: unknown;
      MagmaStream?: unknown;
      MeetingRoom?: unknown;
      MinesOfGloria?: unknown;
      MonsterGrotto?: unknown;
      MountOlympus?: unknown;
      NordicGods?: unknown;
      PyramidsofMadness?: unknown;
      RetroTVLegends?: unknown;
      RuinsOfGnark?: unknown;
      Sandstorm?: unknown;
      SchoolOfMagicExpress?: unknown;
      TavernoftheDarkDoppelgangers?: unknown;
      The13thFloor?: unknown;
      TheServerRoom?: unknown;
      ThirdLeagueOfSuperheroes?: unknown;
      TimeHonoredSchoolofMagic?: unknown;
      Tower?: unknown;
      ToxicTree?: unknown;
      TrainingCamp?: unknown;
      WorkshopOfTheHunters?: unknown;
    };
    next_free_fight?: unknown;
    portal?: unknown;
    shadow?: {
      ArcadeOfTheOldPixelIcons?: unknown;
      AshMountain?: unknown;
      BlackSkullFortress?: unknown;
      CircusOfHorror?: unknown;
      CityOfIntrigues?: unknown;
      ContinuousLoopofIdols?: unknown;
      CutthroatGrotto?: unknown;
      DesecratedCatacombs?: unknown;
      DizorEvoduHQ?: unknown;
      DojoOfChildhoodHeroes?: unknown;
      DragonsHoard?: unknown;
      Easteros?: unknown;
      EmeraldScaleAltar?: unknown;
      FrostBloodTemple?: unknown;
      Hell?: unknown;
      Hemorridor?: unknown;
      HouseOfHorrors?: unknown;
      MagmaStream?: unknown;
      MeetingRoom?: unknown;
      MinesOfGloria?: unknown;
      MonsterGrotto?: unknown;
      MountOlympus?: unknown;
      NordicGods?: unknown;
      PyramidsOfMadness?: unknown;
      RetroTVLegends?: unknown;
      RuinsOfGnark?: unknown;
      SchoolOfMagicExpress?: unknown;
      TavernOfTheDarkDoppelgangers?: unknown;
      The13thFloor?: unknown;
      TheServerRoom?: unknown;
      ThirdLeagueofSuperheroes?: unknown;
      TimeHonoredSchoolOfMagic?: unknown;
      ToxicTree?: unknown;
      Twister?: unknown;
      WorkshopOfTheHunters?: unknown;
    };
  };
  fortress?: {
    attack_free_reroll?: unknown;
    attack_target?: unknown;
    building_max_lvl?: unknown;
    building_upgrade?: {
      cost?: {
        silver?: unknown;
        stone?: unknown;
        time?: {
          nanos?: unknown;
          secs?: unknown;
        };
        wood?: unknown;
      };
      finish?: unknown;
      start?: unknown;
      target?: unknown;
    };
    buildings?: {
      Academy?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      ArcheryGuild?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      Barracks?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      Fortress?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      GemMine?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      LaborersQuarters?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      MagesTower?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      Quarry?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      Smithy?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      Treasury?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      Wall?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
      WoodcuttersHut?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
      };
    };
    gem_search?: {
      cost?: {
        silver?: unknown;
        stone?: unknown;
        time?: {
          nanos?: unknown;
          secs?: unknown;
        };
        wood?: unknown;
      };
      finish?: unknown;
      start?: unknown;
      target?: unknown;
    };
    gem_search_target_raw?: unknown;
    hall_of_knights_level?: unknown;
    hall_of_knights_upgrade_price?: {
      silver?: unknown;
      stone?: unknown;
      time?: {
        nanos?: unknown;
        secs?: unknown;
      };
      wood?: unknown;
    };
    honor?: unknown;
    last_collectable_updated?: unknown;
    opponent_reroll_price?: unknown;
    rank?: unknown;
    resources?: {
      Experience?: {
        current?: unknown;
        limit?: unknown;
        limit_next_level?: unknown;
        production?: {
          last_collectable?: unknown;
          limit?: unknown;
          per_hour?: unknown;
          per_hour_next_lvl?: unknown;
        };
        secret_storage?: {
          amount?: unknown;
          limit?: unknown;
        };
      };
      Stone?: {
        current?: unknown;
        limit?: unknown;
        limit_next_level?: unknown;
        production?: {
          last_collectable?: unknown;
          limit?: unknown;
          per_hour?: unknown;
          per_hour_next_lvl?: unknown;
        };
        secret_storage?: {
          amount?: unknown;
          limit?: unknown;
        };
      };
      Wood?: {
        current?: unknown;
        limit?: unknown;
        limit_next_level?: unknown;
        production?: {
          last_collectable?: unknown;
          limit?: unknown;
          per_hour?: unknown;
          per_hour_next_lvl?: unknown;
        };
        secret_storage?: {
          amount?: unknown;
          limit?: unknown;
        };
      };
    };
    units?: {
      Archer?: {
        count?: unknown;
        in_training?: unknown;
        level?: unknown;
        limit?: unknown;
        training?: {
          cost?: {
            silver?: unknown;
            stone?: unknown;
            time?: {
              nanos?: unknown;
              secs?: unknown;
            };
            wood?: unknown;
          };
          finish?: unknown;
          start?: unknown;
          target?: unknown;
        };
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
        upgrade_next_lvl?: unknown;
      };
      Magician?: {
        count?: unknown;
        in_training?: unknown;
        level?: unknown;
        limit?: unknown;
        training?: {
          cost?: {
            silver?: unknown;
            stone?: unknown;
            time?: {
              nanos?: unknown;
              secs?: unknown;
            };
            wood?: unknown;
          };
          finish?: unknown;
          start?: unknown;
          target?: unknown;
        };
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
        upgrade_next_lvl?: unknown;
      };
      Soldier?: {
        count?: unknown;
        in_training?: unknown;
        level?: unknown;
        limit?: unknown;
        training?: {
          cost?: {
            silver?: unknown;
            stone?: unknown;
            time?: {
              nanos?: unknown;
              secs?: unknown;
            };
            wood?: unknown;
          };
          finish?: unknown;
          start?: unknown;
          target?: unknown;
        };
        upgrade_cost?: {
          silver?: unknown;
          stone?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
          wood?: unknown;
        };
        upgrade_next_lvl?: unknown;
      };
    };
    upgrades?: unknown;
    wall_combat_lvl?: unknown;
  } | null;
  guild?: {
    attacking?: unknown;
    chat?: unknown[];
    defending?: unknown;
    description?: unknown;
    emblem?: {
      raw?: unknown;
    };
    fightable_guilds?: unknown[];
    finished_raids?: unknown;
    honor?: unknown;
    hydra?: {
      attributes?: {
        Constitution?: unknown;
        Dexterity?: unknown;
        Intelligence?: unknown;
        Luck?: unknown;
        Strength?: unknown;
      };
      current_life?: unknown;
      last_battle?: unknown;
      last_full?: unknown;
      max_life?: unknown;
      next_battle?: unknown;
      remaining_fights?: unknown;
    };
    id?: unknown;
    joined?: unknown;
    member_count?: unknown;
    members?: unknown[];
    name?: unknown;
    next_attack_possible?: unknown;
    own_instructor_skill?: unknown;
    own_pet_lvl?: unknown;
    own_treasure_skill?: unknown;
    pet_id?: unknown;
    pet_max_lvl?: unknown;
    portal?: {
      damage_bonus?: unknown;
      defeated_count?: unknown;
      life_percentage?: unknown;
    };
    rank?: unknown;
    total_instructor_skill?: unknown;
    total_treasure_skill?: unknown;
    upgrade_price?: {
      Instructor?: {
        mushrooms?: unknown;
        silver?: unknown;
      };
      Pet?: {
        mushrooms?: unknown;
        silver?: unknown;
      };
      Treasure?: {
        mushrooms?: unknown;
        silver?: unknown;
      };
    };
    whispers?: unknown[];
  } | null;
  hall_of_fame?: {
    fortresses?: unknown[];
    fortresses_total?: unknown;
    guilds?: unknown[];
    guilds_total?: unknown;
    hellevator?: unknown[];
    hellevator_total?: unknown;
    pets?: unknown[];
    pets_total?: unknown;
    players?: unknown[];
    players_total?: unknown;
    underworlds?: unknown[];
    underworlds_total?: unknown;
  };
  hellevator?: {
    active?: unknown;
    collect_time_end?: unknown;
    end?: unknown;
    start?: unknown;
  };
  legendary_dungeon?: {
    active?: unknown;
    close?: unknown;
    end?: unknown;
    start?: unknown;
    theme?: unknown;
  };
  lookup?: {
    guilds?: Record<string, unknown>;
    name_to_id?: Record<string, unknown>;
    players?: Record<string, unknown>;
  } | null;
  mail?: {
    claimables?: unknown[];
    combat_log?: unknown[];
    inbox?: unknown[];
    inbox_capacity?: unknown;
    news_inbox?: unknown[];
    open_claimable?: unknown;
    open_msg?: unknown;
  };
  pets?: {
    atr_bonus?: {
      Constitution?: unknown;
      Dexterity?: unknown;
      Intelligence?: unknown;
      Luck?: unknown;
      Strength?: unknown;
    };
    habitats?: {
      Earth?: {
        battled_opponent?: unknown;
        exploration?: {
          Exploring?: {
            fights_won?: unknown;
            next_fight_lvl?: unknown;
          };
        };
        fruits?: unknown;
        pets?: Array<{
          can_be_found?: unknown;
          element?: unknown;
          fruits_today?: unknown;
          id?: unknown;
          level?: unknown;
          stats?: unknown;
        }>;
      };
      Fire?: {
        battled_opponent?: unknown;
        exploration?: {
          Exploring?: {
            fights_won?: unknown;
            next_fight_lvl?: unknown;
          };
        };
        fruits?: unknown;
        pets?: Array<{
          can_be_found?: unknown;
          element?: unknown;
          fruits_today?: unknown;
          id?: unknown;
          level?: unknown;
          stats?: unknown;
        }>;
      };
      Light?: {
        battled_opponent?: unknown;
        exploration?: {
          Exploring?: {
            fights_won?: unknown;
            next_fight_lvl?: unknown;
          };
        };
        fruits?: unknown;
        pets?: Array<{
          can_be_found?: unknown;
          element?: unknown;
          fruits_today?: unknown;
          id?: unknown;
          level?: unknown;
          stats?: unknown;
        }>;
      };
      Shadow?: {
        battled_opponent?: unknown;
        exploration?: {
          Exploring?: {
            fights_won?: unknown;
            next_fight_lvl?: unknown;
          };
        };
        fruits?: unknown;
        pets?: Array<{
          can_be_found?: unknown;
          element?: unknown;
          fruits_today?: unknown;
          id?: unknown;
          level?: unknown;
          stats?: unknown;
        }>;
      };
      Water?: {
        battled_opponent?: unknown;
        exploration?: {
          Exploring?: {
            fights_won?: unknown;
            next_fight_lvl?: unknown;
          };
        };
        fruits?: unknown;
        pets?: Array<{
          can_be_found?: unknown;
          element?: unknown;
          fruits_today?: unknown;
          id?: unknown;
          level?: unknown;
          stats?: unknown;
        }>;
      };
    };
    honor?: unknown;
    max_pet_level?: unknown;
    next_free_exploration?: unknown;
    opponent?: {
      habitat?: unknown;
      id?: unknown;
      level_total?: unknown;
      next_free_battle?: unknown;
      pet_count?: unknown;
      reroll_date?: unknown;
    };
    rank?: unknown;
    total_collected?: unknown;
  } | null;
  server_time?: unknown;
  shops?: {
    Magic?: {
      items?: Array<{
        attributes?: {
          Constitution?: unknown;
          Dexterity?: unknown;
          Intelligence?: unknown;
          Luck?: unknown;
          Strength?: unknown;
        };
        class?: unknown;
        color?: unknown;
        enchantment?: unknown;
        full_model_id?: unknown;
        gem_slot?: unknown;
        is_washed?: unknown;
        item_quality?: unknown;
        model_id?: unknown;
        mushroom_price?: unknown;
        price?: unknown;
        rune?: unknown;
        typ?: {
          Unknown?: unknown;
        };
        type_specific_val?: unknown;
        upgrade_count?: unknown;
      }>;
      typ?: unknown;
    };
    Weapon?: {
      items?: Array<{
        attributes?: {
          Constitution?: unknown;
          Dexterity?: unknown;
          Intelligence?: unknown;
          Luck?: unknown;
          Strength?: unknown;
        };
        class?: unknown;
        color?: unknown;
        enchantment?: unknown;
        full_model_id?: unknown;
        gem_slot?: unknown;
        is_washed?: unknown;
        item_quality?: unknown;
        model_id?: unknown;
        mushroom_price?: unknown;
        price?: unknown;
        rune?: unknown;
        typ?: {
          Unknown?: unknown;
        };
        type_specific_val?: unknown;
        upgrade_count?: unknown;
      }>;
      typ?: unknown;
    };
  };
  specials?: {
    advent_calendar?: unknown;
    calendar?: {
      collected?: unknown;
      next_possible?: unknown;
      rewards?: unknown[];
    };
    events?: {
      active?: unknown[];
      ends?: unknown;
    };
    tasks?: {
      daily?: {
        rewards?: Array<{
          opened?: unknown;
          required_points?: unknown;
          rewards?: unknown[];
        }>;
        tasks?: unknown[];
      };
      event?: {
        end?: unknown;
        rewards?: Array<{
          opened?: unknown;
          required_points?: unknown;
          rewards?: unknown[];
        }>;
        start?: unknown;
        tasks?: unknown[];
        theme?: unknown;
      };
    };
    wheel?: {
      active?: unknown[];
      layouts?: unknown[];
      lucky_coins?: unknown;
      next_free_spin?: unknown;
      result?: unknown;
      spins_today?: unknown;
      upgraded?: unknown;
    };
  };
  tavern?: {
    beer_drunk?: unknown;
    beer_max?: unknown;
    current_action?: unknown;
    dice_game?: {
      current_dice?: unknown[];
      next_free?: unknown;
      remaining?: unknown;
      reward?: unknown;
    };
    expeditions?: {
      active?: unknown;
      available?: unknown[];
      end?: unknown;
      start?: unknown;
    };
    gamble_result?: unknown;
    guard_wage?: unknown;
    mushroom_skip_allowed?: unknown;
    questing_preference?: unknown;
    quests?: Array<{
      base_experience?: unknown;
      base_length?: unknown;
      base_silver?: unknown;
      item?: unknown;
      location_id?: unknown;
      monster_id?: unknown;
    }>;
    quicksand_glasses?: unknown;
    thirst_for_adventure_sec?: unknown;
    toilet?: unknown;
  };
  underworld?: {
    buildings?: {
      Adventuromatic?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      Gate?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      GladiatorTrainer?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      GoblinPit?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      GoldPit?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      HeartOfDarkness?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      Keeper?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      SoulExtractor?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      TortureChamber?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
      TrollBlock?: {
        level?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
      };
    };
    last_collectable_update?: unknown;
    lure_level?: unknown;
    lure_suggestion?: unknown;
    lured_today?: unknown;
    production?: {
      Silver?: {
        last_collectable?: unknown;
        limit?: unknown;
        per_hour?: unknown;
      };
      Souls?: {
        last_collectable?: unknown;
        limit?: unknown;
        per_hour?: unknown;
      };
      ThirstForAdventure?: {
        last_collectable?: unknown;
        limit?: unknown;
        per_hour?: unknown;
      };
    };
    souls_current?: unknown;
    souls_limit?: unknown;
    units?: {
      Goblin?: {
        count?: unknown;
        level?: unknown;
        total_attributes?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
        upgrade_next_lvl?: unknown;
        upgraded_amount?: unknown;
      };
      Keeper?: {
        count?: unknown;
        level?: unknown;
        total_attributes?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
        upgrade_next_lvl?: unknown;
        upgraded_amount?: unknown;
      };
      Troll?: {
        count?: unknown;
        level?: unknown;
        total_attributes?: unknown;
        upgrade_cost?: {
          silver?: unknown;
          souls?: unknown;
          time?: {
            nanos?: unknown;
            secs?: unknown;
          };
        };
        upgrade_next_lvl?: unknown;
        upgraded_amount?: unknown;
      };
    };
    upgrade_begin?: unknown;
    upgrade_building?: unknown;
    upgrade_finish?: unknown;
  } | null;
  witch?: {
    cauldron_bubbling?: unknown;
    enchantment_price?: unknown;
    enchantments?: {
      AdventurersArchaeologicalAura?: unknown;
      ManyFeetBoots?: unknown;
      MariosBeard?: unknown;
      RobberBaronRitual?: unknown;
      ShadowOfTheCowboy?: unknown;
      SwordOfVengeance?: unknown;
      TheGraveRobbersPrayer?: unknown;
      ThirstyWanderer?: unknown;
      UnholyAcquisitiveness?: unknown;
    };
    progress?: unknown;
    required_item?: unknown;
  } | null;
  world_boss?: {
    attack_timer?: unknown;
    available_daily_chests?: {
      BattleLoot?: unknown;
      DamageMasterChest?: unknown;
      KillStealChest?: unknown;
      SingleHitChest?: unknown;
      WeakPointChest?: unknown;
    };
    battle?: unknown;
    battle_reward_chests?: unknown;
    catalysts?: unknown;
    catapult?: unknown;
    current_segment?: unknown;
    damage_comparative?: unknown;
    damage_per_attack?: unknown;
    damage_per_hour?: unknown;
    loot_per_hour?: unknown;
    max_fighter_ranks?: unknown;
    max_international_ranks?: unknown;
    max_world_ranks?: unknown;
    medals?: unknown;
    next_battle_loot_issued?: unknown;
    projectile?: unknown;
    projectile_offers?: unknown[];
    rank?: unknown;
    upgrade_offers?: unknown[];
  } | null;
};
