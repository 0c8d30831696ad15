// The interface's build runs tsc over this file: a reply key the program's writers do not put out
// (or one they renamed), or a value read as a type the writers do not send, fails here and in every
// page that reads it. At run time the golden replies stand in for the program.
import { describe, expect, it } from "vitest";
import { callCommand, callCommandList, type Reply, type ShellBridge } from "./commands";
import { list, obj, seconds, variantData } from "../game/common";
import type { GameState } from "../state/serverData";
import type { EquipmentSlot } from "../game/items";
import climbing from "../../../../tests/fixtures/replies/get_hellevator_view/climbing.json";
import opponents from "../../../../tests/fixtures/replies/get_arena_opponents/three.json";

const answering = (reply: unknown): ShellBridge => ({ postMessage: async () => reply });

describe("the commands' reply types", () => {
  it("type a reply and its nested parts by the keys the program writes", async () => {
    const reply = await callCommand("get_hellevator_view", { index: 0 }, answering(climbing));
    // @ts-expect-error the view is null until the session holds a game state
    expect(reply.floor).toBe(5);
    const view: NonNullable<Reply<"get_hellevator_view">> = reply ?? {};
    const monster = view.monster;
    const offers = view.shop ?? [];
    const read: [number | undefined, string | undefined, number | undefined] = [view.floor, monster?.element, offers[1]?.price];
    expect(read).toEqual([5, "Cold", 6]);
    // @ts-expect-error a key the view does not write
    expect(view.flor).toBeUndefined();
    // @ts-expect-error a nested key
    expect(monster?.elem).toBeUndefined();
    // @ts-expect-error a list row's key
    expect(offers[0]?.cost).toBeUndefined();
    // @ts-expect-error a number the writer sends is no text
    const floorText: string | undefined = view.floor;
    // @ts-expect-error a time the writer leaves null outside a climb
    const raid: string | undefined = view.raid_starts;
    expect([floorText, raid]).toEqual([5, view.raid_starts]);
  });

  it("type a list reply's rows, and leave other commands to their caller", async () => {
    const rows = await callCommandList("get_arena_opponents", { index: 0 }, answering(opponents));
    expect(rows.map((row) => row.name ?? "")).toEqual(opponents.map((row) => row.name));
    // @ts-expect-error an opponent's guild is null without one
    const guild: string | undefined = rows[0]?.guild;
    expect(guild).toBe(opponents[0]?.guild);
    // @ts-expect-error a row key no writer has
    expect(rows[0]?.nick).toBeUndefined();
    // @ts-expect-error a typed command with wrong arguments is no untyped call answering unknown
    await callCommand("get_hellevator_view", { indx: 0 }, answering(climbing));
    // @ts-expect-error nor is a list command's
    await callCommandList("get_arena_opponents", {}, answering(opponents));
    // @ts-expect-error a command whose arguments alone are generated checks them too
    await callCommand("delete_credentials", { user: "a" }, answering(null));
    const untyped = await callCommand<number>("get_queue_status", {}, answering(3));
    expect(untyped + 1).toBe(4);
    // An untyped value read through obj() or list() is plain JSON: any key reads.
    expect(obj(JSON.parse('{"any":1}') as unknown)?.any).toBe(1);
    expect(list(JSON.parse('[{"any":2}]') as unknown)[0]?.any).toBe(2);
  });

  it("type the game state's nested parts", () => {
    const state: GameState = { character: { equipment: { Hat: { typ: "Hat" } } } };
    const hat = obj(obj(state.character?.equipment)?.Hat);
    // @ts-expect-error an equipment slot the view does not key
    const helmet = obj(state.character?.equipment)?.Helmet;
    // @ts-expect-error the slot table holds the view's slot keys
    const slot: EquipmentSlot = "Helmet";
    // The writers' variants are unions of their forms, a record that may be absent is one or null.
    type Item = NonNullable<NonNullable<NonNullable<GameState["character"]>["equipment"]>["Hat"]>;
    const weapon: Item = { typ: { Weapon: { min_dmg: 1, max_dmg: 2 } }, gem_slot: { Filled: { value: 3 } }, rune: null };
    // @ts-expect-error a kind the writer has no form of
    const helmet2: Item["typ"] = "Helmet";
    // @ts-expect-error a form's data is the writer's
    const shield: Item["typ"] = { Shield: { block: 1 } };
    // @ts-expect-error the open dungeon counts "finished" stages
    const open: NonNullable<NonNullable<GameState["dungeons"]>["light"]>["Tower"] = { Open: { beaten: 1 } };
    // @ts-expect-error the current action's guard form carries hours, not a quest
    const action: NonNullable<GameState["tavern"]>["current_action"] = { CityGuard: { quest_idx: 1 } };
    expect([variantData(weapon.typ, "Weapon")?.max_dmg, variantData(weapon.gem_slot, "Filled")?.value, variantData(weapon.typ, "Gem")]).toEqual([2, 3, null]);
    expect([helmet2, shield, open, action].length).toBe(4);
    // Lists and records no golden reply fills are typed by their writers.
    type Calculator = NonNullable<NonNullable<Reply<"get_legendary_dungeon_view">>["calculator"]>;
    const verdict: NonNullable<Calculator["decision"]> = { kaempfen: true, lp: 50 };
    // @ts-expect-error a verdict key the writer does not write
    expect(verdict.kaempfn).toBeUndefined();
    // @ts-expect-error a review row's key
    const review: NonNullable<Reply<"guild_advice">>["members_to_review"] = [{ name: "a", idle: 3 }];
    expect(review).toHaveLength(1);
    // A building's upgrade time is the view's typed duration.
    const cost = state.fortress?.buildings?.Fortress?.upgrade_cost;
    expect([seconds(cost?.time), seconds({ secs: 90, nanos: 500_000_000 }), seconds(12)]).toEqual([0, 90.5, 12]);
    // @ts-expect-error a duration is seconds or {secs, nanos}, never a text
    expect(seconds("90")).toBe(0);
    const calibration: Reply<"get_fight_calibration"> = { samples: 40, bias: 0.1 };
    expect([hat, helmet, slot, calibration.samples]).toEqual([{ typ: "Hat" }, undefined, "Helmet", 40]);
  });
});
