import { countdown, goldAmount } from "../../lib/text/format";
import { formatNumber } from "../../lib/text/i18n";
import { useServerData, type GameState } from "../../lib/state/serverData";
import { BuildingCard, ResourceCard, UnitsCard, YardSection } from "../../components/BuildingYard";
import { LevelGate } from "../../components/LevelGate";
import { FORTRESS_BUILDINGS, fortressBlocked, pitReading } from "../../lib/game/buildings";
import { gameCommand, seconds, timeMs, type Json } from "../../lib/game/common";
import { useGameState, useNow, useT } from "../../components/hooks";
import { Card, Empty, Page, Tile } from "../../components/parts";
import { Glyph } from "../../components/Glyph";

const PRODUCT_ICONS: Record<string, string> = { wood: "wood", stone: "stone", experience: "study" };

export default function FortressPage() {
  const t = useT();
  const state = useGameState();
  const fortress = state?.fortress ?? null;
  return (
    <LevelGate feature="fortress" title={t("Fortress")}>
      {fortress ? (
        <FortressView fortress={fortress} silver={state?.character?.silver ?? 0} />
      ) : (
        <Page id="fortress" title={t("Fortress")}>
          <Empty>{t("Fortress not unlocked")}</Empty>
        </Page>
      )}
    </LevelGate>
  );
}

type FortressBuilding = keyof NonNullable<NonNullable<GameState["fortress"]>["buildings"]>;

function FortressView({ fortress, silver }: { fortress: NonNullable<GameState["fortress"]>; silver: number }) {
  const t = useT();
  const now = useNow();
  const sendCommand = useServerData((s) => s.sendCommand);
  const autoGems = useServerData((s) => (s.botConfig as unknown as Json).auto_fortress_search_gems === true);
  const send = (name: string, fields?: Json) => void sendCommand(gameCommand(name, fields));
  const resources = fortress.resources ?? {};
  const updated = timeMs(fortress.last_collectable_updated);
  const resource = (name: "Wood" | "Stone" | "Experience", capped = true) => {
    const r = resources[name] ?? {};
    return { stored: r.current ?? 0, limit: r.limit ?? 0, ...pitReading(r.production ?? null, updated, now, capped) };
  };
  const wood = resource("Wood");
  const stone = resource("Stone");
  const xp = resource("Experience", false);
  const buildings = fortress.buildings ?? null;
  const upgrade = fortress.building_upgrade ?? {};
  const gems = fortress.gem_search ?? null;
  const gemTarget = gems?.target ?? null;
  const gemFinish = timeMs(gems?.finish);
  const searching = gemTarget !== null && gemFinish !== null && gemFinish > now;
  const knights = fortress.hall_of_knights_level ?? 0;
  const knightsPrice = fortress.hall_of_knights_upgrade_price ?? {};
  const productFor = (product: string | undefined) =>
    product === "wood" ? wood.perHour : product === "stone" ? stone.perHour : product === "experience" ? xp.perHour : 0;
  return (
    <Page
      id="fortress"
      title={t("Fortress")}
      extra={
        <>
          <button type="button" onClick={() => send("FortressGather", { resource: "Wood" })}>{t("Gather Wood")}</button>
          <button type="button" onClick={() => send("FortressGather", { resource: "Stone" })}>{t("Gather Stone")}</button>
          <button type="button" onClick={() => send("FortressGemStoneSearch")}>{t("Search Gems")}</button>
          <button type="button" onClick={() => send("FortressAttack", { soldiers: 100 })}>{t("Attack")}</button>
        </>
      }
    >
      <div className="tiles" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(220px, 1fr))" }}>
        <ResourceCard icon="wood" label="Wood" stored={wood.stored} storedLimit={wood.limit} collectable={wood.collectable} pitLimit={wood.pitLimit} perHour={wood.perHour} accent="#5b8c3a" onCollect={() => send("FortressGather", { resource: "Wood" })} />
        <ResourceCard icon="stone" label="Stone" stored={stone.stored} storedLimit={stone.limit} collectable={stone.collectable} pitLimit={stone.pitLimit} perHour={stone.perHour} accent="#8a8a92" onCollect={() => send("FortressGather", { resource: "Stone" })} />
        <ResourceCard icon="study" label="Academy XP" collectable={xp.collectable} pitLimit={xp.pitLimit} perHour={xp.perHour} accent="#3b82f6" onCollect={() => send("FortressGather", { resource: "Experience" })} />
        <ResourceCard icon="coins" label="Silver" collectable={silver} pitLimit={0} perHour={0} accent="#d4a017" format={goldAmount} />
      </div>
      {gemTarget !== null && (
        <Card title={t("Gem Search")}>
          <span>{t("Searching for")}: {gemTarget}</span>
          {gemFinish !== null && <span>{t("Ready in")}: {countdown(gemFinish, now)}</span>}
          {searching && autoGems && <p className="tile-hint">{t("The Gem Mine is not upgraded while a search runs. The upgrade would cancel it. It continues once the search finishes, or switch off Search Gems to build it now.")}</p>}
        </Card>
      )}
      <div className="tiles">
        <Tile label={t("Honor")} value={formatNumber(fortress.honor)} />
        <Tile label={t("Rank")} value={`#${fortress.rank ?? "-"}`} />
        <Tile label={t("Wall Level")} value={formatNumber(fortress.wall_combat_lvl)} />
      </div>
      <YardSection title="Buildings">
        {FORTRESS_BUILDINGS.map((row) => {
          const b = buildings?.[row.id as FortressBuilding];
          const cost = b?.upgrade_cost;
          const upgrading = upgrade.target === row.id;
          return (
            <BuildingCard
              key={row.id}
              id={row.id}
              label={row.label}
              icon="castle"
              level={b?.level ?? 0}
              maxLevel={row.ownMax ?? fortress.building_max_lvl ?? 0}
              cost={{ wood: cost?.wood ?? 0, stone: cost?.stone ?? 0, silver: cost?.silver ?? 0, time: seconds(cost?.time) }}
              upgrading={upgrading}
              beginMs={timeMs(upgrade.start)}
              finishMs={timeMs(upgrade.finish)}
              blocked={upgrading ? "" : fortressBlocked(row, buildings, searching)}
              product={row.product ? { icon: PRODUCT_ICONS[row.product], perHour: productFor(row.product) } : undefined}
              nowMs={now}
            />
          );
        })}
      </YardSection>
      <UnitsCard units={fortress.units ?? null} icon={(name) => <span>{name === "Archer" ? <Glyph name="bow" /> : name === "Magician" ? <Glyph name="magic" /> : <Glyph name="shield" />}</span>} />
      <Card title={t("Hall of Knights (Arena Manager)")}>
        <div className="tiles">
          <Tile label={t("Level")} value={formatNumber(knights)} />
          <Tile label={t("Upgrade Silver")} value={goldAmount(knightsPrice.silver ?? 0)} />
          <Tile label={t("Max Unit Level")} value={formatNumber(knights * 10)} />
        </div>
      </Card>
    </Page>
  );
}
