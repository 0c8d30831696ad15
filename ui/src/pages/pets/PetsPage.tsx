import { countdown } from "../../lib/text/format";
import { loadPets, petName } from "../../lib/game/gameData";
import { useServerData } from "../../lib/state/serverData";
import { gameCommand, timeMs } from "../../lib/game/common";
import { ELEMENT_COLOURS, exploration, feedCommand, petOwned, petToFeed } from "../../lib/game/tavern";
import { useGameState, useGameTable, useNow, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Empty, Page, PetTooltip, Tile } from "../../components/parts";
import { Glyph } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";

const EGGS = new Set(["Fire", "Water", "Earth", "Light", "Shadow"]);

export default function PetsPage() {
  const t = useT();
  const state = useGameState();
  const now = useNow();
  const sendCommand = useServerData((s) => s.sendCommand);
  const table = useGameTable(loadPets);
  const pets = state?.pets ?? null;
  if (!pets) {
    return (
      <Page id="pets" title={t("Pets")}>
        <Empty>{t("Pets not unlocked")}</Empty>
      </Page>
    );
  }
  const habitats = pets.habitats ?? {};
  const feed = () => {
    const pet = petToFeed(habitats);
    if (pet !== null) void sendCommand(feedCommand(pet));
  };
  const bonus = Object.entries(pets.atr_bonus ?? {}).filter(([, v]) => (v ?? 0) > 0);
  const opponent = pets.opponent ?? null;
  return (
    <Page
      id="pets"
      title={t("Pets")}
      subtitle={`${t("Collected")}: ${formatNumber(pets.total_collected)}`}
      extra={
        <>
          <Badge>
            {t("Rank")} #{formatNumber(pets.rank)}
          </Badge>
          <button type="button" data-feed="" onClick={feed}>{t("Feed Pets")}</button>
          <button type="button" onClick={() => void sendCommand(gameCommand("ViewScrapbook"))}>{t("View Scrapbook")}</button>
        </>
      }
    >
      <div className="tiles">
        <Tile label={t("Collected")} value={formatNumber(pets.total_collected)} />
        <Tile label={t("Rank")} value={formatNumber(pets.rank)} />
        <Tile label={t("Max Level")} value={formatNumber(pets.max_pet_level)} />
        <Tile label={t("Honor")} value={formatNumber(pets.honor)} />
      </div>
      {bonus.length > 0 && (
        <Card title={t("Attribute Bonuses")}>
          <div className="row">
            {bonus.map(([a, v]) => (
              <span key={a} className="badge">
                {t(a)} +{formatNumber(v)}
              </span>
            ))}
          </div>
        </Card>
      )}
      {Object.entries(habitats).map(([name, value]) => {
        const habitat = value ?? {};
        const explore = exploration(habitat.exploration);
        return (
          <Card key={name} title={<>{EGGS.has(name) ? <Glyph name="egg" /> : <Glyph name="nest" />} {t(name)}</>} badge={<Badge tone={explore && explore.label !== "Explore Finished" ? "green" : undefined}>{explore ? t(explore.label) : t("Unknown")}</Badge>}>
            <span>
              {t("Fruits")}: {formatNumber(habitat.fruits)}
            </span>
            {explore && explore.label !== "Explore Finished" && (
              <div data-exploration={name}>
                {t("Fights Won")} {formatNumber(explore.fights)}/20
                <Bar percent={explore.percent} />
                <span>
                  {t("Next fight level")}: {formatNumber(explore.nextLevel)}
                </span>
              </div>
            )}
            <div className="tiles">
              {(habitat.pets ?? []).map((pet, i) => {
                const id = typeof pet.id === "number" ? pet.id : i + 1;
                const element = (pet.element ?? "") || name;
                const notFound = !petOwned(pet);
                return (
                  <div key={i} className="tile" style={notFound ? { opacity: 0.5, border: "1px dashed rgba(127,127,127,0.5)" } : undefined}>
                    <PetTooltip pet={{ ...pet, id }}>
                      <Art path={`pets/monster8${id}`} fallback="•" size={36} />
                    </PetTooltip>
                    <strong>{petName(id, element, table) ?? `Pet #${id}`}</strong>
                    <span style={{ color: ELEMENT_COLOURS[element] }}>
                      {t((pet.element ?? "") || "Unknown")} · Lv {formatNumber(pet.level)}
                    </span>
                    <Badge>{notFound ? t("Not Found") : t("Owned")}</Badge>
                  </div>
                );
              })}
            </div>
          </Card>
        );
      })}
      {opponent && (opponent.id ?? 0) > 0 && (
        <Card title={t("Pet Battle Opponent")}>
          <div className="tiles">
            <Tile label={t("Player ID")} value={opponent.id ?? 0} />
            <Tile label={t("Pet Count")} value={formatNumber(opponent.pet_count)} />
            <Tile label={t("Total Level")} value={formatNumber(opponent.level_total)} />
            <Tile label={t("Habitat")} value={(opponent.habitat ?? "") || "-"} />
          </div>
          {opponent.next_free_battle != null && (
            <span>
              {t("Next free battle")}: {countdown(timeMs(opponent.next_free_battle) ?? 0, now)}
            </span>
          )}
        </Card>
      )}
      {pets.next_free_exploration != null && (
        <p>
          {t("Next free exploration")}: {countdown(timeMs(pets.next_free_exploration) ?? 0, now)}
        </p>
      )}
    </Page>
  );
}
