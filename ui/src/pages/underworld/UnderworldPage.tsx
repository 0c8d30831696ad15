import { compactNumber, goldAmount } from "../../lib/text/format";
import { useServerData, type GameState } from "../../lib/state/serverData";
import { BuildingCard, ResourceCard, UnitsCard, YardSection } from "../../components/BuildingYard";
import { LevelGate } from "../../components/LevelGate";
import { pitReading, UNDERWORLD_BUILDINGS, underworldBlocked } from "../../lib/game/buildings";
import { gameCommand, seconds, timeMs, type Json } from "../../lib/game/common";
import { useGameState, useNow, useT } from "../../components/hooks";
import { Art, Card, Empty, Page, Tile } from "../../components/parts";
import { formatNumber } from "../../lib/text/i18n";

export default function UnderworldPage() {
  const t = useT();
  const state = useGameState();
  const underworld = state?.underworld ?? null;
  return (
    <LevelGate feature="underworld" title={t("Underworld")}>
      {underworld ? (
        <UnderworldView underworld={underworld} />
      ) : (
        <Page id="underworld" title={t("Underworld")}>
          <Empty>{t("Underworld not unlocked")}</Empty>
        </Page>
      )}
    </LevelGate>
  );
}

type UnderworldBuilding = keyof NonNullable<NonNullable<GameState["underworld"]>["buildings"]>;

function UnderworldView({ underworld }: { underworld: NonNullable<GameState["underworld"]> }) {
  const t = useT();
  const now = useNow();
  const sendCommand = useServerData((s) => s.sendCommand);
  const send = (name: string, fields?: Json) => void sendCommand(gameCommand(name, fields));
  const production = underworld.production ?? {};
  const updated = timeMs(underworld.last_collectable_update);
  const pit = (name: "Souls" | "Silver" | "ThirstForAdventure") => pitReading(production[name] ?? null, updated, now);
  const souls = pit("Souls");
  const gold = pit("Silver");
  const thirst = pit("ThirstForAdventure");
  const buildings = underworld.buildings ?? null;
  const upgrading = underworld.upgrade_building ?? "";
  const suggestion = underworld.lure_suggestion;
  const suggested = Array.isArray(suggestion) ? suggestion[0] : suggestion;
  const perHourFor = (product: string | undefined) =>
    product === "souls" ? souls.perHour : product === "silver" ? gold.perHour : product === "thirst" ? thirst.perHour : 0;
  return (
    <Page
      id="underworld"
      title={t("Underworld")}
      extra={
        <>
          <button type="button" onClick={() => send("UnderworldCollect", { resource: "Souls" })}>{t("Collect Souls")}</button>
          <button type="button" onClick={() => send("UnderworldCollect", { resource: "Silver" })}>{t("Collect Silver")}</button>
          <button type="button" onClick={() => send("UnderworldCollect", { resource: "ThirstForAdventure" })}>{t("Collect TFA")}</button>
          <button type="button" onClick={() => send("UpdateLureSuggestion")}>{t("Find Target")}</button>
        </>
      }
    >
      <div className="tiles" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(220px, 1fr))" }}>
        <ResourceCard icon="soul" label="Souls" stored={underworld.souls_current ?? 0} storedLimit={underworld.souls_limit ?? 0} {...souls} accent="#7c5cff" onCollect={() => send("UnderworldCollect", { resource: "Souls" })} />
        <ResourceCard icon="coins" label="Gold" {...gold} accent="#d4a017" format={goldAmount} onCollect={() => send("UnderworldCollect", { resource: "Silver" })} />
        <ResourceCard icon="beer" label="Thirst for Adventure" {...thirst} accent="#3b82f6" format={compactNumber} onCollect={() => send("UnderworldCollect", { resource: "ThirstForAdventure" })} />
      </div>
      <YardSection title="Buildings">
        {UNDERWORLD_BUILDINGS.map((row) => {
          const b = buildings?.[row.id as UnderworldBuilding];
          const cost = b?.upgrade_cost;
          const isUpgrading = upgrading === row.id;
          return (
            <BuildingCard
              key={row.id}
              id={row.id}
              label={row.label}
              icon="ruin"
              level={b?.level ?? 0}
              cost={{ souls: cost?.souls ?? 0, silver: cost?.silver ?? 0, time: seconds(cost?.time) }}
              upgrading={isUpgrading}
              beginMs={timeMs(underworld.upgrade_begin)}
              finishMs={timeMs(underworld.upgrade_finish)}
              blocked={isUpgrading ? "" : underworldBlocked(row, buildings, upgrading)}
              product={row.product ? { icon: "⚙", perHour: perHourFor(row.product), format: row.product === "silver" ? goldAmount : undefined } : undefined}
              nowMs={now}
            />
          );
        })}
      </YardSection>
      <UnitsCard units={underworld.units ?? null} icon={(name) => <Art path={`underworld/${name.toLowerCase()}`} size={28} />} />
      <Card title={t("Lure Status")}>
        <div className="tiles">
          <Tile label={t("Lure Level")} value={formatNumber(underworld.lure_level)} />
          <Tile label={t("Lured Today")} value={formatNumber(underworld.lured_today)} />
        </div>
        {suggestion != null && (!Array.isArray(suggestion) || suggestion.length > 0) && (
          <p>
            {t("Lure suggestion available")} (ID: {suggested ?? "?"})
          </p>
        )}
      </Card>
    </Page>
  );
}
