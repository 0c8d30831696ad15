import { useEffect, useRef, useState } from "react";
import { callCommand } from "../../lib/transport/commands";
import { formatNumber } from "../../lib/text/i18n";
import { serverDataStore, useServerData, type GameState } from "../../lib/state/serverData";
import { toggleOpponent } from "./ArenaPage";
import { gameCommand, list, type Json } from "../../lib/game/common";
import { levelAbove, PageLoads } from "../../lib/game/hof";
import { isListed } from "./opponentLists";
import { useGameState, useMask, useSelected, useT } from "../../components/hooks";
import { PlayerProfile } from "../../components/PlayerProfile";
import { Badge, Card, Empty, Page, Tile } from "../../components/parts";
import { gameName } from "../../lib/text/names";
import { Glyph } from "../../components/Glyph";

const CLASS_TINTS: Record<string, string> = { Warrior: "#FF453A", Mage: "#0A84FF", Scout: "#30D158" };

export default function ArenaManagerPage() {
  const t = useT();
  const mask = useMask();
  const state = useGameState();
  const index = useSelected();
  const config = useServerData((s) => s.botConfig as unknown as Json | null);
  const [page, setPage] = useState(0);
  const [loading, setLoading] = useState(false);
  const [search, setSearch] = useState("");
  const [profile, setProfile] = useState<string | null>(null);
  const loads = useRef(new PageLoads());
  const openedFor = useRef<number | null>(null);

  const load = (wanted: number) => {
    const at = serverDataStore.getState().selectedCharacter;
    if (at === null) return;
    void loads.current.run(async () => {
      setLoading(true);
      setPage(wanted);
      try {
        const reply = await callCommand<GameState | null>("send_command", { index: at, commandJson: gameCommand("HallOfFamePage", { page: wanted }) });
        // A page that arrives after the character changed belongs to the old one.
        if (reply && serverDataStore.getState().selectedCharacter === at) serverDataStore.setState({ gameState: reply });
      } catch (error) {
        console.error("Failed to fetch HoF page:", error);
      } finally {
        setLoading(false);
      }
    });
  };

  const hof = state?.hall_of_fame ?? null;
  const players = hof?.players ?? [];
  useEffect(() => {
    if (index === null || openedFor.current === index) return;
    openedFor.current = index;
    if (players.length === 0) load(0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [index]);

  if (!state) {
    return (
      <Page id="arena-manager" title={t("Hall of Fame")}>
        <Empty>{t("No game data")}</Empty>
      </Page>
    );
  }
  const character = state.character ?? {};
  const scout = () => search.trim() !== "" && setProfile(search.trim());
  return (
    <Page
      id="arena-manager"
      title={t("Hall of Fame")}
      subtitle={t("Browse the rankings and scout any player")}
      extra={
        <button type="button" className={loading ? "spinning" : undefined} onClick={() => load(page)}>
          {t("Refresh")}
        </button>
      }
    >
      <Card title={t("Hall of Fame")} badge={<Badge>{t("Page")} {formatNumber(page + 1)}</Badge>} />
      <div className="tiles">
        <Tile label={t("Your Rank")} value={`#${formatNumber(character.rank)}`} />
        <Tile label={t("Your Level")} value={character.level != null ? formatNumber(character.level) : "-"} />
        <Tile label={t("Honor")} value={formatNumber(character.honor)} />
        <Tile label={t("Total Players")} value={hof?.players_total != null ? formatNumber(hof.players_total) : "-"} />
      </div>
      <div className="row">
        <input placeholder={t("Search a player by name…")} value={search} onChange={(e) => setSearch(e.target.value)} onKeyDown={(e) => e.key === "Enter" && scout()} />
        <button type="button" disabled={loading || search.trim() === ""} onClick={scout}>{t("Scout")}</button>
      </div>
      <Card>
        <div className="row">
          <button type="button" data-prev="" disabled={page === 0 || loading} onClick={() => load(page - 1)}>← {t("Prev")}</button>
          <span>
            {t("Page")} {formatNumber(page + 1)}
          </span>
          <button type="button" data-next="" disabled={loading} onClick={() => load(page + 1)}>{t("Next")} →</button>
        </div>
        {players.length === 0 ? (
          <Empty>{loading ? t("Loading Hall of Fame...") : t('No HoF data loaded. Click "Refresh" to fetch.')}</Empty>
        ) : (
          <table className="grid">
            <thead>
              <tr>
                <th>#</th>
                <th>{t("Name")}</th>
                <th>{t("Class")}</th>
                <th>{t("Level")}</th>
                <th>{t("Honor")}</th>
                <th>{t("Guild")}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {players.map((p) => {
                const name = p.name ?? "";
                const above = levelAbove(p.level ?? 0, character.level ?? 0);
                return (
                  <tr key={`${p.rank ?? 0}-${name}`} data-player={name}>
                    <td style={{ color: CLASS_TINTS[p.class ?? ""] }}>{formatNumber(p.rank)}</td>
                    <td>{mask(name)}</td>
                    <td>
                      {t(gameName(p.class))}
                      {(p.class ?? "") === (character.class ?? "") && <span className="badge">{t("Same Class")}</span>}
                    </td>
                    <td>
                      {formatNumber(p.level)}
                      {above !== "" && <span style={{ color: "#FF453A" }}> {above}</span>}
                    </td>
                    <td>{formatNumber(p.honor)}</td>
                    <td>{(p.guild ?? "") !== "" ? mask(p.guild, "guild") : "-"}</td>
                    <td>
                      {config && (
                        <>
                          <button type="button" title={t("Attack these first")} aria-pressed={isListed(list<string>(config.arena_favorite_chars), name)} onClick={() => toggleOpponent("arena_favorite_chars", name)}>
                            {isListed(list<string>(config.arena_favorite_chars), name) ? "★" : "☆"}
                          </button>
                          <button type="button" title={t("Never attack these")} aria-pressed={isListed(list<string>(config.arena_never_attack), name)} onClick={() => toggleOpponent("arena_never_attack", name)}>
                            <Glyph name="ban" />
                          </button>
                        </>
                      )}
                      <button type="button" onClick={() => setProfile(name)}>{t("Scout")}</button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </Card>
      {profile !== null && <PlayerProfile name={profile} onClose={() => setProfile(null)} />}
    </Page>
  );
}
