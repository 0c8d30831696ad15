import { monsterUrl, SOURCE_ICONS } from "../../lib/game/art";
import { listedMonsters, loadDungeons } from "../../lib/game/gameData";
import { dungeonChoice } from "../../lib/game/hof";
import { useFeed } from "../../lib/state/activityFeed";
import { usePreferences } from "../../lib/state/preferences";
import { serverDataStore, useServerData } from "../../lib/state/serverData";
import { itemPicturePath, type Json } from "../../lib/game/common";
import { cooldownClock, morePictures, pushBar } from "./serverStart";
import { useGameTable, useMask, useNow, usePolled, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Page, Tile } from "../../components/parts";
import { WinRing } from "./WinRing";
import { settingsStore, useSettingsStore } from "../../lib/settings/settingsStore";
import { toastLine } from "../../lib/state/toasts";
import { Glyph, symbol, type GlyphName } from "../../components/Glyph";
import { formatNumber } from "../../lib/text/i18n";
import { fixedNumber } from "../../lib/text/format";
import { moduleKindLabel } from "../../lib/text/modules";
import "./server-start.css";

// Only the selected character's own configuration may be changed: before it has loaded, or after
// its load failed, the working copy holds the defaults or another character's settings.
function flip(key: "server_start_enabled" | "ss_use_mushrooms") {
  const { botConfig, selectedCharacter } = serverDataStore.getState();
  const { updateBotConfig, geladenFuer } = settingsStore.getState();
  if (selectedCharacter === null || geladenFuer !== selectedCharacter) return;
  const config = botConfig as unknown as Json;
  void updateBotConfig({ ...botConfig, [key]: config[key] !== true });
}

const itemPicture = (item: { typ?: string; model_id?: number; color?: number; class?: string | null }) =>
  itemPicturePath(item.typ ?? "", item.model_id, item.color, item.class);

// Each phase of the opening by its own picture, for the phases not yet under way.
const PHASE_ICONS: Readonly<Record<string, GlyphName>> = {
  preparation: "scroll",
  arena: "sword",
  scrapbook: "book",
  dungeons: "door",
  expansion: "castle",
};

export default function ServerStartPage() {
  const t = useT();
  const mask = useMask();
  const config = useServerData((s) => s.botConfig as unknown as Json);
  const selected = useServerData((s) => s.selectedCharacter);
  const overviews = useServerData((s) => s.accountOverviews);
  const activity = useFeed((s) => s.activityLog);
  const language = usePreferences((s) => s.language);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const loadedFor = useSettingsStore((s) => s.geladenFuer);
  const configLoaded = selected !== null && loadedFor === selected;
  const now = useNow();
  const view = usePolled("get_server_start_view", 10_000).reply ?? null;
  const decisionReply = usePolled("get_combat_decision", 3_000).reply ?? null;
  const dungeons = usePolled("list_dungeons", 30_000).reply;
  const table = useGameTable(loadDungeons);
  if (!view) {
    return (
      <Page id="server-start" title={t("Server Start")}>
        <Card>{t("Loading…")}</Card>
      </Page>
    );
  }
  const enabled = config.server_start_enabled === true;
  const speed = config.ss_use_mushrooms === true;
  const decision = decisionReply && Array.isArray(decisionReply.candidates) ? decisionReply : null;
  const candidates = decision?.candidates ?? [];
  const chosen = candidates.find((c) => c.chosen === true);
  const next = candidates.filter((c) => c.chosen !== true && c.rejected == null).slice(0, 8);
  const album = (view.scrapbook_percent_x100 ?? 0) / 100;
  const push = pushBar(album, view.push_target_pct ?? 0);
  const clock = cooldownClock(decision?.cooldown_until, Math.floor(now / 1000));
  const overview = overviews.find((o) => o.index === selected);
  const who = overview ? String(overview.name || overview.username || "") : null;
  const coming = activity.filter((e) => who === null || e.char === who).slice(0, 7);
  // A reply that is not a list is no reply.
  const inLine = Array.isArray(dungeons) ? dungeons.slice(0, 5) : [];
  return (
    <Page
      id="server-start"
      title={t("Server Start")}
      subtitle={t("The opening of a fresh server, in the order that pays")}
      extra={
        <button type="button" role="switch" aria-checked={enabled} disabled={!configLoaded} onClick={() => flip("server_start_enabled")}>
          {t("Run the opening in phases")}: {enabled ? <span><span className="pulse" style={{ color: "#30D158" }}>●</span> {t("Running")}</span> : t("Off")}
        </button>
      }
    >
      {!enabled && <Card>{t("Server Start is switched off, so the ordinary cycle is running. Everything below is what it would do if you turned it on.")}</Card>}
      <Card title={t("Now")}>
        <strong>{t(view.phase_label ?? "")}</strong>
        {(view.blocking ?? "") !== "" && <p>{view.blocking}</p>}
        {(view.phases ?? []).map((p) => (
          <div key={p.key ?? ""} className="row" style={p.state === "current" ? undefined : p.state === "done" ? undefined : { opacity: 0.55 }} data-phase={p.key ?? ""}>
            <span data-phase-mark={p.state === "done" ? "done" : p.state === "current" ? "current" : "icon"} style={p.state === "done" ? { color: "#30D158" } : undefined}>
              {p.state === "done" ? <Glyph name="done" /> : p.state === "current" ? <span className="spinner phase-spinner" /> : <Glyph name={PHASE_ICONS[p.key ?? ""] ?? "hourglass"} />}
            </span>
            <strong>{t(p.label ?? "")}</strong>
            {(p.detail ?? "") !== "" && <span className="tile-hint">{p.detail}</span>}
            {typeof p.percent === "number" && (
              <div style={{ width: 120 }}>
                <Bar percent={p.percent} colour={p.state === "done" ? "#30D158" : undefined} />
              </div>
            )}
          </div>
        ))}
      </Card>
      <Card
        title={t("Speed Mode")}
        badge={
          <span className="row">
            {speed && <Badge>{formatNumber(view.mushroom_fights_today)}/{formatNumber(view.mushroom_fights_max)}</Badge>}
            <button type="button" role="switch" aria-checked={speed} disabled={!configLoaded} onClick={() => flip("ss_use_mushrooms")}>{speed ? t("on") : t("off")}</button>
          </span>
        }
      >
        <p>{t("Pays a mushroom for the next fight instead of waiting for the free one, so the album fills at the speed you buy. Stops at the daily limit, and stops by itself when the opening is over.")}</p>
        {speed && (view.push_target_pct ?? 0) > 0 && (
          <div data-push="">
            <span>
              {t("Pushing to")} {formatNumber(view.push_target_pct)}%
              {(view.push_budget ?? 0) > 0 && ` · ${formatNumber(view.push_spent)}/${formatNumber(view.push_budget)} ${t("mushrooms")}`}
            </span>
            <span> {fixedNumber(album, 2)}%</span>
            <Bar percent={push.percent} />
            {push.reached && <p>{t("Target reached. The thirst is yours again.")}</p>}
          </div>
        )}
      </Card>
      {decision && (
        <Card title={t("Right now")} badge={decision.paying_mushroom === true ? <Badge>{t("paying a mushroom")}</Badge> : undefined}>
          {chosen ? (
            <div className="row">
              <WinRing fraction={chosen.win_chance ?? 0} size={54} />
              <strong>{mask(chosen.name)}</strong>
              <span>
                {t("Level")} {formatNumber(chosen.level)} · {chosen.source ?? ""}
                {(chosen.rank_gain ?? 0) > 0 && ` · +${formatNumber(chosen.rank_gain)} ${t("ranks")}`}
              </span>
              <span>{t("what this fight brings in")}</span>
              {(chosen.missing_items ?? []).map((item, i) => (
                <Art key={i} path={itemPicture(item)} size={28} />
              ))}
            </div>
          ) : (
            <div className="row">
              <span>{decision.reason || t("Waiting for the next cycle…")}</span>
              {clock !== null && <strong data-clock="">{clock}</strong>}
            </div>
          )}
          {(decision.last_target ?? "") !== "" && (
            <span>{decision.last_won === true ? `✓ ${t("beat")} ${mask(decision.last_target)}` : `✕ ${t("lost to")} ${mask(decision.last_target)}`}</span>
          )}
        </Card>
      )}
      {decision && next.length > 0 && (
        <Card title={t("Next up")} badge={<span>{formatNumber(decision.considered || next.length)} {t("weighed")}</span>}>
          {next.map((c, i) => {
            const pictures = c.missing_items ?? [];
            return (
              <div key={i} className="row">
                <span>{formatNumber(i + 1)}</span>
                <span>{symbol(SOURCE_ICONS[c.source ?? ""] ?? "⚔")}</span>
                <strong>{mask(c.name)}</strong>
                <span>Lv {formatNumber(c.level)}</span>
                {pictures.map((item, k) => (
                  <Art key={k} path={itemPicture(item)} size={22} />
                ))}
                {morePictures(c.missing ?? 0, pictures.length) !== "" && <span>{morePictures(c.missing ?? 0, pictures.length)}</span>}
                <WinRing fraction={c.win_chance ?? 0} size={34} />
              </div>
            );
          })}
        </Card>
      )}
      {inLine.length > 0 && (
        <Card title={t("Dungeons in line")}>
          {inLine.map((d) => {
            const stages = d.stages ?? [];
            const monsters = listedMonsters(d, table);
            const monster = stages.length > 0 ? monsters[stages[0].floor ?? 0] : monsters[0];
            const url = monster ? monsterUrl(monster.monster_id) : "";
            return (
              <div key={dungeonChoice(d)} className="row">
                {url ? <img src={url} width={28} height={28} alt="" onError={(e) => (e.currentTarget.style.display = "none")} /> : <span><Glyph name="door" /></span>}
                <strong>{d.display_name ?? ""}</strong>
                <span>
                  {formatNumber(stages.length)} {t("floors left")}
                </span>
              </div>
            );
          })}
        </Card>
      )}
      {coming.length > 0 && (
        <Card title={t("Coming in")}>
          {coming.map((e) => (
            <div key={e.id} className="row">
              <span style={{ color: e.type === "success" ? "#30D158" : e.type === "error" ? "#FF453A" : "#0A84FF" }}>{e.type === "success" ? "✓" : e.type === "error" ? "✕" : "●"}</span>
              <span>{toastLine(e, language, anonymous)}</span>
            </div>
          ))}
        </Card>
      )}
      <div className="tiles">
        <Tile label={t("Guild")} value={view.in_guild === true ? formatNumber(view.guild_members) : "-"} hint={(view.guild_min_members ?? 0) > 0 ? `${t("of")} ${formatNumber(view.guild_min_members)} ${t("wanted")}` : t("none yet")} />
        <Tile label={t("Instructor")} value={`${formatNumber(view.instructor)}/${formatNumber(view.instructor_target)}`} hint={t("experience for every member")} />
        <Tile label={t("Treasure")} value={`${formatNumber(view.treasure)}/${formatNumber(view.treasure_target)}`} hint={t("gold for every member")} />
        <Tile label={t("Dungeons open")} value={formatNumber(view.dungeons_open)} hint={t("cleared before the rest begins")} />
        {view.mushroom_fights_on === true && <Tile label={t("Bought fights")} value={`${formatNumber(view.mushroom_fights_today)}/${formatNumber(view.mushroom_fights_max)}`} hint={t("mushrooms spent on fights today")} />}
      </div>
      <Card title={t("Scrapbook")} badge={view.has_scrapbook === true ? <strong>{fixedNumber(album, 2)}%</strong> : <Badge>{t("not bought yet")}</Badge>}>
        <Bar percent={Math.min(100, album)} />
        <span>
          {formatNumber(view.scrapbook_items)} {t("of")} {formatNumber(view.scrapbook_total)} · {t("target")} {formatNumber(view.scrapbook_target)}
        </span>
        <p className="tile-hint">{t("This percentage is also the experience bonus the game grants on everything, which is why the album comes before the questing: every point of it makes every later quest worth more.")}</p>
      </Card>
      {(view.held_back ?? []).length > 0 && (
        <Card title={t("Held back by this phase")}>
          <p>{t('Their own switches are unchanged. The phase decides what runs, and this is the honest answer to "why is it not doing that".')}</p>
          <div className="row">
            {(view.held_back ?? []).map((text) => (
              <span key={text} className="badge">{t(moduleKindLabel(text))}</span>
            ))}
          </div>
        </Card>
      )}
    </Page>
  );
}
